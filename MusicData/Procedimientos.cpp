#include "MusicData/Procedimientos.h"

#include "MusicCore/Texto.h"

bool operator==(const EnlaceInvitacion& a, const EnlaceInvitacion& b) {
    return a.url == b.url && a.expira == b.expira;
}

bool operator==(const IglesiaAfectada& a, const IglesiaAfectada& b) {
    return mismoTexto(a.nombre, b.nombre) && a.seBorra == b.seBorra;
}
