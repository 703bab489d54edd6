#pragma once

#include <QString>

// The upper bound of a new password, wherever one is chosen (sign-up, recovery, the password
// change): the accounts service refuses longer ones, as bcrypt reads only the first 72 bytes.
// Screens disable their button and show the hint while a password is too long, rather than
// letting the service refuse it afterwards.
constexpr qsizetype maxBytesContrasena = 72;

// Whether a new password is longer than the service takes (in UTF-8 bytes).
bool contrasenaLarga(const QString& clave);

// The hint shown meanwhile: "Máximo 72 bytes (unos 72 caracteres sin acentos)".
QString pistaContrasenaLarga();

// The lower bound's hint, said the same way wherever a password is chosen.
QString textoMinimoContrasena();
