#include "MusicUI/perfil/PerfilPropio.h"

// Until the profile screens exist the person page keeps its ordinary content.
namespace perfil {

QWidget* crearFotoEditable(Store&, const Miembro&, QWidget*) {
    return nullptr;
}
QWidget* crearSeccionesMiPerfil(Store&, QWidget*) {
    return nullptr;
}
QWidget* crearSeccionCuenta(Store&, QWidget*) {
    return nullptr;
}

} // namespace perfil
