#include "MusicData/RespuestaAvisos.h"

#include "MusicCore/Valores.h"
#include "MusicData/LecturaFila.h"

using LecturaFila::opcional;

RespuestaAvisos RespuestaAvisos::desdeJson(const QJsonObject& o) {
    RespuestaAvisos r;
    r.enviados = opcional<qint64>(o, QLatin1StringView("enviados"));
    r.fallidos = opcional<qint64>(o, QLatin1StringView("fallidos"));
    if (auto lista = opcional<QList<QString>>(o, QLatin1StringView("sinCorreo")))
        r.sinCorreo = QStringList(*lista);
    r.enviado = opcional<bool>(o, QLatin1StringView("enviado"));
    r.codigo = opcional<QString>(o, QLatin1StringView("codigo"));
    return r;
}

bool operator==(const RespuestaAvisos& a, const RespuestaAvisos& b) {
    const bool mismaLista = a.sinCorreo.has_value() == b.sinCorreo.has_value() &&
                            (!a.sinCorreo || mismaListaDeTextos(*a.sinCorreo, *b.sinCorreo));
    return a.enviados == b.enviados && a.fallidos == b.fallidos && mismaLista &&
           a.enviado == b.enviado && mismoTextoOpcional(a.codigo, b.codigo);
}
