#include "MusicUI/componentes/RefrescoAgrupado.h"

RefrescoAgrupado::RefrescoAgrupado(QObject* dueno, std::function<void()> accion)
    : dueno_(dueno)
    , accion_(std::move(accion)) {}

void RefrescoAgrupado::pedir() {
    if (pendiente_) return;
    pendiente_ = true;
    // Cleared before the rebuild, so a signal the rebuild itself causes asks for one more.
    QMetaObject::invokeMethod(
        dueno_,
        [this] {
            pendiente_ = false;
            accion_();
        },
        Qt::QueuedConnection);
}
