#pragma once

#include "MusicStore/Notificaciones.h"

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Servidor;
class Store;

// One notice for the desktop.
struct AvisoEscritorio {
    QString titulo;
    QString cuerpo;
    // With the answers "Sí, ahí estaré" (CONFIRMAR) and "No puedo" (DECLINAR).
    bool conRespuestas = false;
    // What the notice carries back when the user clicks it or answers: "tipo" ("asignacion"
    // or "anuncio"), "iglesia", and for an assignment "evento" and "dia" (absent for a date
    // without its own key).
    QMap<QString, QString> datos;
};

// What a platform offers for desktop notices. One implementation per platform; tests use a
// fake.
class PlataformaAvisos {
public:
    virtual ~PlataformaAvisos() = default;
    // false: notices cannot be shown; true: they can; absent: nobody has been asked yet.
    virtual std::optional<bool> estadoPermiso() = 0;
    // Whether a notification service is there at all (read on every call).
    virtual bool disponibles() = 0;
    // Makes the answers of assignment notices known, where the platform needs that first.
    virtual void registrarCategorias() = 0;
    virtual void mostrar(const AvisoEscritorio& aviso) = 0;
    // The system's notification settings; false when none is known.
    virtual bool abrirAjustes() = 0;
    // Whether abrirAjustes has settings to open (read on every call).
    virtual bool hayAjustes() { return false; }
    // Brings a window of the store to the front (a new one when none is open).
    virtual void alFrente(Store& store) = 0;

    // The platform reports each click ("default") or answer ("CONFIRMAR", "DECLINAR") here,
    // with the notice's data.
    std::function<void(const QString& accion, const QMap<QString, QString>& datos)> alResponder;
};

// Desktop notices of a running application. There is no push service for desktops: the
// changes the store already receives are the notices. A sent assignment of the member that
// waits for an answer, and a recent announcement published with "Avisar", each become one
// notice, once per computer (remembered in the settings, key "avisosMostrados"), as the
// member's notice preferences allow. The logic is here; the platform does the showing.
class NotificacionesEscritorio : public Notificaciones {
public:
    using Dormir = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using FabricaServidor = std::function<std::shared_ptr<Servidor>()>;

    // `dormir` waits between checks of the store's phase (default: a timer); `fabrica` gives a
    // gateway for an answer that arrives while no store is set (default: a live gateway).
    explicit NotificacionesEscritorio(std::shared_ptr<PlataformaAvisos> plataforma,
                                      Dormir dormir = {}, FabricaServidor fabrica = {});
    ~NotificacionesEscritorio() override;

    // This installation's id once it registered: 32 random bytes in lower-case hex, kept in
    // the settings ("dispositivo"); never cleared.
    std::optional<QString> token() const override { return token_; }
    // Remembers the store, follows its changes and registers this computer with the backend
    // (platform "linux") when a notification service is there; then shows what is owed. A
    // failed registration is kept in the settings ("errorPush": "<UTC time> +0000: <why>").
    QCoro::Task<> activar(QPointer<Store> store) override;
    std::optional<bool> permitidas() const override;
    bool abrirAjustes() override;
    bool hayAjustes() const override;

    // The user's click or answer on a notice. CONFIRMAR/DECLINAR answer the date's assignments
    // through the store as the home card does (or, with a "token", the backend's answer by
    // token); anything else opens the date, or Inicio for an announcement, and brings a window
    // forward. Never throws.
    QCoro::Task<> responder(QString accion, QMap<QString, QString> datos);

    // Shows the notices owed now; called on every change of the store's data.
    void revisar();

    static QString plataformaDispositivo() { return QStringLiteral("linux"); }
    static QString entorno() { return QStringLiteral("production"); }

private:
    QString idInstalacion(Store& store);
    QCoro::Task<> registrar(QPointer<Store> store);

    std::shared_ptr<PlataformaAvisos> plataforma_;
    Dormir dormir_;
    FabricaServidor fabrica_;
    QPointer<Store> store_;
    std::optional<QString> token_;
    QMetaObject::Connection conexion_;
    QMetaObject::Connection conexionFase_;
    bool categorias_ = false;
};
