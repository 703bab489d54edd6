#pragma once

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Store;

// What the store asks of push notifications: the device token (removed from the backend on
// sign-out) and the activation after each church load. The application gives the store the
// form of its platform.
class Notificaciones {
public:
    virtual ~Notificaciones() = default;
    // The push device token of this computer, lower-case hexadecimal; absent until the system
    // delivered one.
    virtual std::optional<QString> token() const = 0;
    // Remembers the store for the notification handling and, where push exists, registers this
    // computer. Never throws.
    virtual QCoro::Task<> activar(QPointer<Store> store) = 0;
    // Whether this computer lets the application show notices: false when it does not, absent
    // when nobody has been asked yet.
    virtual std::optional<bool> permitidas() const { return std::nullopt; }
    // Opens the system's notification settings; nothing (false) when none is known.
    virtual bool abrirAjustes() { return false; }
    // Whether abrirAjustes has settings to open on this computer.
    virtual bool hayAjustes() const { return false; }

    // The form the application gave its store, for the screens that ask about permission;
    // null when none was set or it is gone.
    static std::shared_ptr<Notificaciones> delProceso();
    static void setDelProceso(std::weak_ptr<Notificaciones> notificaciones);
};

// Linux has no push service for the application: no token, and activation only remembers the
// store.
class NotificacionesSinPush : public Notificaciones {
public:
    std::optional<QString> token() const override { return std::nullopt; }
    QCoro::Task<> activar(QPointer<Store> store) override;
    QPointer<Store> store() const { return store_; }

private:
    QPointer<Store> store_;
};
