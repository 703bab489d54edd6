// The song assistant's answers: the server's reader of the AI vendor's answer, and the
// application's reader of what the server passes on, which must take every proposal the
// server builds. The input is the vendor's answer; its "bpm" may be any number.
#include "Fuzz.h"

#include "MusicData/AsistenteCanciones.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/LecturaFila.h"
#include "backend/server/Functions.h"

#include <QJsonArray>

using fuzz::exigir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    const QByteArray respuesta(reinterpret_cast<const char*>(datos), qsizetype(largo));

    // The vendor's answer as sent, and as the text of a message (how models answer).
    const QJsonObject mensaje{
        {"content",
         QJsonArray{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8(respuesta)}}}}};
    for (const QByteArray& vendedor : {respuesta, backend::toJson(mensaje)}) {
        const std::optional<QJsonObject> propuesta = backend::proposalOf(vendedor);
        if (!propuesta) continue;
        const QJsonValue bpm = propuesta->value("bpm");
        exigir(bpm.isNull() || (bpm.isDouble() && bpm.toInteger() > 0), "a tempo or nothing");
        try {
            const PropuestaCancion leida = PropuestaCancion::desdeJson(*propuesta);
            exigir(leida.bpm.has_value() == !bpm.isNull(), "the tempo passed on");
        } catch (const ErrorLectura&) {
            exigir(false, "the application reads every proposal the server builds");
        }
    }

    // The application's readers on any object.
    if (const std::optional<QJsonValue> json = backend::parseJson(respuesta);
        json && json->isObject()) {
        try {
            PropuestaCancion::desdeJson(json->toObject());
        } catch (const ErrorLectura&) {
        }
        try {
            AjustesClaude::desdeJson(json->toObject());
        } catch (const ErrorLectura&) {
        }
    }
    return 0;
}
