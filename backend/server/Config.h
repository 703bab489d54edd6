#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QStringList>

namespace backend {

// Every setting of the server. Secrets come only from the environment or the env file the
// start script writes; nothing secret has a built-in value.
struct Config {
    QByteArray dbUrl;       // VELKARO_DB_URL: libpq settings of the request role (authenticator)
    QByteArray dbAdminUrl;  // VELKARO_DB_ADMIN_URL: libpq settings of the owner (auth, storage)
    QByteArray jwtSecret;   // VELKARO_JWT_SECRET
    QString publishableKey; // VELKARO_PUBLISHABLE_KEY
    QString secretKey;      // VELKARO_SECRET_KEY (service role)
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 54321;                  // VELKARO_LISTEN host:port
    QString url;                           // VELKARO_URL, the public base address
    int maxRows = 1000;                    // VELKARO_MAX_ROWS
    int poolSize = 8;                      // VELKARO_POOL_SIZE requests served side by side
    QString storageDir;                    // VELKARO_STORAGE_DIR
    qint64 maxUpload = 50LL * 1024 * 1024; // VELKARO_MAX_UPLOAD bytes
    qint64 maxHeld = 256LL * 1024 * 1024;  // VELKARO_MAX_HELD bytes held for clients in all
    QStringList providers;                 // VELKARO_AUTH_PROVIDERS, e.g. apple,google
    QStringList redirects;                 // VELKARO_AUTH_REDIRECTS, allowed redirect addresses
    bool autoconfirm = false;              // VELKARO_AUTH_AUTOCONFIRM
    int emailInterval = 60; // VELKARO_AUTH_EMAIL_INTERVAL seconds between mails to one user
    int otpExpiry = 3600;   // VELKARO_AUTH_OTP_EXPIRY seconds
    int otpAttempts = 5;    // VELKARO_AUTH_OTP_ATTEMPTS wrong codes before a code dies
    // VELKARO_AUTH_VERIFY_RATE: code verifications per 5 minutes for one client and for one
    // address (a bucket of that many, refilled at that rate), as the hosted service's default.
    int verifyRate = 30;
    // VELKARO_AUTH_HASH_MISS_RATE: link verifications (token_hash) that match no code, per 5
    // minutes from all clients together; 20 times the verify rate unless set.
    int hashMissRate = 600;
    // VELKARO_AUTH_SIGNIN_RATE: password sign-ins and sign-ups together per 5 minutes for one
    // client, as the hosted service's default.
    int signinRate = 30;
    int jwtExpiry = 3600;  // VELKARO_JWT_EXPIRY seconds
    QByteArray appleKey;   // VELKARO_APPLE_TEST_KEY: HS256 key of local Apple id tokens
    QString appleAudience; // VELKARO_APPLE_AUDIENCE: expected "aud" of Apple id tokens
    QString functionsUrl;  // VELKARO_FUNCTIONS_URL: the Edge Functions runtime (Deno)
    QByteArray mailApiKey; // VELKARO_MAIL_API_KEY: key of the mail API stand-in
    bool mailEcho = true;  // VELKARO_MAIL_ECHO: print captured mails on the console
    // VELKARO_HTTP_HEAD_TIMEOUT, VELKARO_HTTP_BODY_TIMEOUT, VELKARO_HTTP_IDLE_TIMEOUT: seconds a
    // request's head may take from its first byte, a body may stall, and a connection may wait
    // for its next request.
    int httpHeadTimeout = 60;
    int httpBodyTimeout = 60;
    int httpIdleTimeout = 60;
    // VELKARO_LIMIT_CHECK_INTERVAL: seconds between looks at the descriptor limit, which may be
    // lowered from outside while the server runs.
    int limitCheckInterval = 1;
    // Realtime, bounded as the hosted service bounds a project, and each user within it.
    int realtimeConnections = 500;        // VELKARO_REALTIME_CONNECTIONS open sockets
    int realtimeUserConnections = 200;    // VELKARO_REALTIME_USER_CONNECTIONS sockets per user
    int realtimeJoinsPerSecond = 500;     // VELKARO_REALTIME_JOINS_PER_SECOND
    int realtimeUserJoinsPerSecond = 100; // VELKARO_REALTIME_USER_JOINS_PER_SECOND
    int realtimeIdleTimeout = 50;         // VELKARO_REALTIME_IDLE_TIMEOUT seconds without a frame
    // Realtime per client address (a church's members often share one behind its router), half
    // the project's figures unless set, and the time a socket has to join its first channel.
    int realtimeAddressConnections = 250;    // VELKARO_REALTIME_ADDRESS_CONNECTIONS
    int realtimeAddressJoinsPerSecond = 250; // VELKARO_REALTIME_ADDRESS_JOINS_PER_SECOND
    int realtimeJoinTimeout = 20;            // VELKARO_REALTIME_JOIN_TIMEOUT seconds
    // What one client address may take of the server, so that it never takes all of it.
    // VELKARO_MAX_HELD_PER_ADDRESS bytes, half of VELKARO_MAX_HELD unless set.
    qint64 maxHeldPerAddress = 128LL * 1024 * 1024;
    int addressConnections = 0; // VELKARO_ADDRESS_CONNECTIONS; 0: half of the client descriptors
    qint64 maxAnswer = 32LL * 1024 * 1024; // VELKARO_MAX_ANSWER bytes of rows in one answer
    // Upload bodies on disk while they arrive: in a private folder of the server's own inside
    // VELKARO_SPOOL_DIR (".cuerpos" in the storage directory unless set), which is itself left
    // as it is, and VELKARO_MAX_SPOOLED bytes of them in all.
    QString spoolDir;
    qint64 maxSpooled = 1LL << 30;

    // Reads KEY=VALUE settings: defaults < env file (--env-file) < environment < --set.
    // Throws std::runtime_error naming what is missing or malformed.
    static Config load(const QStringList& arguments);
    static Config fromMap(const QMap<QString, QString>& values);
    static QMap<QString, QString> readEnvFile(const QString& path);
};

} // namespace backend
