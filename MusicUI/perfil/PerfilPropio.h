#pragma once

class QWidget;
class Store;
struct Miembro;

// The pieces of the signed-in member's own profile that the person page embeds when it
// shows that member. Each returns a new widget owned by `padre`, or nullptr while the piece
// is not available, in which case the person page shows its ordinary content instead.
namespace perfil {

// The photo editor, in place of the plain avatar.
QWidget* crearFotoEditable(Store& store, const Miembro& yo, QWidget* padre);

// The own sections: blocked dates, e-mail notices and desktop notifications.
QWidget* crearSeccionesMiPerfil(Store& store, QWidget* padre);

// The account section (e-mail, password, sign-out, deletion); only with a gateway.
QWidget* crearSeccionCuenta(Store& store, QWidget* padre);

} // namespace perfil
