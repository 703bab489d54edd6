#include "MusicCore/JsonEstricto.h"

#include <QJsonArray>
#include <QRegularExpression>

void LectorJson::fallar(const QString& clave) {
    if (ok_) claveFallida_ = clave;
    ok_ = false;
}

QJsonValue LectorJson::requerido(const QString& clave) {
    const QJsonValue valor = objeto_.value(clave);
    if (valor.isUndefined() || valor.isNull()) fallar(clave);
    return valor;
}

QString LectorJson::texto(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    if (!valor.isString()) {
        fallar(clave);
        return QString();
    }
    return valor.toString();
}

std::optional<QString> LectorJson::textoOpcional(const QString& clave) {
    const QJsonValue valor = objeto_.value(clave);
    if (valor.isUndefined() || valor.isNull()) return std::nullopt;
    if (!valor.isString()) {
        fallar(clave);
        return std::nullopt;
    }
    return valor.toString();
}

bool LectorJson::logico(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    if (!valor.isBool()) {
        fallar(clave);
        return false;
    }
    return valor.toBool();
}

// A JSON number that is a whole value within 64 bits. toInteger() gives its default for a
// fraction or a value out of range, so a non-zero number that reads as the default is neither.
static std::optional<qint64> enteroDe(const QJsonValue& valor) {
    if (!valor.isDouble()) return std::nullopt;
    const qint64 entero = valor.toInteger(0);
    if (entero == 0 && valor.toDouble() != 0.0) return std::nullopt;
    return entero;
}

qint64 LectorJson::entero(const QString& clave) {
    const std::optional<qint64> valor = enteroDe(requerido(clave));
    if (!valor) fallar(clave);
    return valor.value_or(0);
}

std::optional<qint64> LectorJson::enteroOpcional(const QString& clave) {
    const QJsonValue valor = objeto_.value(clave);
    if (valor.isUndefined() || valor.isNull()) return std::nullopt;
    const std::optional<qint64> entero = enteroDe(valor);
    if (!entero) fallar(clave);
    return entero;
}

double LectorJson::real(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    if (!valor.isDouble()) {
        fallar(clave);
        return 0.0;
    }
    return valor.toDouble();
}

QStringList LectorJson::textos(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    QStringList salida;
    if (!valor.isArray()) {
        fallar(clave);
        return salida;
    }
    for (const QJsonValue& elemento : valor.toArray()) {
        if (!elemento.isString()) {
            fallar(clave);
            return {};
        }
        salida.append(elemento.toString());
    }
    return salida;
}

QDateTime LectorJson::instante(const QString& clave) {
    const QString raw = texto(clave);
    if (!ok_) return QDateTime();
    const std::optional<QDateTime> valor = instanteDesdeTexto(raw);
    if (!valor) fallar(clave);
    return valor.value_or(QDateTime());
}

QList<QDateTime> LectorJson::instantes(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    QList<QDateTime> salida;
    if (!valor.isArray()) {
        fallar(clave);
        return salida;
    }
    for (const QJsonValue& elemento : valor.toArray()) {
        const std::optional<QDateTime> instante =
            elemento.isString() ? instanteDesdeTexto(elemento.toString()) : std::nullopt;
        if (!instante) {
            fallar(clave);
            return {};
        }
        salida.append(*instante);
    }
    return salida;
}

QJsonObject LectorJson::objeto(const QString& clave) {
    const QJsonValue valor = requerido(clave);
    if (!valor.isObject()) {
        fallar(clave);
        return QJsonObject();
    }
    return valor.toObject();
}

QString instanteATexto(const QDateTime& instante) {
    return instante.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> instanteDesdeTexto(const QString& texto) {
    // Without a zone Qt would read local time; a stored instant must say where it is.
    static const QRegularExpression conZona(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(?:Z|[+-][0-9]{2}:[0-9]{2})$"));
    Q_ASSERT(conZona.isValid());
    if (!conZona.match(texto).hasMatch()) return std::nullopt;
    const QDateTime instante = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (!instante.isValid()) return std::nullopt;
    return instante.toUTC();
}
