#include "MusicCore/Escenario.h"

#include "MusicCore/Texto.h"
#include "MusicCore/Valores.h"

bool operator==(const PiezaEscenario& a, const PiezaEscenario& b) {
    return mismoTexto(a.cancionID, b.cancionID) && mismoTexto(a.tono, b.tono);
}

bool operator==(const Escenario& a, const Escenario& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.titulo, b.titulo) && a.piezas == b.piezas &&
           a.inicio == b.inicio;
}

size_t qHash(const PiezaEscenario& pieza, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, pieza.cancionID);
    combinarHash(h, pieza.tono);
    return h;
}

size_t qHash(const Escenario& escenario, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, escenario.id);
    combinarHash(h, escenario.titulo);
    for (const PiezaEscenario& p : escenario.piezas)
        h = qHash(p, h);
    combinarHash(h, escenario.inicio);
    return h;
}
