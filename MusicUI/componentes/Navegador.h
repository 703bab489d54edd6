#pragma once

#include <QObject>
#include <QUrl>

// Opens addresses in the user's web browser, quietly: neither the address nor the launcher's
// output reaches standard error (a sign-in address carries one-time secrets). Whoever waits on
// the browser hears noAbrio() when none could be opened.
class Navegador : public QObject {
    Q_OBJECT
public:
    static Navegador& instancia();

    // Opens an http or https address with xdg-open, else with the program named by $BROWSER.
    // False, and noAbrio(), when neither can be started; a launcher that starts but ends in
    // failure emits noAbrio() later. Any other scheme is refused (false, no signal).
    static bool abrir(const QUrl& direccion);
    // Opens a mailto: address (a new message) with xdg-open, just as quietly; false when it
    // cannot be started. Any other scheme is refused. A mail program is no browser: nothing
    // here emits noAbrio().
    static bool abrirCorreo(const QUrl& correo);
    // What users read when no browser opened.
    static QString mensajeSinNavegador();

signals:
    void noAbrio();

private:
    Navegador() = default;
    // Starts the program with the address as its one argument, every output discarded; with
    // `avisar`, a launcher that fails emits noAbrio().
    static void lanzar(const QString& programa, const QUrl& direccion, bool avisar);
};
