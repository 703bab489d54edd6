/*
 * Keeps values in a hash under one mutex, held for the whole of each call; retrieve() hands out a
 * copy, so no caller refers into the hash.
 */
#include "MusicData/SesionEnMemoria.h"

#include <QMutexLocker>

void SesionEnMemoria::store(const QString& key, const QByteArray& value) {
    const QMutexLocker cerrado(&candado);
    datos.insert(key, value);
}

std::optional<QByteArray> SesionEnMemoria::retrieve(const QString& key) {
    const QMutexLocker cerrado(&candado);
    const auto it = datos.constFind(key);
    if (it == datos.constEnd()) return std::nullopt;
    return *it;
}

void SesionEnMemoria::remove(const QString& key) {
    const QMutexLocker cerrado(&candado);
    datos.remove(key);
}
