#include "ZonaDePrueba.h"

#include <QtGlobal>

QTimeZone zonaDePrueba(const char* nombre) {
    const QTimeZone zona(nombre);
    if (!zona.isValid()) qFatal("Zona horaria no disponible: %s", nombre);
    return zona;
}
