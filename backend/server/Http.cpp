/*
 * Gives requests and responses their lookups and constructors, reads and writes JSON, and serves
 * stored files in slices. Request bodies pass from bodyObject() through parseJson(), which checks
 * the grammar, lets Qt parse and then looks for U+0000. A FileBody owns its descriptor from open()
 * until its last holder lets go, and a process-wide count follows it.
 */
#include "backend/server/Http.h"

#include "backend/server/Json.h"

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

// Names are compared exactly, so the caller passes lower case. The first of repeated fields wins,
// and an absent one gives an empty value.
QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& h : headers)
        if (h.first == lowerName) return h.second;
    return {};
}

QByteArray HttpRequest::mediaType() const {
    const QByteArray value = header("content-type");
    // "Application/JSON; charset=utf-8" is cut at the semicolon and becomes "application/json".
    const qsizetype end = value.indexOf(';');
    const QByteArray type = (end < 0 ? value : value.first(end)).trimmed().toLower();
    // A field that names no media type ("; charset=utf-8") is not taken for an absent one.
    return type.isEmpty() ? value.trimmed().toLower() : type;
}

// The first of repeated names wins. An absent parameter looks empty here; hasQuery() tells the two
// apart.
QString HttpRequest::queryValue(const QString& name) const {
    for (const auto& q : query)
        if (q.first == name) return q.second;
    return {};
}

bool HttpRequest::hasQuery(const QString& name) const {
    for (const auto& q : query)
        if (q.first == name) return true;
    return false;
}

QByteArray toJson(const QJsonValue& v) {
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // Scalars: wrap in an array and strip the brackets.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The number 3 was written as [3]; dropping the first and last byte leaves 3.
    return a.mid(1, a.size() - 2);
}

static bool carriesNul(const QJsonValue& v) {
    if (v.isString()) return hasNul(v.toString());
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (carriesNul(item)) return true;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (hasNul(it.key()) || carriesNul(it.value())) return true;
    }
    return false;
}

bool hasNul(const QString& text) {
    return text.contains(QChar(0));
}

bool isUuid(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return re.match(text).hasMatch();
}

std::optional<QJsonValue> parseJson(const QByteArray& body) {
    // Qt's reader lets through what RFC 8259 forbids (raw control characters in strings,
    // unknown escapes, lone surrogates, "1." and ".5"): the grammar is checked first.
    if (!strictJsonText(body)) return std::nullopt;
    QJsonParseError err;
    // Wrapping lets scalars ("text", 3, null) parse as well.
    const QJsonDocument d = QJsonDocument::fromJson("[" + body + "]", &err);
    // Inside the added brackets, "1, 2" would read as two items and an empty body as none;
    // requiring exactly one rules out both.
    if (err.error != QJsonParseError::NoError || !d.isArray() || d.array().size() != 1)
        return std::nullopt;
    // libpq takes text values up to their first NUL: such a value would arrive cut short.
    if (carriesNul(d.array().first())) return std::nullopt;
    return d.array().first();
}

std::optional<QJsonObject> bodyObject(const HttpRequest& r) {
    const auto v = parseJson(r.body);
    if (!v || !v->isObject()) return std::nullopt;
    return v->toObject();
}

HttpResponse HttpResponse::json(int status, const QJsonValue& value) {
    return json(status, toJson(value));
}

HttpResponse HttpResponse::json(int status, const QByteArray& rawJson) {
    HttpResponse r;
    r.status = status;
    r.body = rawJson;
    r.with("Content-Type", "application/json; charset=utf-8");
    return r;
}

// HttpConnection asks this both to end the connection after the answer and to avoid adding a
// second Connection field.
bool HttpResponse::closes() const {
    for (const auto& h : headers)
        if (h.first.compare("connection", Qt::CaseInsensitive) == 0 &&
            h.second.compare("close", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

HttpResponse HttpResponse::empty(int status) {
    HttpResponse r;
    r.status = status;
    return r;
}

namespace {
std::atomic<qsizetype> openFiles{0};
} // namespace

qsizetype FileBody::opened() {
    return openFiles;
}

FileBody::FileBody(int fd, qint64 length)
    : fd_(fd)
    , length_(length) {
    ++openFiles;
}

std::shared_ptr<FileBody> FileBody::open(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A directory can be opened for reading too, so the type is checked. No FileBody owns the
    // descriptor yet, hence the explicit close.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<FileBody>(new FileBody(fd, st.st_size));
}

FileBody::~FileBody() {
    ::close(fd_);
    --openFiles;
}

QByteArray FileBody::read(qint64 at, qint64 max) const {
    // The slice is cut at the length taken on opening: of 100000 bytes, a read of 65536 at 65536
    // gives 34464. `at` must not lie past that length.
    QByteArray out(std::min(max, length_ - at), Qt::Uninitialized);
    qint64 got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + got, size_t(out.size() - got), off_t(at + got));
        // Zero means the file has become shorter than when it was opened. The partial slice is
        // dropped, and HttpConnection::pump() aborts the connection on the empty result.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return {};
        }
        got += n;
    }
    return out;
}

} // namespace backend
