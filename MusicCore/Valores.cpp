#include "MusicCore/Valores.h"

#include <QHashFunctions>

bool mismoTextoOpcional(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || mismoTexto(*a, *b);
}

bool mismaListaDeTextos(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!mismoTexto(a[i], b[i])) return false;
    return true;
}

static QSet<QString> canonicos(const QSet<QString>& textos) {
    QSet<QString> salida;
    for (const QString& t : textos)
        salida.insert(t.normalized(QString::NormalizationForm_C));
    return salida;
}

bool mismoConjuntoDeTextos(const QSet<QString>& a, const QSet<QString>& b) {
    if (a == b) return true;
    return canonicos(a) == canonicos(b);
}

void combinarHash(size_t& h, const QString& texto) {
    mezclarHash(h, hashTexto(texto));
}

void combinarHash(size_t& h, bool valor) {
    mezclarHash(h, valor ? 0x5bd1e995u : 0x27d4eb2fu);
}

void combinarHash(size_t& h, qint64 valor) {
    mezclarHash(h, qHash(valor));
}

void combinarHash(size_t& h, double valor) {
    mezclarHash(h, qHash(valor == 0.0 ? 0.0 : valor));
}

void combinarHash(size_t& h, const QDateTime& instante) {
    combinarHash(h, instante.isValid());
    if (instante.isValid()) combinarHash(h, qint64(instante.toMSecsSinceEpoch()));
}

void combinarHash(size_t& h, const QStringList& textos) {
    combinarHash(h, qint64(textos.size()));
    for (const QString& t : textos)
        combinarHash(h, t);
}

void combinarHash(size_t& h, const QList<QDateTime>& instantes) {
    combinarHash(h, qint64(instantes.size()));
    for (const QDateTime& t : instantes)
        combinarHash(h, t);
}

void combinarHash(size_t& h, const QSet<QString>& textos) {
    // A commutative sum over the canonical elements, so the order of insertion plays no part.
    const QSet<QString> unicos = canonicos(textos);
    size_t suma = 0;
    for (const QString& t : unicos)
        suma += qHash(t);
    combinarHash(h, qint64(unicos.size()));
    mezclarHash(h, suma);
}
