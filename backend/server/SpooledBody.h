#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace backend {

// An upload's body kept on disk as it arrives, as nginx's client body buffer keeps it, so that
// its connection holds a small buffer rather than the body. The file is made in a directory
// only this server's user may enter, readable by that user alone, and its name is removed at
// once: its space goes back when the last holder of this object lets it go, however the request
// ended (answered, dropped, client gone), and a crash leaves nothing behind but the names a
// restart removes. All bodies together hold at most the disk bound (VELKARO_MAX_SPOOLED); a
// body of known length has all of it set aside before a byte is written.
class SpooledBody {
public:
    // The directory (made private, leftovers of an earlier run removed) and the disk bound;
    // throws when the directory cannot be made private.
    static void configure(const QString& directory, qint64 bound);
    // A new empty body with `reserve` bytes of the bound set aside; nothing when the bound has
    // no room for them or the file cannot be made.
    static std::shared_ptr<SpooledBody> create(qint64 reserve);
    // Bytes of the bound set aside now, and bodies open now (each holds a descriptor).
    static qint64 used();
    static qsizetype opened();

    ~SpooledBody();
    SpooledBody(const SpooledBody&) = delete;
    SpooledBody& operator=(const SpooledBody&) = delete;

    // Writes the next bytes; false when the bound has no room for them or the disk fails.
    bool append(QByteArrayView bytes);
    qint64 size() const { return size_; }
    // The whole body, mapped from the file without a copy: valid while this object lives and
    // no more is appended. Empty on a failure (or for an empty body).
    QByteArray bytes() const;

private:
    SpooledBody(int fd, qint64 reserved);
    int fd_;
    qint64 size_ = 0;
    qint64 reserved_;
    mutable void* map_ = nullptr;
    mutable qint64 mapped_ = 0;
};

} // namespace backend
