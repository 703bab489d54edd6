// Velkaro Music: the application's entry. One store for the whole run; every window shows it.

#include "FuentesAlArrancar.h"
#include "IconoVentana.h"

#include "MusicCore/DatosIglesia.h"
#include "MusicStore/AvisosEscritorio.h"
#include "MusicStore/Store.h"
#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/MarcaEnVentanas.h"
#include "MusicUI/componentes/RuedaConFoco.h"
#include "MusicUI/componentes/TeclaSostenida.h"
#include "MusicUI/componentes/TeclasEnBotones.h"
#include "MusicUI/componentes/Traducciones.h"
#include "MusicUI/shell/Arranque.h"
#include "MusicUI/shell/AvisosDBus.h"
#include "MusicUI/shell/Raiz.h"

#include "MusicData/AlmacenLlavero.h"
#include "MusicData/InstanciaUnica.h"
#include "MusicData/Memoria.h"
#include "MusicData/Servidor.h"
#include "MusicData/VentanaWeb.h"

#include <QApplication>
#include <QDateTime>

#include <chrono>
#include <memory>

namespace {

std::unique_ptr<Store> crearStore(const Argumentos& argumentos,
                                  std::shared_ptr<Notificaciones> notificaciones) {
    if (argumentos.demo) {
        auto store = std::make_unique<Store>(
            DatosIglesia::ejemplo(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone()));
        if (argumentos.abrir) abrirObjetivo(*store, *argumentos.abrir, argumentos.hoja);
        return store;
    }
    // Live: the gateway keeps its session in the storage every gateway of the process shares.
    EntornoStore entorno;
    entorno.notificaciones = notificaciones;
    return std::make_unique<Store>(std::make_unique<Servidor>(false), std::move(entorno));
}

} // namespace

int main(int argc, char* argv[]) {
    devolverBloquesGrandes();
    FuentesAlArrancar fuentes;
    QApplication aplicacion(argc, argv);
    fuentes.esperar();
    QApplication::setOrganizationName(QStringLiteral("Velkaro"));
    QApplication::setOrganizationDomain(QStringLiteral("velkaro.app"));
    QApplication::setApplicationName(QStringLiteral("Velkaro Music"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velkaro Music"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velkaro-music"));
    instalarRuedaConFoco(&aplicacion);
    instalarFocoEnPlanos();
    instalarMarcaEnVentanas(&aplicacion);
    instalarTeclasEnBotones(&aplicacion);
    instalarFocoDeVuelta(&aplicacion);
    instalarTeclaSostenida(&aplicacion);

    // Spanish (Mexico) before any widget exists.
    instalarTraducciones();

    const Argumentos argumentos = leerArgumentos(QApplication::arguments().mid(1));

    // One live instance per user. A later launch (the browser handing back a web sign-in's
    // callback, or the user starting the application again) gives its address to the running
    // instance and ends; the demo takes no part.
    std::unique_ptr<InstanciaUnica> instancia;
    if (!argumentos.demo) {
        const QString nombre = InstanciaUnica::nombrePorOmision();
        if (InstanciaUnica::reenviar(nombre, direccionParaInstancia(argumentos), 2000)) return 0;
        instancia = std::make_unique<InstanciaUnica>(nombre);
        // Without the socket the application still runs; only callbacks cannot reach it.
        instancia->escuchar();
    }
    VentanaWeb::usarAbridor(&abrirEnNavegador);

    // Notices of assignments and announcements show on the desktop while the application runs.
    std::shared_ptr<Notificaciones> notificaciones;
    if (!argumentos.demo) {
        notificaciones =
            std::make_shared<NotificacionesEscritorio>(std::make_shared<PlataformaDBus>());
        Notificaciones::setDelProceso(notificaciones);
    }
    const std::unique_ptr<Store> store = crearStore(argumentos, notificaciones);
    if (instancia) seguirInstancia(*instancia, *store, argumentos.barra);
    if (!argumentos.demo)
        avisarSinLlavero(*store, [] { return AlmacenLlavero::compartido()->llaveroDisponible(); });

    // A release that waits prepared is installed once this process has ended.
    QObject::connect(&aplicacion, &QCoreApplication::aboutToQuit, &aplicacion,
                     [] { Actualizaciones::compartidas().instalarAlSalir(); });

    VentanaPrincipal::abrir(*store, argumentos.barra);
    // Given once the first window is on its way to the screen: under X11 its pictures go out
    // while the window manager maps the window instead of before.
    QApplication::setWindowIcon(iconoVentana());
    const int resultado = QApplication::exec();

    // A launch from now on starts a copy of its own instead of waking this one as it ends.
    instancia.reset();
    // Writes still in flight would lose changes the screen already showed as saved.
    esperarEscrituras(*store, std::chrono::seconds(10));
    return resultado;
}
