#include "MusicData/Suscripcion.h"

#include "MusicData/supabase/Realtime.h"

Suscripcion::Suscripcion(supabase::RealtimeChannel* canal, std::function<void()> alCambiar,
                         QObject* padre)
    : QObject(padre)
    , canal_(canal)
    , alCambiar_(std::move(alCambiar)) {
    using supabase::RealtimeChannel;
    // Queued: the handler never runs inside the socket's own signal, and reports already
    // queued when cancelar() runs are dropped by the check in reportar().
    connect(canal, &RealtimeChannel::postgresChange, this, &Suscripcion::reportar,
            Qt::QueuedConnection);
    // Changes committed between the join and the database subscription (or while the
    // connection was down) reach nobody: one report when it is confirmed covers them.
    connect(canal, &RealtimeChannel::databaseSubscribed, this, &Suscripcion::reportar,
            Qt::QueuedConnection);
    // Direct: known before the channel's end is reported (queued).
    connect(canal, &RealtimeChannel::joinAnswered, this, [this](bool ok, const QString& razon) {
        if (!ok && razon.startsWith(QLatin1String("Unauthorized"))) rechazada_ = true;
    });
    connect(
        canal, &RealtimeChannel::closed, this,
        [this] {
            if (terminada_) return;
            terminada_ = true;
            Q_EMIT terminada();
        },
        Qt::QueuedConnection);
}

Suscripcion::~Suscripcion() {
    cancelar();
}

void Suscripcion::reportar() {
    if (cancelada_ || !alCambiar_) return;
    // A copy: the handler may destroy this subscription.
    const std::function<void()> manejador = alCambiar_;
    manejador();
}

void Suscripcion::cancelar() {
    if (cancelada_) return;
    cancelada_ = true;
    if (canal_) {
        // Only the end of the channel still matters.
        disconnect(canal_, &supabase::RealtimeChannel::postgresChange, this, nullptr);
        disconnect(canal_, &supabase::RealtimeChannel::databaseSubscribed, this, nullptr);
        canal_->leave();
    }
}
