#pragma once

#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <type_traits>

// Strict reading of row objects: a required key must be present, non-null and of its JSON
// type; an optional key reads missing and null alike as absent, but a value of another type
// still fails. Failures throw ErrorLectura naming the key.
namespace LecturaFila {

[[noreturn]] void fallar(QLatin1StringView clave, const QString& problema);

// A record read from a nested object provides `static T desdeJson(const QJsonObject&)`.
template <class T>
concept Registro = requires(const QJsonObject& o) {
    { T::desdeJson(o) } -> std::same_as<T>;
};

// While one lives, short texts read on its thread (the church's, events' and members' ids in
// every row, day keys, states) share one copy with the equal texts read before under it: a
// large church repeats a few hundred ids tens of thousands of times. Row ids, unique by nature,
// are left alone. The set of texts stays the caller's, for reading a table's later pages; only
// one thread at a time may use it.
class TextosCompartidos {
public:
    explicit TextosCompartidos(QSet<QString>& textos);
    ~TextosCompartidos();
    TextosCompartidos(const TextosCompartidos&) = delete;
    TextosCompartidos& operator=(const TextosCompartidos&) = delete;

    // The shared copy of a text read under `clave`, when a TextosCompartidos lives on this
    // thread; else the text itself.
    static QString compartir(QString texto, QLatin1StringView clave);

private:
    QSet<QString>* anterior_;
};

template <class T> struct Valor;

template <> struct Valor<QString> {
    static QString leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isString()) fallar(clave, QStringLiteral("se esperaba un texto"));
        return TextosCompartidos::compartir(v.toString(), clave);
    }
};

template <> struct Valor<bool> {
    static bool leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isBool()) fallar(clave, QStringLiteral("se esperaba verdadero o falso"));
        return v.toBool();
    }
};

template <> struct Valor<double> {
    static double leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isDouble()) fallar(clave, QStringLiteral("se esperaba un número"));
        return v.toDouble();
    }
};

// An integral JSON number that fits 64 bits; 3.0 reads as 3, 1.5 fails.
template <> struct Valor<qint64> {
    static qint64 leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isDouble()) fallar(clave, QStringLiteral("se esperaba un número entero"));
        const QVariant variante = v.toVariant();
        if (variante.typeId() == QMetaType::LongLong) return variante.toLongLong();
        const double d = v.toDouble();
        // 2^63 itself does not fit; -2^63 does.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            fallar(clave, QStringLiteral("se esperaba un número entero"));
        return static_cast<qint64>(d);
    }
};

template <> struct Valor<QDateTime> {
    static QDateTime leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isString()) fallar(clave, QStringLiteral("se esperaba una fecha como texto"));
        return Fechas::decodificador(v);
    }
};

template <class T> struct Valor<QList<T>> {
    static QList<T> leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isArray()) fallar(clave, QStringLiteral("se esperaba una lista"));
        const QJsonArray lista = v.toArray();
        QList<T> resultado;
        resultado.reserve(lista.size());
        for (const QJsonValue& elemento : lista)
            resultado.append(Valor<T>::leer(elemento, clave));
        return resultado;
    }
};

template <Registro T> struct Valor<T> {
    static T leer(const QJsonValue& v, QLatin1StringView clave) {
        if (!v.isObject()) fallar(clave, QStringLiteral("se esperaba un objeto"));
        return T::desdeJson(v.toObject());
    }
};

template <class T> T requerido(const QJsonObject& objeto, QLatin1StringView clave) {
    const auto it = objeto.constFind(clave);
    if (it == objeto.constEnd()) fallar(clave, QStringLiteral("falta"));
    if (it->isNull()) fallar(clave, QStringLiteral("está vacío"));
    return Valor<T>::leer(*it, clave);
}

template <class T> std::optional<T> opcional(const QJsonObject& objeto, QLatin1StringView clave) {
    const auto it = objeto.constFind(clave);
    if (it == objeto.constEnd() || it->isNull()) return std::nullopt;
    return Valor<T>::leer(*it, clave);
}

// A whole response: a JSON array of row objects, every one of which must decode.
template <Registro T> QList<T> lista(const QByteArray& cuerpo);
// The same, letting the body go once parsed: a large page then never lives in three forms
// (text, parsed, rows) at once.
template <Registro T> QList<T> lista(QByteArray&& cuerpo);

QJsonArray arregloDeFilas(const QByteArray& cuerpo);

template <Registro T> QList<T> filasDe(const QJsonArray& filas);

template <Registro T> QList<T> lista(const QByteArray& cuerpo) {
    return filasDe<T>(arregloDeFilas(cuerpo));
}

template <Registro T> QList<T> lista(QByteArray&& cuerpo) {
    QJsonArray filas = arregloDeFilas(cuerpo);
    cuerpo = QByteArray();
    return filasDe<T>(filas);
}

template <Registro T> QList<T> filasDe(const QJsonArray& filas) {
    QList<T> resultado;
    resultado.reserve(filas.size());
    for (const QJsonValue& fila : filas) {
        if (!fila.isObject())
            throw ErrorLectura(
                QStringLiteral("La respuesta del servidor tiene una fila que no es un objeto."));
        resultado.append(T::desdeJson(fila.toObject()));
    }
    return resultado;
}

} // namespace LecturaFila
