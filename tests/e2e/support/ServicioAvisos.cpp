#include "ServicioAvisos.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString kServicio = QStringLiteral("org.freedesktop.Notifications");
const QString kRuta = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

ServicioAvisos::ServicioAvisos(QStringList capacidades)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("servicio-avisos-prueba")))
    , capacidades_(std::move(capacidades)) {}

ServicioAvisos::~ServicioAvisos() {
    bus_.unregisterObject(kRuta);
    bus_.unregisterService(kServicio);
    QDBusConnection::disconnectFromBus(QStringLiteral("servicio-avisos-prueba"));
}

bool ServicioAvisos::registrar() {
    return bus_.isConnected() && bus_.registerVirtualObject(kRuta, this) &&
           bus_.registerService(kServicio);
}

QString ServicioAvisos::introspect(const QString&) const {
    return {};
}

bool ServicioAvisos::handleMessage(const QDBusMessage& mensaje, const QDBusConnection& conexion) {
    if (mensaje.interface() != kServicio) return false;
    const QString metodo = mensaje.member();
    const QVariantList a = mensaje.arguments();
    if (metodo == QLatin1String("GetCapabilities")) {
        conexion.send(mensaje.createReply(QVariant(capacidades_)));
        return true;
    }
    if (metodo == QLatin1String("GetServerInformation")) {
        conexion.send(
            mensaje.createReply(QVariantList{"Servicio de prueba", "Velkaro", "1.0", "1.2"}));
        return true;
    }
    if (metodo == QLatin1String("Notify") && a.size() == 8) {
        Aviso aviso;
        aviso.id = siguiente_++;
        aviso.aplicacion = a.at(0).toString();
        aviso.titulo = a.at(3).toString();
        aviso.cuerpo = a.at(4).toString();
        aviso.acciones = qdbus_cast<QStringList>(a.at(5));
        aviso.pistas = qdbus_cast<QVariantMap>(a.at(6));
        avisos_.append(aviso);
        conexion.send(mensaje.createReply(QVariant::fromValue(aviso.id)));
        return true;
    }
    if (metodo == QLatin1String("CloseNotification")) {
        conexion.send(mensaje.createReply());
        return true;
    }
    conexion.send(mensaje.createErrorReply(QDBusError::UnknownMethod, metodo));
    return true;
}

void ServicioAvisos::pulsar(uint id, const QString& accion) {
    QDBusMessage senal =
        QDBusMessage::createSignal(kRuta, kServicio, QStringLiteral("ActionInvoked"));
    senal << id << accion;
    bus_.send(senal);
    QDBusMessage cerrada =
        QDBusMessage::createSignal(kRuta, kServicio, QStringLiteral("NotificationClosed"));
    cerrada << id << uint(2);
    bus_.send(cerrada);
}
