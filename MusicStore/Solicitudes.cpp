// The no-church screen's check of its waiting join requests.

#include "MusicStore/Solicitudes.h"

#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <QPointer>
#include <QSet>

namespace {

QSet<QString> ids(const QList<Iglesia>& iglesias) {
    QSet<QString> r;
    for (const Iglesia& i : iglesias)
        r.insert(i.id);
    return r;
}

} // namespace

QCoro::Task<std::optional<QStringList>> revisarSolicitudes(Store& store) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    const std::optional<QString> perfil = store.perfil();
    if (!servidor || !perfil || store.fase() != Store::Fase::sinIglesia) co_return std::nullopt;
    const QPointer<Store> vivo(&store);
    QList<Iglesia> iglesias;
    QStringList pendientes;
    try {
        iglesias = co_await servidor->misIglesias();
        pendientes = co_await servidor->solicitudesPendientes(*perfil);
    } catch (...) {
        // The next check tries again.
        co_return std::nullopt;
    }
    // The user may have joined, signed out or left this screen meanwhile.
    if (!vivo || vivo->perfil() != perfil || vivo->fase() != Store::Fase::sinIglesia)
        co_return std::nullopt;
    // Compared with the store's lists as they are now, not as they were before the wait.
    const QStringList& esperando = vivo->pendientes();
    QSet<QString> abiertas;
    for (const Iglesia& i : vivo->iglesias())
        if (!esperando.contains(i.id)) abiertas.insert(i.id);
    for (const Iglesia& i : std::as_const(iglesias))
        if (!pendientes.contains(i.id) && !abiertas.contains(i.id)) {
            co_await vivo->elegirIglesia(i.id);
            co_return pendientes;
        }
    const bool cambio = ids(iglesias) != ids(vivo->iglesias()) ||
                        QSet<QString>(pendientes.cbegin(), pendientes.cend()) !=
                            QSet<QString>(esperando.cbegin(), esperando.cend());
    // With a church loaded, a new choice would leave this screen for it.
    if (cambio && vivo->datos().iglesia.id.isEmpty()) co_await vivo->elegirIglesia(std::nullopt);
    co_return pendientes;
}
