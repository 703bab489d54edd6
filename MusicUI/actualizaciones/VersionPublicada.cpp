/*
 * Decodes the published version record and holds the small checks that go with it.
 * leerVersionPublicada reads each key through one LectorJson and looks at its ok() only once, at
 * the end, so a record comes out whole or not at all. The number parser and the address test stand
 * alone and keep no state.
 */
#include "MusicUI/actualizaciones/VersionPublicada.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Texto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include <limits>

bool VersionPublicada::operator==(const VersionPublicada& otra) const {
    return mismoTexto(version, otra.version) && compilacion == otra.compilacion &&
           mismoTexto(notas, otra.notas) && mismoTexto(url, otra.url) && tamano == otra.tamano;
}

std::optional<VersionPublicada> leerVersionPublicada(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !documento.isObject()) return std::nullopt;
    LectorJson lector(documento.object());
    VersionPublicada leida;
    leida.version = lector.texto(QStringLiteral("version"));
    leida.compilacion = lector.entero(QStringLiteral("compilacion"));
    leida.notas = lector.texto(QStringLiteral("notas"));
    leida.url = lector.texto(QStringLiteral("url"));
    leida.tamano = lector.enteroOpcional(QStringLiteral("tamano"));
    // An absent size counts as 0 here, so it passes and stays empty in the result.
    if (!lector.ok() || leida.tamano.value_or(0) < 0) return std::nullopt;
    return leida;
}

qint64 numeroDeCompilacion(const QString& texto) {
    qsizetype i = 0;
    bool negativo = false;
    if (!texto.isEmpty() && (texto[0] == u'+' || texto[0] == u'-')) {
        negativo = texto[0] == u'-';
        i = 1;
    }
    if (i == texto.size()) return 0;
    // Accumulate towards the negative side, which holds one value more than the positive.
    qint64 valor = 0;
    for (; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9') return 0;
        const int digito = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. At -922337203685477580, digit
        // 8 passes and gives exactly the minimum, while digit 9 makes the limit
        // -922337203685477579 and returns 0.
        if (valor < (std::numeric_limits<qint64>::min() + digito) / 10) return 0;
        valor = valor * 10 - digito;
    }
    if (negativo) return valor;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus reads as 0.
    if (valor == std::numeric_limits<qint64>::min()) return 0;
    return -valor;
}

bool esDireccionWeb(const QUrl& url) {
    const QString esquema = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (esquema == QLatin1String("http") || esquema == QLatin1String("https"));
}
