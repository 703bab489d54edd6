#pragma once

#include "MusicCore/Texto.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Field-by-field equality and hashing shared by the domain records. Texts compare and hash
// canonically (NFC); optionals carry a presence marker; lists hash their length first; sets
// compare and hash independently of order.

bool mismoTextoOpcional(const std::optional<QString>& a, const std::optional<QString>& b);
bool mismaListaDeTextos(const QStringList& a, const QStringList& b);
bool mismoConjuntoDeTextos(const QSet<QString>& a, const QSet<QString>& b);

// Mixes one hash value into an accumulated one.
inline void mezclarHash(size_t& h, size_t valor) {
    h ^= valor + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

void combinarHash(size_t& h, const QString& texto);
void combinarHash(size_t& h, bool valor);
void combinarHash(size_t& h, qint64 valor);
// 0 and -0 hash alike, as they compare equal.
void combinarHash(size_t& h, double valor);
void combinarHash(size_t& h, const QDateTime& instante);
void combinarHash(size_t& h, const QStringList& textos);
void combinarHash(size_t& h, const QList<QDateTime>& instantes);
void combinarHash(size_t& h, const QSet<QString>& textos);

template <typename T> void combinarHash(size_t& h, const std::optional<T>& valor) {
    combinarHash(h, valor.has_value());
    if (valor) combinarHash(h, *valor);
}

// Enumerations hash by their raw text.
template <typename E>
requires std::is_enum_v<E>
void combinarHash(size_t& h, E caso) {
    combinarHash(h, crudo(caso));
}
