// The realtime change feed of a church.
#include "MusicData/Servidor.h"

QCoro::Task<std::unique_ptr<Suscripcion>> Servidor::escuchar(QString iglesia,
                                                             std::function<void()> alCambiar) {
    supabase::RealtimeChannel* canal =
        cliente_->realtime().channel(QStringLiteral("iglesia-") + iglesia);
    // Every kind of change in every table of the schema, no filter.
    canal->onPostgresChanges(QStringLiteral("*"), QStringLiteral("public"));
    // Listening before subscribing: no report can slip by in between.
    auto suscripcion = std::make_unique<Suscripcion>(canal, std::move(alCambiar));
    try {
        co_await canal->subscribe();
    } catch (...) {
        // Not reported: a refused feed ends and the next load starts another; a join that got
        // no answer the client tries again by itself.
    }
    co_return suscripcion;
}
