#pragma once

#include <QString>

// What a new password needs, said the same way wherever one is chosen (sign-up, recovery, the
// password change).
inline QString textoMinimoContrasena() {
    return QStringLiteral("Mínimo 6 caracteres.");
}
