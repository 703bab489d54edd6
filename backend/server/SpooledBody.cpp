#include "backend/server/SpooledBody.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

namespace {

constexpr char prefix[] = "cuerpo-";

// Read on the event loop and on the workers, where requests end.
struct Spool {
    std::mutex mutex; // guards directory
    QByteArray directory;
    std::atomic<qint64> bound{1LL << 30};
    std::atomic<qint64> used{0};
    std::atomic<qsizetype> opened{0};

    static Spool& get() {
        static Spool spool;
        return spool;
    }
    bool reserve(qint64 bytes) {
        qint64 now = used.load();
        do {
            if (now + bytes > bound.load()) return false;
        } while (!used.compare_exchange_weak(now, now + bytes));
        return true;
    }
};

} // namespace

void SpooledBody::configure(const QString& directory, qint64 bound) {
    Spool& spool = Spool::get();
    const QByteArray path = QFile::encodeName(QDir(directory).absolutePath());
    if (!QDir().mkpath(directory))
        throw std::runtime_error("cannot make the upload spool " + path.toStdString());
    struct stat st {};
    // Private whoever made it: no other user may list or open what is under way.
    if (::chmod(path.constData(), 0700) != 0 || ::stat(path.constData(), &st) != 0 ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw std::runtime_error("the upload spool " + path.toStdString() +
                                 " cannot be made private to this user");
    // Names a crash left between a file's making and its unlinking.
    QDir dir(directory);
    for (const QString& name :
         dir.entryList({QString::fromLatin1(prefix) + '*'}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    std::lock_guard lock(spool.mutex);
    spool.directory = path;
    spool.bound = bound;
}

std::shared_ptr<SpooledBody> SpooledBody::create(qint64 reserve) {
    Spool& spool = Spool::get();
    if (!spool.reserve(reserve)) return nullptr;
    QByteArray name;
    {
        std::lock_guard lock(spool.mutex);
        name = spool.directory + '/' + prefix + "XXXXXX";
    }
    // mkstemp makes the file readable and writable by its owner alone.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        spool.used -= reserve;
        return nullptr;
    }
    ::unlink(name.constData());
    return std::shared_ptr<SpooledBody>(new SpooledBody(fd, reserve));
}

qint64 SpooledBody::used() {
    return Spool::get().used;
}

qsizetype SpooledBody::opened() {
    return Spool::get().opened;
}

SpooledBody::SpooledBody(int fd, qint64 reserved)
    : fd_(fd)
    , reserved_(reserved) {
    ++Spool::get().opened;
}

SpooledBody::~SpooledBody() {
    if (map_) ::munmap(map_, size_t(mapped_));
    ::close(fd_);
    Spool& spool = Spool::get();
    spool.used -= reserved_;
    --spool.opened;
}

bool SpooledBody::append(QByteArrayView bytes) {
    // A body of unknown length (chunks) sets aside what it grows by.
    if (const qint64 more = size_ + bytes.size() - reserved_; more > 0) {
        if (!Spool::get().reserve(more)) return false;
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
    return true;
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
