/*
 * Answers storage requests: it uploads, deletes, signs and serves objects whose rows live in
 * storage.objects and whose bytes lie in files named by bucket and row id. objectPath splits a
 * path into mode, bucket and name, and handle picks the operation from these and the method. Work
 * done for a caller goes through asCaller on db_, where the database's row rules decide, while
 * admin_ looks up buckets, public objects and objects named by a signed token. takesUpload and
 * checkUpload judge an upload from its head, before handle gets the body. A DbError thrown on the
 * way becomes an answer in fromDb.
 */
#include "backend/server/Storage.h"

#include "backend/server/Http.h"
#include "backend/server/Jwt.h"
#include "backend/server/SpooledBody.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QUrl>
#include <variant>

namespace backend {
namespace {

// The status goes out twice, as the HTTP status and as text in the body: 404 also gives
// "statusCode": "404".
HttpResponse storageError(int status, const QString& error, const QString& message) {
    return HttpResponse::json(status, QJsonObject{{"statusCode", QString::number(status)},
                                                  {"error", error},
                                                  {"message", message}});
}

// The database's own words go to the log, never to the client; a message raised on purpose
// by the project's own rules (P0001) is meant for the client and passes.
HttpResponse fromDb(const DbError& e) {
    // A unique violation, as when an upload without upsert names an object that exists. It must be
    // tested before the general class 23 below, which would answer 400.
    if (e.sqlstate == "23505")
        return storageError(409, QStringLiteral("Duplicate"),
                            QStringLiteral("The resource already exists"));
    // Insufficient privilege, which PostgreSQL also raises when row-level security refuses a new
    // row.
    if (e.sqlstate == "42501")
        return storageError(403, QStringLiteral("Unauthorized"),
                            QStringLiteral("new row violates row-level security policy"));
    if (e.sqlstate == "P0001")
        return storageError(400, QStringLiteral("InvalidRequest"), e.message);
    // The caller's session ended (auth.hold_session): refused as a token that fails its check.
    if (e.sqlstate == "PT401")
        return HttpResponse::json(
            400,
            QJsonObject{{"statusCode", "403"}, {"error", "Unauthorized"}, {"message", e.message}});
    // Data exceptions: a folder of the path that the bucket's rules read as an id or a number
    // and that is none.
    if (e.sqlstate.startsWith("22"))
        return storageError(400, QStringLiteral("InvalidKey"),
                            QStringLiteral("Invalid key: a folder of the path does not have the "
                                           "form this bucket requires"));
    // The codes answered above have returned by now, so the log gets just the errors whose details
    // the client is not told.
    QTextStream(stderr) << "storage: database error " << e.sqlstate << " " << e.message << "\n";
    // The other integrity violations, such as a failed check (23514) or foreign key (23503), count
    // as the request's fault; what is left is a 500.
    if (e.sqlstate.startsWith("23"))
        return storageError(400, QStringLiteral("InvalidRequest"),
                            QStringLiteral("The object breaks a rule of the bucket"));
    return storageError(500, QStringLiteral("InternalError"),
                        QStringLiteral("The storage request could not be completed"));
}

HttpResponse invalidMediaType() {
    return storageError(400, QStringLiteral("InvalidMimeType"),
                        QStringLiteral("Invalid Content-Type: not a media type of visible ASCII "
                                       "(type/subtype)"));
}

HttpResponse notJson() {
    return storageError(400, QStringLiteral("InvalidRequest"),
                        QStringLiteral("Body is not valid JSON: it must be one JSON object"));
}

// A media type as a header carries it: type/subtype in token characters, then parameters in
// visible ASCII. Anything else (control bytes, DEL, bytes past ASCII) could not be served back.
bool validMediaType(const QString& type) {
    // The pattern ends in \z because $ would also match before a final line break, which could
    // then reach a header. "text/plain; charset=utf-8" passes; "text" fails for want of a subtype.
    static const QRegularExpression re(QStringLiteral(
        "^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+([\\t ]*;[\\t\\x20-\\x7e]*)?\\z"));
    return type.size() <= 255 && re.match(type).hasMatch();
}

// A header value of visible ASCII, spaces and tabs.
bool validHeaderText(const QString& text) {
    // Empty text is valid here, so callers treat it themselves: upload puts a default in its place
    // and serve leaves the header out.
    if (text.size() > 1024) return false;
    // CR and LF fail with the other control characters, so a stored value cannot begin a header
    // line of its own when it is served.
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() >= 0x7f) return false;
    return true;
}

// Types a browser would run as a page or a script when opened from the storage address.
bool activeType(const QByteArray& mediaType) {
    // The comparison is exact, so the caller passes the type in lower case and without parameters,
    // as serve does. The suffix test adds formats such as application/rss+xml.
    static const QList<QByteArray> active{"text/html", "application/xhtml+xml", "image/svg+xml",
                                          "text/xml",  "application/xml",       "text/xsl"};
    return active.contains(mediaType) || mediaType.endsWith("+xml");
}

bool validBucket(const QString& b) {
    // The bucket becomes a folder name under storageDir: no slash is allowed, and the first
    // character must be a lowercase letter or a digit, which keeps out "." and "..".
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,62}$"));
    return re.match(b).hasMatch();
}

} // namespace

// Walks from one delimiter to the next and keeps the first part with a file name, or else the
// first other part that is not cacheControl. The bytes returned are a view into `body`, which must
// outlive the Upload. Nothing is returned when the boundary is missing, a part is not closed by a
// delimiter, or no part can serve as the file.
std::optional<Upload> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) return std::nullopt;
    // 9 is the length of "boundary=". From `boundary="abc"; x=1` this takes `"abc"; x=1`, the next
    // steps cut it to `"abc"` and then to `abc`, and the delimiter becomes `--abc`.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.contains(';')) boundary = boundary.left(boundary.indexOf(';'));
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    Upload out;
    std::optional<std::pair<QByteArray, QByteArray>> file;     // the part with a file name
    std::optional<std::pair<QByteArray, QByteArray>> fallback; // else the first other part
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after a delimiter mark the last one; whatever follows it is ignored.
        if (body.mid(pos, 2) == "--") break;
        // `pos` stands just past the delimiter, so the header block starts with the rest of that
        // line; trimming each line below removes it.
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0) return std::nullopt;
        const QByteArray headers = body.mid(pos, headersEnd - pos);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the content. The search starts past the 4 bytes of the
        // blank line.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0) return std::nullopt;
        // A view into the body: a file of tens of MB is not copied.
        const QByteArray content =
            QByteArray::fromRawData(body.constData() + headersEnd + 4, next - headersEnd - 4);
        QByteArray name;
        QByteArray type;
        bool isFile = false;
        for (const QByteArray& line : headers.split('\n')) {
            const QByteArray l = line.trimmed();
            const QByteArray lower = l.toLower();
            if (lower.startsWith("content-disposition:")) {
                isFile = lower.contains("filename=");
                // The leading space keeps `filename="` from matching. The position found in the
                // lowered copy holds for the original line too, from which the name is cut with
                // its case kept; 7 is the length of ` name="`.
                const qsizetype n = lower.indexOf(" name=\"");
                if (n >= 0) name = l.mid(n + 7, l.indexOf('"', n + 7) - n - 7);
            } else if (lower.startsWith("content-type:")) {
                type = l.mid(13).trimmed();
            }
        }
        // Tested before the file cases, so that this field is never stored as the object, even
        // when it comes first.
        if (name == "cacheControl")
            out.cacheControl = QString::fromUtf8(content).trimmed();
        else if (isFile && !file)
            file = std::make_pair(content, type);
        else if (!fallback)
            fallback = std::make_pair(content, type);
        // `next` points at the line break, so 2 further is the delimiter itself, which the top of
        // the loop steps over.
        pos = next + 2;
    }
    // A client may send the file as a plain field without a file name; the first such field then
    // stands in for it.
    if (!file) file = fallback;
    if (!file) return std::nullopt;
    out.bytes = file->first;
    out.contentType = QString::fromUtf8(file->second);
    return out;
}

namespace {

// Encodes segment by segment so that the slashes stay separators: "a b/c" becomes "a%20b/c".
QString encodePath(const QString& name) {
    QStringList parts;
    for (const QString& s : name.split(QLatin1Char('/')))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(s));
    return parts.join(QLatin1Char('/'));
}

// The connection decides what can be found: inside asCaller the caller's row rules apply, while
// serveSigned passes admin_. The columns come in the order serve reads them, id and then metadata,
// with '{}' for a null.
Result objectRow(Connection& db, const QString& bucket, const QString& name) {
    return db.exec(QStringLiteral("SELECT id, coalesce(metadata, '{}')::text FROM storage.objects "
                                  "WHERE bucket_id = $1 AND name = $2"),
                   {p(bucket), p(name)});
}

} // namespace

bool validObjectName(const QString& name) {
    if (name.isEmpty() || name.size() > 1024 || name.contains(QLatin1Char('\\'))) return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    // Empty segments rule out "/a", "a/" and "a//b"; the dot segments are refused so that a name
    // cannot climb or alias another path.
    for (const QString& seg : name.split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == "." || seg == "..") return false;
    return true;
}

// Reads under object/sign/ and object/public/ carry their own permission, the token in the query
// or the bucket's public flag. A POST to object/sign/ still needs the key, since it issues tokens.
bool StorageService::needsKey(const HttpRequest& r, const QString& path) {
    if (r.method != "GET" && r.method != "HEAD") return true;
    return !(path.startsWith(QLatin1String("object/sign/")) ||
             path.startsWith(QLatin1String("object/public/")));
}

QString StorageService::fileOf(const QString& bucket, const QString& id) const {
    // Only catalogue-checked bucket names and database-made uuids name files.
    return QDir(config_.storageDir).filePath(bucket + QLatin1Char('/') + id);
}

QString StorageService::signedUrl(const QString& bucket, const QString& name,
                                  qint64 expiresIn) const {
    // `expiresIn` is in seconds: at 1000, a value of 60 gives an exp of 1060. The claim holds the
    // plain name and just the path is encoded, because serveSigned compares the claim with the
    // bucket and name it parsed.
    const qint64 now = nowSeconds();
    const QString token =
        signJwt(QJsonObject{{"url", bucket + '/' + name}, {"iat", now}, {"exp", now + expiresIn}},
                config_.jwtSecret);
    return QStringLiteral("/object/sign/") + bucket + '/' + encodePath(name) + "?token=" + token;
}

namespace {

// What a storage path names: object[/sign|/public|/authenticated]/<bucket>[/<name>].
struct ObjectPath {
    // Empty when the path goes straight to the bucket.
    QString mode;
    QString bucket;
    // Empty when the path names the bucket alone, as for deleting or signing many objects.
    QString name;
};

// Splits a path or gives the answer that refuses it. "object/sign/fotos/a/b.png" gives mode
// "sign", bucket "fotos" and name "a/b.png"; "object/fotos" leaves mode and name empty.
std::variant<ObjectPath, HttpResponse> objectPath(const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'));
    // At least two parts are required so that parts[0] still exists once "object" is taken off.
    if (parts.size() < 2 || parts[0] != "object")
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    parts.removeFirst();
    ObjectPath out;
    // These words are read as a mode first, so a bucket bearing one of them as its name is reached
    // only with a mode in front of it.
    if (parts[0] == "sign" || parts[0] == "public" || parts[0] == "authenticated")
        out.mode = parts.takeFirst();
    if (parts.isEmpty() || !validBucket(parts[0]))
        return storageError(400, QStringLiteral("InvalidBucketName"),
                            QStringLiteral("Bucket name invalid"));
    out.bucket = parts.takeFirst();
    out.name = parts.join(QLatin1Char('/'));
    // An empty name is let through, since it stands for the bucket itself; "object/fotos/"
    // therefore reads the same as "object/fotos".
    if (!out.name.isEmpty() && !validObjectName(out.name))
        return storageError(400, QStringLiteral("InvalidKey"),
                            QStringLiteral("Invalid key: %1").arg(out.name));
    return out;
}

// The mode must be empty because a POST under object/sign/ asks for a signature. takesUpload,
// checkUpload and handle share this test so that they agree on which requests are uploads.
bool isUpload(const HttpRequest& r, const ObjectPath& o) {
    return (r.method == "POST" || r.method == "PUT") && o.mode.isEmpty() && !o.name.isEmpty();
}

// Used for both the trial insert in checkUpload and the real one in upload, so that both run the
// same statement.
bool upserts(const HttpRequest& r) {
    return r.method == "PUT" || r.header("x-upsert") == "true";
}

// Gives the 404 to send, or nothing when the bucket exists. Callers pass admin_, so the answer
// does not depend on what the requester may see.
std::optional<HttpResponse> missingBucket(Connection& admin, const QString& bucket) {
    if (admin.scalar(QStringLiteral("SELECT 1 FROM storage.buckets WHERE id = $1"), {p(bucket)}))
        return std::nullopt;
    return storageError(404, QStringLiteral("Bucket not found"),
                        QStringLiteral("Bucket not found"));
}

// An empty owner becomes null, as '' would fail the cast to uuid. On a conflict the row keeps its
// id, and RETURNING gives that id back, so a replaced object goes on using the same file name.
QString insertObject(bool upsert) {
    return QStringLiteral("INSERT INTO storage.objects (bucket_id, name, owner, metadata) "
                          "VALUES ($1, $2, nullif($3, '')::uuid, $4::jsonb)") +
           (upsert ? QStringLiteral(" ON CONFLICT (bucket_id, name) DO UPDATE SET "
                                    "owner = EXCLUDED.owner, metadata = EXCLUDED.metadata")
                   : QString()) +
           QStringLiteral(" RETURNING id");
}

} // namespace

bool StorageService::takesUpload(const HttpRequest& head, const QString& path) {
    const auto parsed = objectPath(path);
    const auto* o = std::get_if<ObjectPath>(&parsed);
    // A body sent to a path that names no object is refused for its path, as an upload.
    return o ? isUpload(head, *o) : head.method == "POST" || head.method == "PUT";
}

// Gives the refusal, or nothing when the request may go on. A request that is not an upload gets
// nothing here and is left to handle.
std::optional<HttpResponse> StorageService::checkUpload(const HttpRequest& head,
                                                        const QString& path, const Caller& caller) {
    const auto parsed = objectPath(path);
    if (const auto* refusal = std::get_if<HttpResponse>(&parsed)) return *refusal;
    const ObjectPath& o = std::get<ObjectPath>(parsed);
    if (!isUpload(head, o)) return std::nullopt;
    // A multipart type is not checked, since the object's own type is inside the body, and an
    // empty one passes because upload fills in a default.
    const QByteArray type = head.header("content-type");
    if (!type.toLower().startsWith("multipart/form-data") && !type.isEmpty() &&
        !validMediaType(QString::fromUtf8(type)))
        return invalidMediaType();
    try {
        if (auto missing = missingBucket(admin_, o.bucket)) return missing;
        // Whether the bucket's rules let this caller write this object, tried and undone.
        asCaller(db_, caller, [&] {
            // A savepoint exists only inside a transaction, so this relies on asCaller having one
            // open. Rolling back to it removes the trial row while the transaction can still end
            // normally. The row's metadata is empty because the file has not been read yet.
            db_.exec(QStringLiteral("SAVEPOINT prueba_de_subida"));
            db_.scalar(insertObject(upserts(head)),
                       {p(o.bucket), p(o.name), p(caller.userId), p(QStringLiteral("{}"))});
            db_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT prueba_de_subida"));
        });
    } catch (const DbError& e) {
        return fromDb(e);
    }
    return std::nullopt;
}

// Chooses the operation by mode, method and whether a name is given; a combination with no branch
// falls through to the 405. One try covers every branch, so the methods called here can let a
// DbError through.
HttpResponse StorageService::handle(const HttpRequest& r, const QString& path,
                                    const Caller& caller) {
    const auto parsed = objectPath(path);
    if (const auto* refusal = std::get_if<HttpResponse>(&parsed)) return *refusal;
    const ObjectPath& o = std::get<ObjectPath>(parsed);
    const QString& mode = o.mode;
    const QString& bucket = o.bucket;
    const QString& name = o.name;
    try {
        if (auto missing = missingBucket(admin_, bucket)) return *missing;
        const QByteArray m = r.method;
        if (mode == "sign") {
            // Under "sign", reading uses a token and POST issues one: for the object named, or for
            // a list in the body when the path names just the bucket.
            if ((m == "GET" || m == "HEAD") && !name.isEmpty()) return serveSigned(r, bucket, name);
            if (m == "POST")
                return name.isEmpty() ? signMany(r, bucket, caller) : sign(r, bucket, name, caller);
        } else if (mode == "public") {
            if ((m == "GET" || m == "HEAD") && !name.isEmpty()) {
                // The public flag is part of the query, so an object of a private bucket gives no
                // row and gets the same 404 as one that does not exist.
                return serve(
                    bucket,
                    admin_.exec(QStringLiteral("SELECT o.id, coalesce(o.metadata, '{}')::text "
                                               "FROM storage.objects o JOIN storage.buckets b "
                                               "ON b.id = o.bucket_id WHERE o.bucket_id = $1 "
                                               "AND o.name = $2 AND b.public"),
                                {p(bucket), p(name)}));
            }
        } else if (mode == "authenticated" || mode.isEmpty()) {
            // isUpload and the deletion below ask for an empty mode, so "authenticated" paths
            // serve reads and nothing else.
            if (isUpload(r, o)) return upload(r, bucket, name, caller, upserts(r));
            if (m == "DELETE" && name.isEmpty() && mode.isEmpty()) return remove(r, bucket, caller);
            if ((m == "GET" || m == "HEAD") && !name.isEmpty()) {
                // A row the caller may not see comes back as no row, which serve answers with a
                // 404.
                return serve(bucket,
                             asCaller(db_, caller, [&] { return objectRow(db_, bucket, name); }));
            }
        }
        return storageError(405, QStringLiteral("MethodNotAllowed"),
                            QStringLiteral("Method not allowed"));
    } catch (const DbError& e) {
        return fromDb(e);
    }
}

HttpResponse StorageService::upload(const HttpRequest& r, const QString& bucket,
                                    const QString& name, const Caller& caller, bool upsert) {
    Upload up;
    const QByteArray type = r.header("content-type");
    // A body kept on disk is read where it lies.
    const QByteArray body = r.spooled ? r.spooled->bytes() : r.body;
    // SpooledBody::bytes() is empty both for an empty body and on a failed mapping. Comparing the
    // sizes tells them apart; otherwise a failed read would be stored as an empty object.
    if (r.spooled && body.size() != r.spooled->size())
        return storageError(500, QStringLiteral("InternalError"),
                            QStringLiteral("Could not read the uploaded body"));
    if (type.toLower().startsWith("multipart/form-data")) {
        // The parsed bytes still point into `body`, which stays alive to the end of this method.
        const auto parsed = parseMultipart(body, type);
        if (!parsed)
            return storageError(400, QStringLiteral("InvalidRequest"),
                                QStringLiteral("The multipart body has no file"));
        up = *parsed;
    } else {
        up.bytes = body;
        up.contentType = QString::fromUtf8(type);
        up.cacheControl = QString::fromUtf8(r.header("cache-control"));
    }
    // Checked after parsing, so the boundaries and part headers of a multipart body do not count
    // towards the limit.
    if (up.bytes.size() > config_.maxUpload)
        return storageError(413, QStringLiteral("Payload too large"),
                            QStringLiteral("The object exceeded the maximum allowed size"));
    if (up.contentType.isEmpty()) up.contentType = QStringLiteral("application/octet-stream");
    // Both are served back as headers.
    if (!validMediaType(up.contentType)) return invalidMediaType();
    if (!validHeaderText(up.cacheControl))
        return storageError(400, QStringLiteral("InvalidRequest"),
                            QStringLiteral("Invalid Cache-Control: only visible ASCII"));
    // Set before the test for digits, so the default takes the same path and becomes
    // "max-age=3600". A value such as "no-cache" stays as it is.
    if (up.cacheControl.isEmpty()) up.cacheControl = QStringLiteral("3600");
    // A bare number is a max-age, as the clients send it in multipart bodies.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(up.cacheControl).hasMatch()) up.cacheControl = "max-age=" + up.cacheControl;
    // serve reads mimetype, cacheControl and eTag back from here as headers. The tag is the MD5 of
    // the bytes in quotes, so equal content has an equal tag.
    const QJsonObject metadata{
        {"mimetype", up.contentType},
        {"cacheControl", up.cacheControl},
        {"size", up.bytes.size()},
        {"eTag", QString("\"%1\"").arg(QString::fromLatin1(
                     QCryptographicHash::hash(up.bytes, QCryptographicHash::Md5).toHex()))},
        {"lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};

    QDir().mkpath(QDir(config_.storageDir).filePath(bucket));
    // Bytes go to a temporary file first; they take the object's place only after the row
    // is committed, so a refused upload leaves nothing behind.
    const QString temp = fileOf(bucket, QStringLiteral(".subida-") + randomToken(12));
    {
        // The block ends the QFile's life, which closes it before the file is renamed or removed.
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(up.bytes) != up.bytes.size())
            return storageError(500, QStringLiteral("InternalError"),
                                QStringLiteral("Could not store the file"));
    }
    QString id;
    try {
        id = asCaller(db_, caller, [&] {
            return *db_.scalar(insertObject(upsert), {p(bucket), p(name), p(caller.userId),
                                                      p(QString::fromUtf8(toJson(metadata)))});
        });
    } catch (const DbError& e) {
        // The row was refused, so the file prepared for it goes too and an existing object keeps
        // its bytes.
        QFile::remove(temp);
        return fromDb(e);
    }
    const QString target = fileOf(bucket, id);
    // After an upsert the id is that of the existing row, whose older file may lie here.
    // QFile::rename does not overwrite, so that file has to go first.
    QFile::remove(target);
    QFile::rename(temp, target);
    return HttpResponse::json(200,
                              QJsonObject{{"Key", bucket + '/' + name}, {"Id", id}, {"id", id}});
}

HttpResponse StorageService::remove(const HttpRequest& r, const QString& bucket,
                                    const Caller& caller) {
    const auto body = bodyObject(r);
    if (!body) return notJson();
    // Despite the key's name, the entries are matched as whole object names. A missing value or
    // one that is not an array reads as empty and is refused below.
    const QJsonArray prefixes = body->value("prefixes").toArray();
    if (prefixes.isEmpty())
        return storageError(400, QStringLiteral("InvalidRequest"),
                            QStringLiteral("prefixes must be a non-empty array"));
    // The names travel as one JSON parameter. Each deleted row returns its id, for finding the
    // file, and a JSON object for the answer. Names that do not exist, or that the caller's rules
    // hide, are left out of the answer without an error.
    Result rows = asCaller(db_, caller, [&] {
        return db_.exec(
            QStringLiteral(
                "WITH _d AS (DELETE FROM storage.objects WHERE bucket_id = $1 AND name IN "
                "(SELECT jsonb_array_elements_text($2::jsonb)) RETURNING *) "
                "SELECT id, json_build_object('id', id, 'name', name, 'bucket_id', bucket_id, "
                "'owner', owner, 'metadata', metadata, 'created_at', created_at)::text FROM _d"),
            {p(bucket), p(QString::fromUtf8(toJson(prefixes)))});
    });
    QJsonArray out;
    for (int i = 0; i < rows.rows(); ++i) {
        // Files go after the rows, and just for rows the database reports as deleted, so a name
        // the caller could not delete keeps its bytes.
        QFile::remove(fileOf(bucket, rows.text(i, 0)));
        out.append(parseJson(rows.bytes(i, 1)).value_or(QJsonValue()));
    }
    return HttpResponse::json(200, out);
}

// Gives whole seconds, or -1 for a value that is missing, not a number, below 1 or above ten years
// (315360000). Fractions are cut: 59.9 gives 59, while 0.5 is refused. The upper bound also keeps
// the conversion to qint64 in range.
static qint64 expiresIn(const QJsonObject& b) {
    const double v = b.value("expiresIn").toDouble(-1);
    return v >= 1 && v <= 10.0 * 365 * 86400 ? qint64(v) : -1;
}

HttpResponse StorageService::sign(const HttpRequest& r, const QString& bucket, const QString& name,
                                  const Caller& caller) {
    const auto body = bodyObject(r);
    if (!body) return notJson();
    const qint64 expires = expiresIn(*body);
    if (expires < 0)
        return storageError(400, QStringLiteral("InvalidRequest"),
                            QStringLiteral("expiresIn must be a positive number"));
    // The caller's right to see the object is checked here, when the link is made, because
    // serveSigned later reads it through admin_ with the token alone.
    const bool visible = asCaller(db_, caller, [&] {
        return db_
            .scalar(
                QStringLiteral("SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2"),
                {p(bucket), p(name)})
            .has_value();
    });
    if (!visible)
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    return HttpResponse::json(200, QJsonObject{{"signedURL", signedUrl(bucket, name, expires)}});
}

HttpResponse StorageService::signMany(const HttpRequest& r, const QString& bucket,
                                      const Caller& caller) {
    const auto body = bodyObject(r);
    if (!body) return notJson();
    const QJsonObject& b = *body;
    const qint64 expires = expiresIn(b);
    const QJsonArray paths = b.value("paths").toArray();
    // toArray also gives an empty array for a missing key, hence the isArray test: "paths": [] is
    // accepted and answered with [], while no "paths" at all is refused.
    if (expires < 0 || !b.value("paths").isArray())
        return storageError(400, QStringLiteral("InvalidRequest"),
                            QStringLiteral("expiresIn and paths are required"));
    Result rows = asCaller(db_, caller, [&] {
        return db_.exec(
            QStringLiteral("SELECT name FROM storage.objects WHERE bucket_id = $1 AND name IN "
                           "(SELECT jsonb_array_elements_text($2::jsonb))"),
            {p(bucket), p(QString::fromUtf8(toJson(paths)))});
    });
    // One query finds the visible names, and the loop then follows the request's list, so the
    // answer has one entry per path asked for, in the same order and with repeats kept.
    QSet<QString> visible;
    for (int i = 0; i < rows.rows(); ++i)
        visible.insert(rows.text(i, 0));
    QJsonArray out;
    for (const QJsonValue& v : paths) {
        const QString path = v.toString();
        if (visible.contains(path))
            out.append(QJsonObject{{"path", path},
                                   {"signedURL", signedUrl(bucket, path, expires)},
                                   {"error", QJsonValue()}});
        else
            out.append(QJsonObject{
                {"path", path},
                {"signedURL", QJsonValue()},
                {"error", "Either the object does not exist or you do not have access to it"}});
    }
    return HttpResponse::json(200, out);
}

HttpResponse StorageService::serveSigned(const HttpRequest& r, const QString& bucket,
                                         const QString& name) {
    const JwtCheck check = verifyJwt(r.queryValue("token"), config_.jwtSecret, nowSeconds());
    if (!check.claims)
        return storageError(400, QStringLiteral("InvalidJWT"),
                            check.failure == JwtFailure::Expired ? QStringLiteral("jwt expired")
                            : check.failure == JwtFailure::NotYetValid
                                ? QStringLiteral("jwt not active")
                            : check.failure == JwtFailure::BadAlgorithm
                                ? QStringLiteral("invalid algorithm: only HS256 is accepted")
                                : QStringLiteral("invalid signature"));
    // A token opens just the object it was signed for. One signed with the same secret but lacking
    // a url claim reads as empty text here and is refused too.
    if (check.claims->value("url").toString() != bucket + '/' + name)
        return storageError(400, QStringLiteral("InvalidSignature"),
                            QStringLiteral("The url does not match the signature"));
    // The token is the permission and there is no caller, so the row is read through admin_.
    return serve(bucket, objectRow(admin_, bucket, name));
}

// Expects a row with the id in column 0 and the metadata in column 1. When there is no row the id
// stays empty and ends in the 404, before column 1 is read; the check also ensures that a uuid
// names the file.
HttpResponse StorageService::serve(const QString& bucket, const Result& row) {
    const QString id = row.rows() ? row.text(0, 0) : QString();
    if (!isUuid(id))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    // Metadata that cannot be parsed counts as an empty object: the file is still served, with the
    // default type.
    const QJsonObject metadata = parseJson(row.bytes(0, 1)).value_or(QJsonObject()).toObject();
    HttpResponse out;
    // Sent from disk as the client reads it, never whole in memory.
    out.file = FileBody::open(fileOf(bucket, id));
    // A row whose file cannot be opened gets the same answer as a missing object.
    if (!out.file)
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    // Stored values pass only as valid header text (rows written before the upload checked).
    const QString stored = metadata.value("mimetype").toString();
    // Conversion to Latin-1 loses nothing, as validMediaType has let through ASCII alone.
    const QByteArray type =
        validMediaType(stored) ? stored.toLatin1() : QByteArray("application/octet-stream");
    out.with("Content-Type", type);
    // A browser never runs a stored file: it takes the type as given, and pages, images that
    // script (SVG) and XML are downloads, not documents of the storage's origin.
    out.with("X-Content-Type-Options", "nosniff");
    // Parameters are cut off for the comparison, so "Text/HTML; charset=utf-8" is tested as
    // "text/html".
    const qsizetype semicolon = type.indexOf(';');
    if (activeType((semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower()))
        out.with("Content-Disposition", "attachment");
    const QString cache = metadata.value("cacheControl").toString();
    // A missing or invalid value leaves the header out instead of failing the download; the ETag
    // below is treated alike.
    if (!cache.isEmpty() && validHeaderText(cache)) out.with("Cache-Control", cache.toLatin1());
    const QString etag = metadata.value("eTag").toString();
    if (!etag.isEmpty() && validHeaderText(etag)) out.with("ETag", etag.toLatin1());
    return out;
}

} // namespace backend
