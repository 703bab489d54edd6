#include "MusicData/LecturaFila.h"

#include <QJsonDocument>

namespace LecturaFila {

namespace {
thread_local QSet<QString>* textosCompartidos = nullptr;
// Ids, keys and days fit; song texts and notes are neither repeated nor worth hashing.
constexpr qsizetype kLargoCompartido = 40;
} // namespace

TextosCompartidos::TextosCompartidos(QSet<QString>& textos)
    : anterior_(textosCompartidos) {
    textosCompartidos = &textos;
}

TextosCompartidos::~TextosCompartidos() {
    textosCompartidos = anterior_;
}

QString TextosCompartidos::compartir(QString texto, QLatin1StringView clave) {
    if (!textosCompartidos || texto.size() > kLargoCompartido || clave == QLatin1StringView("id"))
        return texto;
    const auto it = textosCompartidos->constFind(texto);
    if (it != textosCompartidos->cend()) return *it;
    textosCompartidos->insert(texto);
    return texto;
}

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
