#include "MusicUI/shell/AvisosDBus.h"

#include "MusicUI/shell/AjustesNotificaciones.h"
#include "MusicUI/shell/Raiz.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>

const QString PlataformaDBus::kServicio = QStringLiteral("org.freedesktop.Notifications");

namespace {

const QString kRuta = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

PlataformaDBus::PlataformaDBus(QDBusConnection bus, QObject* padre)
    : QObject(padre)
    , bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    bus_.connect(kServicio, kRuta, kServicio, QStringLiteral("ActionInvoked"), this,
                 SLOT(accionInvocada(uint, QString)));
    bus_.connect(kServicio, kRuta, kServicio, QStringLiteral("NotificationClosed"), this,
                 SLOT(cerrada(uint, uint)));
}

bool PlataformaDBus::disponibles() {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    if (bus_.interface()->isServiceRegistered(kServicio).value()) return true;
    const QDBusReply<QStringList> activables = bus_.interface()->activatableServiceNames();
    return activables.isValid() && activables.value().contains(kServicio);
}

std::optional<bool> PlataformaDBus::estadoPermiso() {
    return disponibles();
}

void PlataformaDBus::registrarCategorias() {
    if (!bus_.isConnected()) return;
    const QDBusMessage pregunta = QDBusMessage::createMethodCall(kServicio, kRuta, kServicio,
                                                                 QStringLiteral("GetCapabilities"));
    auto* espera = new QDBusPendingCallWatcher(bus_.asyncCall(pregunta), this);
    connect(espera, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> respuesta = *w;
        if (respuesta.isValid()) {
            conAcciones_ = respuesta.value().contains(QStringLiteral("actions"));
            conMarcado_ = respuesta.value().contains(QStringLiteral("body-markup"));
        }
        w->deleteLater();
    });
}

void PlataformaDBus::mostrar(const AvisoEscritorio& aviso) {
    if (!bus_.isConnected()) return;
    QStringList acciones{QStringLiteral("default"), QStringLiteral("Abrir")};
    // Until the service answered, the actions go along: a service without them ignores them.
    if (aviso.conRespuestas && conAcciones_ != false)
        acciones << QStringLiteral("CONFIRMAR") << QStringLiteral("Sí, ahí estaré")
                 << QStringLiteral("DECLINAR") << QStringLiteral("No puedo");
    QVariantMap pistas;
    pistas.insert(QStringLiteral("desktop-entry"), QStringLiteral("velkaro-music"));
    pistas.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    QDBusMessage llamada =
        QDBusMessage::createMethodCall(kServicio, kRuta, kServicio, QStringLiteral("Notify"));
    // Plain text: escaped for a service that reads markup in the body.
    const QString cuerpo = conMarcado_ ? aviso.cuerpo.toHtmlEscaped() : aviso.cuerpo;
    llamada << QStringLiteral("Velkaro Music") << uint(0) << QStringLiteral("velkaro-music")
            << aviso.titulo << cuerpo << acciones << pistas << int(-1);
    auto* espera = new QDBusPendingCallWatcher(bus_.asyncCall(llamada), this);
    const QMap<QString, QString> datos = aviso.datos;
    connect(espera, &QDBusPendingCallWatcher::finished, this,
            [this, datos](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> respuesta = *w;
                if (respuesta.isValid()) abiertas_.insert(respuesta.value(), datos);
                w->deleteLater();
            });
}

bool PlataformaDBus::abrirAjustes() {
    const std::optional<ProgramaAjustes> ajustes = programaAjustesNotificaciones();
    return ajustes && QProcess::startDetached(ajustes->programa, ajustes->argumentos);
}

bool PlataformaDBus::hayAjustes() {
    return programaAjustesNotificaciones().has_value();
}

void PlataformaDBus::alFrente(Store& store) {
    VentanaPrincipal::alFrente(store, false);
}

void PlataformaDBus::accionInvocada(uint id, const QString& accion) {
    const auto it = abiertas_.constFind(id);
    // Another application's notice.
    if (it == abiertas_.cend()) return;
    const QMap<QString, QString> datos = *it;
    if (alResponder) alResponder(accion, datos);
}

void PlataformaDBus::cerrada(uint id, uint) {
    abiertas_.remove(id);
}
