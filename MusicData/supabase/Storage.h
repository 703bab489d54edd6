#pragma once

#include "MusicData/supabase/Http.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace supabase {

class Client;

// How an object is uploaded.
struct FileOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    // Seconds a cache may keep the object, sent as "max-age=<n>".
    QString cacheControl = QStringLiteral("3600");
    // False: an existing object at the path makes the upload fail.
    bool upsert = false;
};

// One entry of a batch of signed addresses: the address, or why that path got none.
struct SignedUrl {
    QString path;
    std::optional<QUrl> url;
    QString error;
};

// The objects of one bucket of the file storage (/storage/v1). A plain value over the client.
// Object paths are relative to the bucket, "/" between parts; every part is percent-encoded,
// and a path with an empty, "." or ".." part is refused before any request, so that no path
// can step out of the bucket or into the query.
class StorageBucket {
public:
    StorageBucket(Client& client, QString bucket);

    const QString& id() const { return bucket_; }

    // Uploads raw bytes. Returns the object's key ("<bucket>/<path>").
    QCoro::Task<QString> upload(QString path, QByteArray data, FileOptions options = {},
                                CancelToken cancel = {}) const;
    // Removes the paths (one DELETE with a JSON body). Paths that do not exist are no error.
    QCoro::Task<> remove(QStringList paths, CancelToken cancel = {}) const;
    // A signed download address valid `expiresIn` seconds.
    QCoro::Task<QUrl> createSignedUrl(QString path, qint64 expiresIn,
                                      CancelToken cancel = {}) const;
    // Signed addresses of many paths in one request; each entry carries its own failure.
    QCoro::Task<QList<SignedUrl>> createSignedUrls(QStringList paths, qint64 expiresIn,
                                                   CancelToken cancel = {}) const;

    // Throws the StorageError an answer outside 2xx carries; returns the answer otherwise.
    static HttpResponse check(HttpResponse response);
    // Whether a path is fit for an address: non-empty parts, none "." or "..".
    static bool validPath(const QString& path);

private:
    QUrl objectUrl(const QString& prefix, const QString& path) const;

    Client* client_;
    QString bucket_;
};

} // namespace supabase
