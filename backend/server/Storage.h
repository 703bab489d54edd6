#pragma once

#include "backend/server/Caller.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

namespace backend {

// The file storage under /storage/v1: rows in storage.objects (written as the caller, so the
// storage policies decide) and the bytes on disk, named by object id, never by request text.
class StorageService {
public:
    StorageService(const Config& config, Connection& requests, Connection& admin)
        : config_(config)
        , db_(requests)
        , admin_(admin) {}

    // `path` is what follows /storage/v1/; `caller` is empty for the key-less downloads.
    HttpResponse handle(const HttpRequest& r, const QString& path, const Caller& caller);
    // Downloads that carry their own proof (signed link) or need none (public bucket).
    static bool needsKey(const HttpRequest& r, const QString& path);
    // True when the request is an upload (or sends a body to a path that names no object),
    // judged by checkUpload before its body is read.
    static bool takesUpload(const HttpRequest& head, const QString& path);
    // The refusal of an upload from its head alone: its path, bucket and media type, and
    // whether the bucket's rules let the caller write this object (tried, then undone);
    // nothing when its body may come.
    std::optional<HttpResponse> checkUpload(const HttpRequest& head, const QString& path,
                                            const Caller& caller);

private:
    HttpResponse upload(const HttpRequest& r, const QString& bucket, const QString& name,
                        const Caller& caller, bool upsert);
    HttpResponse remove(const HttpRequest& r, const QString& bucket, const Caller& caller);
    HttpResponse sign(const HttpRequest& r, const QString& bucket, const QString& name,
                      const Caller& caller);
    HttpResponse signMany(const HttpRequest& r, const QString& bucket, const Caller& caller);
    HttpResponse serveSigned(const HttpRequest& r, const QString& bucket, const QString& name);
    // The bytes of the object in `row` (id, metadata); 404 when there is no row.
    HttpResponse serve(const QString& bucket, const Result& row);
    QString signedUrl(const QString& bucket, const QString& name, qint64 expiresIn) const;
    QString fileOf(const QString& bucket, const QString& id) const;

    const Config& config_;
    Connection& db_;
    Connection& admin_;
};

struct Upload {
    QByteArray bytes; // a piece of the body it was read from, not a copy: valid while it is
    QString contentType;
    QString cacheControl;
};
// The file part and the "cacheControl" field of a multipart/form-data body; nothing when the
// body holds no part or breaks off.
std::optional<Upload> parseMultipart(const QByteArray& body, const QByteArray& contentType);

// Object names as the storage API accepts them: relative, no empty, "." or ".." segments,
// no backslashes or control characters.
bool validObjectName(const QString& name);

} // namespace backend
