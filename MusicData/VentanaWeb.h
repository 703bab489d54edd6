#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

// The web sign-in on this platform: the sign-in address opens in the user's browser, and the
// service's callback ("velkaromusic://auth?code=…") comes back through the URL-scheme handler
// of the desktop entry, which hands it to the running instance (InstanciaUnica), which hands
// it to entregar(). Meanwhile a presenter shows that the browser is waiting and offers
// "Cancelar". One sign-in waits at a time; everything runs on the main thread.
class VentanaWeb {
public:
    virtual ~VentanaWeb();

    // Shows the wait; `cancelar` ends the sign-in as cancelled. The default shows nothing.
    virtual void mostrar(const QUrl& direccion, std::function<void()> cancelar);
    // The sign-in ended, whatever the outcome.
    virtual void cerrar();

    // Makes the presenter of each sign-in (the screens install a visible one).
    using Fabrica = std::function<std::unique_ptr<VentanaWeb>()>;
    static void usarFabrica(Fabrica fabrica);
    // Opens an address in the user's browser; false when it could not. The default opens only
    // http and https addresses, with xdg-open.
    using Abridor = std::function<bool(const QUrl&)>;
    static void usarAbridor(Abridor abridor);
    // How long a sign-in waits for its callback (ten minutes unless changed).
    static void usarEspera(std::chrono::milliseconds espera);

    // Opens `direccion` in the browser and waits for a callback address on the scheme
    // `esquema`. Cancelled (tipoError cancelado) when the user cancels, the wait times out, the
    // browser cannot be opened, or a newer sign-in takes over.
    static QCoro::Task<QUrl> abrir(QUrl direccion, QString esquema);
    // Hands a callback address to the sign-in under way. False (and nothing happens) when no
    // sign-in waits or the address is not on its scheme.
    static bool entregar(const QUrl& retorno);
    // Ends the sign-in under way as cancelled, as its "Cancelar" does.
    static void cancelarActiva();
    // The presenter of the sign-in under way, or null.
    static VentanaWeb* activa();

    static bool abrirEnNavegador(const QUrl& direccion);
};
