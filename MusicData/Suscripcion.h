#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace supabase {
class RealtimeChannel;
}

// A running realtime feed of one church: calls its handler once per change the backend
// reports, on the thread the subscription lives on (the gateway's), one call at a time,
// queued through the event loop. Cancelling (or destroying it) leaves the channel; after
// cancelar() the handler is never called again, also for reports already queued.
class Suscripcion : public QObject {
    Q_OBJECT
public:
    Suscripcion(supabase::RealtimeChannel* canal, std::function<void()> alCambiar,
                QObject* padre = nullptr);
    ~Suscripcion() override;

    void cancelar();
    // Neither cancelled nor ended by the service.
    bool activa() const { return !cancelada_ && !terminada_; }
    bool cancelada() const { return cancelada_; }
    // The service refused the subscription, or closed it, for want of rights on the church: the
    // connection itself is fine, and trying again would be refused the same way.
    bool rechazada() const { return rechazada_; }

Q_SIGNALS:
    // The channel is closed: left after cancelar(), or ended by the service (a refused
    // subscription ends at once).
    void terminada();

private:
    void reportar();

    QPointer<supabase::RealtimeChannel> canal_;
    std::function<void()> alCambiar_;
    bool cancelada_ = false;
    bool terminada_ = false;
    bool rechazada_ = false;
};
