#include "MusicCore/Escenario.h"

#include "MusicCore/Texto.h"

bool operator==(const PiezaEscenario& a, const PiezaEscenario& b) {
    return mismoTexto(a.cancionID, b.cancionID) && mismoTexto(a.tono, b.tono);
}

bool operator==(const Escenario& a, const Escenario& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.titulo, b.titulo) && a.piezas == b.piezas &&
           a.inicio == b.inicio;
}
