#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

// Hands what the app cannot show itself to the desktop's programs: web addresses to the browser,
// mail addresses to the mail program, local files and folders to their default application.
// Quietly: neither the address nor the launcher's output reaches standard error (a sign-in
// address carries one-time secrets). Whoever waits on the browser hears noAbrio() when none
// could be opened.
class Lanzador : public QObject {
    Q_OBJECT
public:
    // What a click does when its address did not open: runs at once when no launcher could be
    // started (or the address is refused), or later when the launcher ends in failure; never
    // once `contexto` (when given) is gone.
    using SiFalla = std::function<void()>;

    static Lanzador& instancia();

    // Opens an http or https address with xdg-open, else with the program named by $BROWSER.
    // False, and noAbrio(), when neither can be started; a launcher that starts but ends in
    // failure emits noAbrio() later. Any other scheme is refused (false, no signal).
    static bool abrir(const QUrl& direccion, QObject* contexto = nullptr, SiFalla siFalla = {});
    // Opens a mailto: address (a new message) with xdg-open, just as quietly; false when it
    // cannot be started. Any other scheme is refused. A mail program is no browser: nothing
    // here emits noAbrio().
    static bool abrirCorreo(const QUrl& correo, QObject* contexto = nullptr, SiFalla siFalla = {});
    // Opens a local file or folder (a file: address) in the desktop's default application,
    // with xdg-open, just as quietly. Nor does it emit noAbrio().
    static bool abrirArchivo(const QUrl& archivo, QObject* contexto, SiFalla siFalla);
    // What users read when no browser opened, and when no mail program did.
    static QString mensajeSinNavegador();
    static QString mensajeSinCorreo();

signals:
    void noAbrio();

private:
    Lanzador() = default;
    // Opens the address with xdg-open alone, as quietly, unless the caller refused it
    // (`aceptada` false); no noAbrio().
    static bool abrirConEscritorio(const QUrl& direccion, bool aceptada, QObject* contexto,
                                   SiFalla siFalla);
    // Starts the program with the address as its one argument, every output discarded;
    // `alFallar` runs when it cannot start or ends in failure.
    static void lanzar(const QString& programa, const QUrl& direccion,
                       std::function<void()> alFallar);
};
