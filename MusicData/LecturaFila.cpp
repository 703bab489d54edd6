#include "MusicData/LecturaFila.h"

#include <QJsonDocument>

namespace LecturaFila {

void fallar(QLatin1StringView clave, const QString& problema) {
    throw ErrorLectura(QStringLiteral("No se pudo leer «%1» en la respuesta del servidor: %2.")
                           .arg(clave, problema));
}

QJsonArray arregloDeFilas(const QByteArray& cuerpo) {
    QJsonParseError fallo{};
    const QJsonDocument documento = QJsonDocument::fromJson(cuerpo, &fallo);
    if (fallo.error != QJsonParseError::NoError || !documento.isArray())
        throw ErrorLectura(QStringLiteral("La respuesta del servidor no es una lista de filas."));
    return documento.array();
}

} // namespace LecturaFila
