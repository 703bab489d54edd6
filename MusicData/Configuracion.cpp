#include "MusicData/Configuracion.h"

#include "MusicData/ConfiguracionCompilada.h"
#include "MusicData/supabase/Client.h"

#include <QtGlobal>

namespace Configuracion {

const QUrl& url() {
    // A function-local static: initialised once, safely from several threads.
    static const QUrl direccion = [] {
        const QUrl u(QStringLiteral(VELKARO_URL_COMPILADA), QUrl::StrictMode);
        if (!supabase::Client::addressAllowed(u))
            qFatal("VELKARO_URL is not an absolute https address (or http on loopback)");
        return u;
    }();
    return direccion;
}

const QString& clavePublica() {
    static const QString clave = QStringLiteral(VELKARO_CLAVE_PUBLICA_COMPILADA);
    return clave;
}

const QString& paginaInvitacion() {
    static const QString pagina = QStringLiteral(VELKARO_PAGINA_INVITACION_COMPILADA);
    return pagina;
}

const QString& consolaAnthropic() {
    static const QString consola = QStringLiteral(VELKARO_CONSOLA_ANTHROPIC_COMPILADA);
    return consola;
}

} // namespace Configuracion
