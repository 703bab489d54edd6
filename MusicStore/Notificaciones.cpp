#include "MusicStore/Notificaciones.h"

QCoro::Task<> NotificacionesSinPush::activar(QPointer<Store> store) {
    store_ = store;
    co_return;
}

namespace {

std::weak_ptr<Notificaciones>& instalada() {
    static std::weak_ptr<Notificaciones> notificaciones;
    return notificaciones;
}

} // namespace

std::shared_ptr<Notificaciones> Notificaciones::delProceso() {
    return instalada().lock();
}

void Notificaciones::setDelProceso(std::weak_ptr<Notificaciones> notificaciones) {
    instalada() = std::move(notificaciones);
}
