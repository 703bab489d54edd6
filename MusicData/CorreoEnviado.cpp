#include "MusicData/CorreoEnviado.h"

#include "MusicCore/Valores.h"
#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;
using LecturaFila::requerido;

CorreoEnviado CorreoEnviado::desdeJson(const QJsonObject& o) {
    CorreoEnviado c;
    c.id = requerido<QString>(o, QLatin1StringView("id"));
    c.correo = requerido<QString>(o, QLatin1StringView("correo"));
    c.tipo = requerido<QString>(o, QLatin1StringView("tipo"));
    c.miembroID = opcional<QString>(o, QLatin1StringView("miembro_id"));
    c.enviado = requerido<QDateTime>(o, QLatin1StringView("enviado"));
    return c;
}

bool operator==(const CorreoEnviado& a, const CorreoEnviado& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.correo, b.correo) && mismoTexto(a.tipo, b.tipo) &&
           mismoTextoOpcional(a.miembroID, b.miembroID) && a.enviado == b.enviado;
}

size_t qHash(const CorreoEnviado& c, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, c.id);
    combinarHash(h, c.correo);
    combinarHash(h, c.tipo);
    combinarHash(h, c.miembroID);
    combinarHash(h, c.enviado);
    return h;
}
