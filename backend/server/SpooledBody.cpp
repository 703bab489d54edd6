#include "backend/server/SpooledBody.h"

#include "backend/server/HeldBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace backend {

namespace {
constexpr char prefix[] = "cuerpo-";

// Whose room a body takes: its client's address, and its caller's account (empty for none).
struct Whose {
    ClientAddress address;
    QString account;
};

// Room set aside per address and per account.
struct Holdings {
    std::unordered_map<ClientAddress, qint64> addresses;
    std::unordered_map<QString, qint64> accounts;

    void add(const Whose& w, qint64 bytes) {
        if (bytes == 0) return;
        const auto count = [bytes](auto& map, const auto& key) {
            if ((map[key] += bytes) <= 0) map.erase(key);
        };
        count(addresses, w.address);
        if (!w.account.isEmpty()) count(accounts, w.account);
    }
};

} // namespace

// Bodies are made and read on the event loop; they may end on the workers, where requests end.
struct SpoolRoom {
    std::mutex mutex; // guards all but `opened`
    QByteArray directory;
    qint64 bound = 1LL << 30;
    qint64 used = 0;
    Holdings held;
    std::unordered_set<SpooledBody*> reading; // bodies that may still give way
    std::atomic<qsizetype> opened{0};

    static SpoolRoom& get() {
        static SpoolRoom room;
        return room;
    }

    // With the mutex held.
    bool setAside(qint64 bytes, const Whose& w) {
        if (used + bytes > bound) return false;
        used += bytes;
        held.add(w, bytes);
        return true;
    }
    void giveBack(qint64 bytes, const Whose& w) {
        std::lock_guard lock(mutex);
        used -= bytes;
        held.add(w, -bytes);
    }

    // Who gives way so that `bytes` more of `w`'s fit, `self` apart: each one's `giveWay`; none
    // when together they would not make the room. With the mutex held.
    std::vector<std::function<void()>> chooseRoom(qint64 bytes, const Whose& w,
                                                  const SpooledBody* self) {
        const auto now = std::chrono::steady_clock::now();
        Holdings holding = held;
        const auto shareOf = [this](const auto& map, const auto& key) {
            return bound / qint64(map.size() + (map.count(key) ? 0 : 1));
        };
        const qint64 addressShare = shareOf(holding.addresses, w.address);
        const qint64 accountShare = shareOf(holding.accounts, w.account);
        // One past its share waits for its own bodies: only stalled ones of its own address or
        // account give way to it. A body that paused, as a mobile uplink does, keeps its room
        // from anyone else past a share, who would else take every paused one by announcing body
        // after body.
        const bool addressWithin = holding.addresses[w.address] + bytes <= addressShare;
        const bool accountWithin =
            !w.account.isEmpty() && holding.accounts[w.account] + bytes <= accountShare;
        const bool withinShares = addressWithin && (w.account.isEmpty() || accountWithin);
        std::unordered_set<SpooledBody*> chosen;
        for (qint64 free = bound - used; free < bytes;) {
            SpooledBody* best = nullptr;
            std::tuple<int, qint64, qint64> bestRank;
            for (SpooledBody* b : reading) {
                if (b == self || b->givingWay_ || chosen.count(b)) continue;
                const qint64 byAddress = holding.addresses[b->from_];
                const qint64 byAccount = b->account_.isEmpty() ? 0 : holding.accounts[b->account_];
                const bool stalled = now - b->moved_ >= stalledAfter &&
                                     (withinShares || b->from_ == w.address ||
                                      (!w.account.isEmpty() && b->account_ == w.account));
                const bool overShare =
                    (addressWithin && !(b->from_ == w.address) && byAddress > addressShare) ||
                    (accountWithin && byAccount > 0 && b->account_ != w.account &&
                     byAccount > accountShare);
                if (!stalled && !overShare) continue;
                const std::tuple<int, qint64, qint64> rank{
                    stalled ? 0 : 1, -std::max(byAddress, byAccount), -b->reserved_};
                if (!best || rank < bestRank) {
                    best = b;
                    bestRank = rank;
                }
            }
            if (!best) return {};
            chosen.insert(best);
            free += best->reserved_;
            holding.add({best->from_, best->account_}, -best->reserved_);
        }
        std::vector<std::function<void()>> out;
        for (SpooledBody* b : chosen) {
            b->givingWay_ = true;
            out.push_back(b->giveWay_);
        }
        return out;
    }

    // Sets `bytes` aside for `w`, bodies being read giving way when they must; on the event
    // loop.
    bool makeRoom(qint64 bytes, const Whose& w, const SpooledBody* self) {
        std::vector<std::function<void()>> giveWay;
        {
            std::lock_guard lock(mutex);
            if (setAside(bytes, w)) return true;
            giveWay = chooseRoom(bytes, w, self);
            if (giveWay.empty()) return false;
        }
        // Each lets its body go at once, which takes the mutex.
        for (const auto& f : giveWay)
            f();
        std::lock_guard lock(mutex);
        return setAside(bytes, w);
    }
};

void SpooledBody::configure(const QString& directory, qint64 bound) {
    // The folder named may be shared, as /var/tmp is: its mode and what others keep there stay
    // as they are. One made here is private from the start.
    const QString named = QDir(directory).absolutePath();
    if (!QFileInfo::exists(named)) {
        QDir().mkpath(QFileInfo(named).absolutePath());
        ::mkdir(QFile::encodeName(named).constData(), 0700);
    }
    const QByteArray own =
        QFile::encodeName(named) + "/velkaro-cuerpos-" + QByteArray::number(::geteuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the upload spool " + own.toStdString());
    // Made now or on an earlier start: a folder, not a link to one, that this user alone may
    // enter. Another's is never taken over nor changed.
    struct stat st {};
    if (::lstat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        throw std::runtime_error("the upload spool " + own.toStdString() +
                                 " is not a folder of this user's alone: remove it or set "
                                 "another VELKARO_SPOOL_DIR");
    // Names a crash left between a file's making and its unlinking.
    QDir dir(QFile::decodeName(own));
    for (const QString& name :
         dir.entryList({QString::fromLatin1(prefix) + '*'}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    SpoolRoom& room = SpoolRoom::get();
    std::lock_guard lock(room.mutex);
    room.directory = own;
    room.bound = bound;
}

std::shared_ptr<SpooledBody> SpooledBody::create(qint64 reserve, const QHostAddress& from,
                                                 const QString& account,
                                                 std::function<void()> giveWay) {
    SpoolRoom& room = SpoolRoom::get();
    const Whose whose{ClientAddress(from), account};
    if (!room.makeRoom(reserve, whose, nullptr)) return nullptr;
    QByteArray name;
    {
        std::lock_guard lock(room.mutex);
        name = room.directory + '/' + prefix + "XXXXXX";
    }
    // mkstemp makes the file readable and writable by its owner alone.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        room.giveBack(reserve, whose);
        return nullptr;
    }
    ::unlink(name.constData());
    return std::shared_ptr<SpooledBody>(
        new SpooledBody(fd, reserve, whose.address, account, std::move(giveWay)));
}

qint64 SpooledBody::used() {
    SpoolRoom& room = SpoolRoom::get();
    std::lock_guard lock(room.mutex);
    return room.used;
}

qsizetype SpooledBody::opened() {
    return SpoolRoom::get().opened;
}

SpooledBody::SpooledBody(int fd, qint64 reserved, const ClientAddress& from, const QString& account,
                         std::function<void()> giveWay)
    : fd_(fd)
    , reserved_(reserved)
    , from_(from)
    , account_(account)
    , giveWay_(std::move(giveWay))
    , moved_(std::chrono::steady_clock::now()) {
    SpoolRoom& room = SpoolRoom::get();
    ++room.opened;
    std::lock_guard lock(room.mutex);
    room.reading.insert(this);
}

SpooledBody::~SpooledBody() {
    if (map_) ::munmap(map_, size_t(mapped_));
    ::close(fd_);
    SpoolRoom& room = SpoolRoom::get();
    {
        std::lock_guard lock(room.mutex);
        room.reading.erase(this);
    }
    room.giveBack(reserved_, {from_, account_});
    --room.opened;
}

bool SpooledBody::append(QByteArrayView bytes) {
    // A body of unknown length (chunks) sets aside what it grows by.
    if (const qint64 more = size_ + bytes.size() - reserved_; more > 0) {
        if (!SpoolRoom::get().makeRoom(more, {from_, account_}, this)) return false;
        reserved_ += more;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    size_ += done;
    moved_ = std::chrono::steady_clock::now();
    return true;
}

void SpooledBody::seal() {
    SpoolRoom& room = SpoolRoom::get();
    std::lock_guard lock(room.mutex);
    room.reading.erase(this);
    giveWay_ = nullptr;
}

QByteArray SpooledBody::bytes() const {
    if (size_ == 0) return {};
    if (!map_ || mapped_ != size_) {
        if (map_) ::munmap(map_, size_t(mapped_));
        map_ = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_SHARED, fd_, 0);
        if (map_ == MAP_FAILED) {
            map_ = nullptr;
            mapped_ = 0;
            return {};
        }
        mapped_ = size_;
    }
    return QByteArray::fromRawData(static_cast<const char*>(map_), size_);
}

} // namespace backend
