#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A stand-in for the desktop's notification server: it owns org.freedesktop.Notifications on
// its own connection to the session bus, keeps every notice it is asked to show, and sends
// ActionInvoked when the test clicks one.
class ServicioAvisos : public QDBusVirtualObject {
public:
    struct Aviso {
        uint id = 0;
        QString aplicacion;
        QString titulo;
        QString cuerpo;
        QStringList acciones;
        QVariantMap pistas;
    };

    // `capacidades`: what GetCapabilities answers.
    explicit ServicioAvisos(QStringList capacidades = {"actions", "body"});
    ~ServicioAvisos() override;

    // Takes the service name on the session bus; false when that failed.
    bool registrar();
    const QList<Aviso>& avisos() const { return avisos_; }
    // The user clicks the notice's action ("default" for the notice itself).
    void pulsar(uint id, const QString& accion);

    QString introspect(const QString& ruta) const override;
    bool handleMessage(const QDBusMessage& mensaje, const QDBusConnection& conexion) override;

private:
    QDBusConnection bus_;
    QStringList capacidades_;
    QList<Aviso> avisos_;
    uint siguiente_ = 1;
};
