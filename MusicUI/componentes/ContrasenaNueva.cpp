#include "MusicUI/componentes/ContrasenaNueva.h"

bool contrasenaLarga(const QString& clave) {
    return clave.toUtf8().size() > maxBytesContrasena;
}

QString pistaContrasenaLarga() {
    return QStringLiteral("Máximo %1 bytes (unos %1 caracteres sin acentos)")
        .arg(maxBytesContrasena);
}

QString textoMinimoContrasena() {
    return QStringLiteral("Mínimo 6 caracteres.");
}
