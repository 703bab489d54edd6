#pragma once

#include "backend/server/ClientAddress.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace backend {

// A password to check against an account's hash, or to hash anew, for a request that waits
// for it and then goes on where it left off.
struct PasswordWork {
    QString password;
    std::optional<QString> stored; // the hash to check against
    bool hashAnew = false;         // and a hash of `password` when it does not match
    QString account;               // whose hash `stored` is
    int rounds = 0;                // checks so far (the account's hash may change meanwhile)
    // The outcome:
    bool matches = false;
    QString hashed;
    bool refused = false; // no room was left for it, or its place was given to another client
    bool failed = false;  // the database failed

    static PasswordWork toHash(QString password) {
        PasswordWork w;
        w.password = std::move(password);
        w.hashAnew = true;
        return w;
    }
    static PasswordWork toCheck(QString password, QString stored, QString account) {
        PasswordWork w;
        w.password = std::move(password);
        w.stored = std::move(stored);
        w.account = std::move(account);
        return w;
    }
    // A new password for an account: whether it is its password already, else its hash.
    static PasswordWork toChange(QString password, QString stored, QString account) {
        PasswordWork w = toCheck(std::move(password), std::move(stored), std::move(account));
        w.hashAnew = true;
        return w;
    }
};

// Password hashes (bcrypt, slow on purpose) are worked out here, on a few threads with their
// own database connections, never on the workers every other request needs: a flood of
// sign-ins slows only sign-ins. Client addresses take turns, one hash each, so a newcomer
// waits for one hash per address ahead of it, not for a whole flood. Each address holds at
// most `perAddress` hashes (waiting or being worked out), and all together at most `total`;
// when all is full, a newcomer from an address holding less than an even share takes the
// place of the newest waiting hash of the address holding the most, which is refused.
class PasswordHashing {
public:
    using Done = std::function<void(PasswordWork)>;

    PasswordHashing(QByteArray dbUrl, int threads, qsizetype perAddress, qsizetype total);
    ~PasswordHashing();
    PasswordHashing(const PasswordHashing&) = delete;
    PasswordHashing& operator=(const PasswordHashing&) = delete;

    // Queues `work` for `client`; `done` is called with the outcome, from one of these threads
    // (or from another caller's, with `refused`, when its place goes to that caller). False,
    // and `done` is never called, when there is no room for it or this has stopped.
    bool submit(const ClientAddress& client, PasswordWork work, Done done);
    // Stops the threads; waiting hashes are dropped and later ones refused.
    void stop();

private:
    struct Waiting {
        PasswordWork work;
        Done done;
    };
    void run(const QByteArray& dbUrl);
    // One waiting hash of the next address in turn; the mutex is held.
    Waiting next(ClientAddress& client);

    const qsizetype perAddress_;
    const qsizetype total_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<ClientAddress, std::deque<Waiting>> waiting_;
    std::deque<ClientAddress> turns_; // addresses with waiting hashes, in turn
    AddressCounts held_;              // waiting or being worked out, per address
    qsizetype heldInAll_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace backend
