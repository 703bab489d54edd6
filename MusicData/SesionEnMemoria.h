#pragma once

#include "MusicData/supabase/SessionStorage.h"

#include <QHash>
#include <QMutex>

// A session store that lives only as long as the object: for gateways that must start signed
// out whatever the keychain holds (tests). Never fails.
class SesionEnMemoria : public supabase::SessionStorage {
public:
    void store(const QString& key, const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;

private:
    QHash<QString, QByteArray> datos;
    QMutex candado;
};
