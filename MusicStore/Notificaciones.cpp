#include "MusicStore/Notificaciones.h"

QCoro::Task<> NotificacionesSinPush::activar(QPointer<Store> store) {
    store_ = store;
    co_return;
}
