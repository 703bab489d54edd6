#pragma once

#include "backend/server/ClientAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace backend {

// An upload's body kept on disk as it arrives, as nginx's client body buffer keeps it, so that
// its connection holds a small buffer rather than the body. The file is made in a folder of the
// server's own, private to its user, inside the one configured, readable by that user alone,
// and its name is removed at once: its space goes back when the last holder of this object lets
// it go, however the request ended (answered, dropped, client gone), and a crash leaves nothing
// behind but the names a restart removes. All bodies together hold at most the disk bound
// (VELKARO_MAX_SPOOLED); a body of known length has all of it set aside before a byte is
// written. When the bound has no room for a new body, bodies still being read give way to it as
// held bytes do: first those that moved no byte lately, then those of an address, or of a
// user's account, holding more than its share of the bound (the bound split among the
// addresses, or accounts, holding room and the new body's), the one holding the most first and
// its biggest body first. A new body whose own address holds its share makes no other address
// give way, and likewise for accounts; one past either share takes the room of a body that
// moved no byte lately only when that body is of its own address or account.
class SpooledBody {
public:
    // Makes (or takes again) the server's private folder inside `directory`, whose own mode and
    // other contents are left as they are, removes the leftovers of an earlier run from it, and
    // sets the disk bound; throws when that folder cannot be made or is not this user's alone.
    static void configure(const QString& directory, qint64 bound);
    // A new empty body of a client at `from`, signed in as `account` (empty for none), with
    // `reserve` bytes of the bound set aside, made room for as above; nothing when there is none
    // or the file cannot be made. While it is read it may be chosen to give way: `giveWay` then
    // ends its request and lets it go.
    static std::shared_ptr<SpooledBody> create(qint64 reserve, const QHostAddress& from,
                                               const QString& account,
                                               std::function<void()> giveWay);
    // Bytes of the bound set aside now, and bodies open now (each holds a descriptor).
    static qint64 used();
    static qsizetype opened();

    ~SpooledBody();
    SpooledBody(const SpooledBody&) = delete;
    SpooledBody& operator=(const SpooledBody&) = delete;

    // Writes the next bytes; false when the bound has no room for them or the disk fails.
    bool append(QByteArrayView bytes);
    // The body is whole and handed on: it gives way no more.
    void seal();
    qint64 size() const { return size_; }
    // The whole body, mapped from the file without a copy: valid while this object lives and
    // no more is appended. Empty on a failure (or for an empty body).
    QByteArray bytes() const;

private:
    friend struct SpoolRoom;
    SpooledBody(int fd, qint64 reserved, const ClientAddress& from, const QString& account,
                std::function<void()> giveWay);
    int fd_;
    qint64 size_ = 0;
    // Touched on the event loop only while the body is read; its last owner may be a worker.
    qint64 reserved_;
    ClientAddress from_;
    QString account_;
    std::function<void()> giveWay_;
    bool givingWay_ = false;
    std::chrono::steady_clock::time_point moved_;
    mutable void* map_ = nullptr;
    mutable qint64 mapped_ = 0;
};

} // namespace backend
