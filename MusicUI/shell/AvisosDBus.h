#pragma once

#include "MusicStore/AvisosEscritorio.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>

#include <optional>

// Desktop notices on Linux: the org.freedesktop.Notifications service of the session bus.
// Assignment notices carry the actions "Sí, ahí estaré" and "No puedo" when the service
// offers actions; a click on a notice (its "default" action) opens it in the application.
class PlataformaDBus : public QObject, public PlataformaAvisos {
    Q_OBJECT
public:
    explicit PlataformaDBus(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* padre = nullptr);

    // No notification service on the bus: not allowed; a service: allowed.
    std::optional<bool> estadoPermiso() override;
    bool disponibles() override;
    // Asks the service whether it shows actions.
    void registrarCategorias() override;
    void mostrar(const AvisoEscritorio& aviso) override;
    // The desktop's notification settings, where its settings program is found (see
    // programaAjustesNotificaciones); false when none is, or it does not start.
    bool abrirAjustes() override;
    bool hayAjustes() override;
    void alFrente(Store& store) override;

    static const QString kServicio;

private slots:
    void accionInvocada(uint id, const QString& accion);
    void cerrada(uint id, uint razon);

private:
    QDBusConnection bus_;
    // The data of each notice still on screen, by the service's id.
    QMap<uint, QMap<QString, QString>> abiertas_;
    std::optional<bool> conAcciones_;
    bool conMarcado_ = false;
};
