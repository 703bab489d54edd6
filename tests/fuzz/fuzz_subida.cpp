// The multipart/form-data reader of uploads and the check of object names. The input's first
// line is the Content-Type header; the rest is the body.
#include "Fuzz.h"

#include "backend/server/Storage.h"

using fuzz::exigir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    const QByteArray entrada(reinterpret_cast<const char*>(datos), qsizetype(largo));
    const qsizetype salto = entrada.indexOf('\n');
    const QByteArray tipo = salto < 0 ? entrada : entrada.first(salto);
    const QByteArray cuerpo = salto < 0 ? QByteArray() : entrada.sliced(salto + 1);

    if (const std::optional<backend::Upload> subida = backend::parseMultipart(cuerpo, tipo)) {
        // The file is a piece of the body, never more.
        exigir(subida->bytes.size() <= cuerpo.size(), "the file fits in the body");
        exigir(cuerpo.contains(subida->bytes), "the file is a piece of the body");
    }

    // A valid object name is a relative path without empty, "." or ".." segments.
    const QString nombre = QString::fromUtf8(entrada);
    if (backend::validObjectName(nombre)) {
        exigir(!nombre.startsWith(u'/') && !nombre.contains(u'\\'), "a relative name");
        for (const QString& segmento : nombre.split(u'/'))
            exigir(!segmento.isEmpty() && segmento != u"." && segmento != u"..", "no escape");
    }
    return 0;
}
