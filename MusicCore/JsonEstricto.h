#pragma once

#include "MusicCore/Enumeracion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading of a keyed JSON object: a required key that is missing or null, or a value
// of another JSON type, marks the whole read as failed; optional keys read missing and null
// alike as absent; unknown keys are ignored. Readers return a neutral value after a failure,
// so a decoder reads every field and checks ok() once at the end.
class LectorJson {
public:
    explicit LectorJson(const QJsonObject& objeto)
        : objeto_(objeto) {}

    QString texto(const QString& clave);
    std::optional<QString> textoOpcional(const QString& clave);
    bool logico(const QString& clave);
    qint64 entero(const QString& clave);
    std::optional<qint64> enteroOpcional(const QString& clave);
    double real(const QString& clave);
    QStringList textos(const QString& clave);
    QDateTime instante(const QString& clave);
    QList<QDateTime> instantes(const QString& clave);
    QJsonObject objeto(const QString& clave);

    template <typename E> E enumeracion(const QString& clave, E neutro) {
        const QString raw = texto(clave);
        if (!ok_) return neutro;
        const std::optional<E> caso = desdeCrudo<E>(raw);
        if (!caso) fallar(clave);
        return caso.value_or(neutro);
    }

    // Marks a failure found by the caller (for example a nested object that did not decode).
    void fallar(const QString& clave);

    bool ok() const { return ok_; }
    // The key of the first failure, empty while ok.
    QString claveFallida() const { return claveFallida_; }

private:
    QJsonValue requerido(const QString& clave);

    QJsonObject objeto_;
    bool ok_ = true;
    QString claveFallida_;
};

// The keyed form of an instant: ISO 8601 in UTC with milliseconds ("2025-03-02T17:00:00.000Z").
QString instanteATexto(const QDateTime& instante);
// Reads an ISO 8601 date and time that names its zone ("Z" or an offset); nothing otherwise.
std::optional<QDateTime> instanteDesdeTexto(const QString& texto);
