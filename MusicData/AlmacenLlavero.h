#pragma once

#include "MusicData/supabase/SessionStorage.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <memory>

// The session kept in the system keychain (Secret Service, through QtKeychain), so that it
// survives restarts and never lands in a plain file. Values are held in memory too: reads
// answer at once after load(), writes go to the keychain in the background. Where no keychain
// is reachable (no session bus, no Secret Service: tests, CI, bare sessions) it quietly keeps
// the session in memory only, for this run.
class AlmacenLlavero : public supabase::SessionStorage {
public:
    explicit AlmacenLlavero(QString servicio = QStringLiteral("Velkaro Music"));
    ~AlmacenLlavero() override;

    void store(const QString& key, const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;
    QCoro::Task<> load(QString key) override;

    // False once the keychain proved unreachable (or when no session bus exists at all).
    bool llaveroDisponible() const;

    // The store every gateway of the process shares.
    static std::shared_ptr<AlmacenLlavero> compartido();

private:
    void sinLlavero();

    const QString servicio_;
    mutable QMutex candado_;
    QHash<QString, QByteArray> datos_;
    QSet<QString> conocidas_; // keys whose value is known (read, written or removed here)
    bool disponible_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
};
