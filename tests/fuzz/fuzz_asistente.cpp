// The song assistant's answers as the application reads them: any object the "canciones-ia"
// function passes on, or its settings, is read whole or refused with ErrorLectura, and a tempo
// that is read is the number sent. The input is the function's answer; its "bpm" may be any
// number.
#include "Fuzz.h"

#include "MusicData/AsistenteCanciones.h"
#include "MusicData/ErrorMusic.h"

#include <QJsonDocument>
#include <QJsonObject>

using fuzz::exigir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    const QByteArray respuesta(reinterpret_cast<const char*>(datos), qsizetype(largo));
    const QJsonDocument json = QJsonDocument::fromJson(respuesta);
    if (!json.isObject()) return 0;
    const QJsonObject objeto = json.object();
    try {
        const PropuestaCancion leida = PropuestaCancion::desdeJson(objeto);
        const QJsonValue bpm = objeto.value("bpm");
        exigir(leida.bpm.has_value() == !(bpm.isUndefined() || bpm.isNull()), "the tempo read");
        if (leida.bpm) exigir(double(*leida.bpm) == bpm.toDouble(), "the tempo as sent");
    } catch (const ErrorLectura&) {
    }
    try {
        AjustesClaude::desdeJson(objeto);
    } catch (const ErrorLectura&) {
    }
    return 0;
}
