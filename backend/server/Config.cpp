/*
 * Gathers settings as text from env files, the process environment and the command line into one
 * map, then turns that map into a typed Config. load() does the merging, where a later insert
 * replaces an earlier one, and fromMap() does the conversion and checking. Some defaults derive
 * from settings read just before them, so the order of the assignments in fromMap() matters. A
 * missing required setting or a malformed number ends the load with a std::runtime_error, and no
 * partly filled Config is returned.
 */
#include "backend/server/Config.h"

#include <QFile>
#include <QProcessEnvironment>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace backend {

QMap<QString, QString> Config::readEnvFile(const QString& path) {
    QMap<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the env file " + path.toStdString());
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        // The first "=" splits the line, so a value may itself contain "=". Lines without one, or
        // with nothing before it, are skipped silently.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        QString value = line.mid(eq + 1);
        // One pair of matching quotes is stripped and nothing inside is unescaped: 'a=b' gives
        // a=b. The size check keeps a lone quote from counting as both ends. Blanks right after
        // the "=" are kept, and a quote behind them is then not seen as an opening one.
        if (value.size() >= 2 && (value.startsWith('\'') || value.startsWith('"')) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        out.insert(line.left(eq).trimmed(), value);
    }
    return out;
}

// Splits a comma-separated value, trimming entries and dropping blank ones: "apple, ,google" gives
// apple and google.
static QStringList list(const QString& v) {
    QStringList out;
    for (const QString& s : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty()) out << s.trimmed();
    return out;
}

// A count or a size, in the type of its setting (sizes are 64-bit).
template <class N> static N number(const QMap<QString, QString>& m, const char* key, N fallback) {
    // Only an absent key takes the fallback; one that is present but empty fails to parse and
    // throws.
    if (!m.contains(key)) return fallback;
    bool ok = false;
    const qint64 n = m.value(key).toLongLong(&ok);
    // The value is parsed as 64 bits and compared with the limit of N before the cast, so
    // 3000000000 for an int setting is refused instead of wrapping. Zero passes, so a setting that
    // needs at least 1 has to check that itself.
    if (!ok || n < 0 || n > std::numeric_limits<N>::max())
        throw std::runtime_error(std::string("bad number in ") + key);
    return N(n);
}

static bool flag(const QMap<QString, QString>& m, const char* key, bool fallback) {
    if (!m.contains(key)) return fallback;
    const QString v = m.value(key).toLower();
    // Any other word, an empty value included, means false, even where the fallback is true.
    return v == "1" || v == "true" || v == "yes" || v == "on";
}

Config Config::fromMap(const QMap<QString, QString>& m) {
    Config c;
    auto required = [&](const char* key) {
        const QString v = m.value(key);
        if (v.isEmpty()) throw std::runtime_error(std::string("missing setting ") + key);
        return v;
    };
    c.dbUrl = required("VELKARO_AUTHENTICATOR_URL").toUtf8();
    c.dbAdminUrl = required("VELKARO_DB_URL").toUtf8();
    c.jwtSecret = required("VELKARO_JWT_SECRET").toUtf8();
    if (c.jwtSecret.size() < 32)
        throw std::runtime_error("VELKARO_JWT_SECRET must be at least 32 characters");
    c.publishableKey = required("VELKARO_PUBLISHABLE_KEY");
    c.secretKey = required("VELKARO_SECRET_KEY");
    // With equal keys, a request's key could not tell a publishable caller from a secret one.
    if (c.publishableKey == c.secretKey)
        throw std::runtime_error("the publishable and secret keys must differ");
    c.storageDir = required("VELKARO_STORAGE_DIR");
    if (m.contains("VELKARO_LISTEN")) {
        const QString l = m.value("VELKARO_LISTEN");
        // Splitting at the last colon leaves the colons of an IPv6 host alone: "::1:8080" gives
        // host ::1 and port 8080. A bare "8080" has no colon, so the whole text is the port and
        // the host stays 127.0.0.1.
        const qsizetype colon = l.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = l.mid(colon + 1).toUInt(&ok);
        QHostAddress host(colon > 0 ? l.left(colon) : QStringLiteral("127.0.0.1"));
        // QHostAddress parses literal addresses and resolves no names, so a host name ends up null
        // here. The port is checked before it is narrowed to 16 bits.
        if (!ok || port > 65535 || host.isNull())
            throw std::runtime_error("VELKARO_LISTEN must be host:port");
        c.host = host;
        c.port = quint16(port);
    }
    c.url = m.value("VELKARO_URL");
    // Needs host and port settled above, since the default address is built from them.
    if (c.url.isEmpty()) c.url = QStringLiteral("http://%1:%2").arg(c.host.toString()).arg(c.port);
    while (c.url.endsWith(QLatin1Char('/')))
        c.url.chop(1);
    c.maxRows = number(m, "VELKARO_MAX_ROWS", c.maxRows);
    c.poolSize = number(m, "VELKARO_POOL_SIZE", c.poolSize);
    if (c.poolSize < 1) throw std::runtime_error("VELKARO_POOL_SIZE must be at least 1");
    c.maxUpload = number(m, "VELKARO_MAX_UPLOAD", c.maxUpload);
    c.maxHeld = number(m, "VELKARO_MAX_HELD", c.maxHeld);
    c.providers = list(m.value("VELKARO_AUTH_PROVIDERS"));
    // A key that is present but empty gives an empty list, not the default entry.
    c.redirects = m.contains("VELKARO_AUTH_REDIRECTS") ? list(m.value("VELKARO_AUTH_REDIRECTS"))
                                                       : QStringList{"velkaromusic://auth"};
    c.autoconfirm = flag(m, "VELKARO_AUTH_AUTOCONFIRM", c.autoconfirm);
    c.emailInterval = number(m, "VELKARO_AUTH_EMAIL_INTERVAL", c.emailInterval);
    c.otpExpiry = number(m, "VELKARO_AUTH_OTP_EXPIRY", c.otpExpiry);
    c.otpAttempts = number(m, "VELKARO_AUTH_OTP_ATTEMPTS", c.otpAttempts);
    c.verifyRate = number(m, "VELKARO_AUTH_VERIFY_RATE", c.verifyRate);
    // Follows the verify rate just read: 30 gives 600. The product is taken in 64 bits and capped,
    // as a rate of 200000000 would otherwise overflow an int.
    c.hashMissRate =
        number(m, "VELKARO_AUTH_HASH_MISS_RATE",
               int(std::min<qint64>(20LL * c.verifyRate, std::numeric_limits<int>::max())));
    c.signinRate = number(m, "VELKARO_AUTH_SIGNIN_RATE", c.signinRate);
    c.jwtExpiry = number(m, "VELKARO_JWT_EXPIRY", c.jwtExpiry);
    c.appleKey = m.value("VELKARO_APPLE_TEST_KEY").toUtf8();
    c.appleAudience = m.value("VELKARO_APPLE_AUDIENCE");
    c.functionsUrl = m.value("VELKARO_FUNCTIONS_URL");
    while (c.functionsUrl.endsWith(QLatin1Char('/')))
        c.functionsUrl.chop(1);
    c.mailApiKey = m.value("VELKARO_MAIL_API_KEY").toUtf8();
    if (!c.mailApiKey.isEmpty() && c.mailApiKey.size() < 32)
        throw std::runtime_error("VELKARO_MAIL_API_KEY must be at least 32 characters");
    c.mailEcho = flag(m, "VELKARO_MAIL_ECHO", c.mailEcho);
    // Each pair ties a key to the field it fills; the field's current value serves as the
    // fallback, and all four share the range check below.
    for (auto [key, value] : {std::pair{"VELKARO_HTTP_HEAD_TIMEOUT", &c.httpHeadTimeout},
                              std::pair{"VELKARO_HTTP_BODY_TIMEOUT", &c.httpBodyTimeout},
                              std::pair{"VELKARO_HTTP_IDLE_TIMEOUT", &c.httpIdleTimeout},
                              std::pair{"VELKARO_LIMIT_CHECK_INTERVAL", &c.limitCheckInterval}}) {
        *value = number(m, key, *value);
        if (*value < 1 || *value > 24 * 3600)
            throw std::runtime_error(std::string(key) + " must be 1 to 86400 seconds");
    }
    c.realtimeConnections = number(m, "VELKARO_REALTIME_CONNECTIONS", c.realtimeConnections);
    c.realtimeUserConnections =
        number(m, "VELKARO_REALTIME_USER_CONNECTIONS", c.realtimeUserConnections);
    c.realtimeJoinsPerSecond =
        number(m, "VELKARO_REALTIME_JOINS_PER_SECOND", c.realtimeJoinsPerSecond);
    c.realtimeUserJoinsPerSecond =
        number(m, "VELKARO_REALTIME_USER_JOINS_PER_SECOND", c.realtimeUserJoinsPerSecond);
    c.realtimeIdleTimeout = number(m, "VELKARO_REALTIME_IDLE_TIMEOUT", c.realtimeIdleTimeout);
    // Half of the project figure read above, so 500 gives 250. The floor of 1 matters for a figure
    // of 1, whose half rounds down to 0.
    c.realtimeAddressConnections =
        number(m, "VELKARO_REALTIME_ADDRESS_CONNECTIONS", std::max(c.realtimeConnections / 2, 1));
    c.realtimeAddressJoinsPerSecond = number(m, "VELKARO_REALTIME_ADDRESS_JOINS_PER_SECOND",
                                             std::max(c.realtimeJoinsPerSecond / 2, 1));
    c.realtimeJoinTimeout = number(m, "VELKARO_REALTIME_JOIN_TIMEOUT", c.realtimeJoinTimeout);
    c.maxHeldPerAddress = number(m, "VELKARO_MAX_HELD_PER_ADDRESS", c.maxHeld / 2);
    c.addressConnections = number(m, "VELKARO_ADDRESS_CONNECTIONS", c.addressConnections);
    c.maxAnswer = number(m, "VELKARO_MAX_ANSWER", c.maxAnswer);
    c.spoolDir = m.value("VELKARO_SPOOL_DIR");
    // An empty value counts as unset here, and the default builds on the storage directory read
    // earlier.
    if (c.spoolDir.isEmpty()) c.spoolDir = c.storageDir + QStringLiteral("/.cuerpos");
    c.maxSpooled = number(m, "VELKARO_MAX_SPOOLED", c.maxSpooled);
    return c;
}

Config Config::load(const QStringList& arguments) {
    QMap<QString, QString> values;
    // Kept apart from the values until the end, so that --set wins over env files and the
    // environment wherever it stands among the arguments.
    QMap<QString, QString> overrides;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // An option given last, without its value, falls through to the unknown argument error.
        // With several env files, the later one wins key by key.
        if (a == QLatin1String("--env-file") && i + 1 < arguments.size()) {
            const auto file = readEnvFile(arguments[++i]);
            for (auto it = file.begin(); it != file.end(); ++it)
                values.insert(it.key(), it.value());
        } else if (a == QLatin1String("--set") && i + 1 < arguments.size()) {
            const QString kv = arguments[++i];
            const qsizetype eq = kv.indexOf(QLatin1Char('='));
            if (eq <= 0) throw std::runtime_error("--set needs KEY=VALUE");
            overrides.insert(kv.left(eq), kv.mid(eq + 1));
        } else {
            throw std::runtime_error("unknown argument " + a.toStdString());
        }
    }
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys())
        if (k.startsWith(QLatin1String("VELKARO_"))) values.insert(k, env.value(k));
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        values.insert(it.key(), it.value());
    return fromMap(values);
}

} // namespace backend
