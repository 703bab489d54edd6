#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace supabase {

// Where the auth client keeps its session: a replaceable key-value store. Implementations may
// throw; the in-memory one never does.
class SessionStorage {
public:
    virtual ~SessionStorage() = default;
    virtual void store(const QString& key, const QByteArray& value) = 0;
    virtual std::optional<QByteArray> retrieve(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
    // Waits until retrieve(key) can answer from the persistent store (a keychain answers
    // asynchronously). Storage that has everything at hand returns at once. Never throws.
    virtual QCoro::Task<> load(QString key) {
        Q_UNUSED(key);
        co_return;
    }
};

// Gives the access token of the signed-in user for the Authorization header, refreshing it
// when needed; absent when nobody is signed in (requests then carry the publishable key).
class SessionProvider {
public:
    virtual ~SessionProvider() = default;
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
};

} // namespace supabase
