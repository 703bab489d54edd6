/*
 * Makes and checks HS256 tokens, with the encoding, random and hashing helpers they rest on.
 * Signing joins the encoded header and claims with a dot and appends an HMAC of that text.
 * Checking takes the token apart again and tests form, algorithm, signature and times in that
 * order, and the first test to fail decides the reported failure. The functions share no state,
 * and the current time is passed in by the caller.
 */
#include "backend/server/Jwt.h"

#include "backend/server/Http.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <limits>

namespace backend {

QByteArray base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Decoding stops at the first character outside the URL alphabet and gives nullopt, instead of
// skipping it.
std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return *r;
}

QByteArray randomBytes(int n) {
    QByteArray out(n, '\0');
    auto* g = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        out[i] = char(g->bounded(256));
    return out;
}

// The text is longer than the byte count: 32 bytes become 43 characters, without padding.
QString randomToken(int bytes) {
    return QString::fromLatin1(base64Url(randomBytes(bytes)));
}

QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Runs to the end even after a difference, gathering the differing bits in `diff`; the length
    // test above lets one index serve both arrays.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

static QByteArray hs256(const QByteArray& input, const QByteArray& secret) {
    return QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
}

QString signJwt(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + body;
    return QString::fromLatin1(input + '.' + base64Url(hs256(input, secret)));
}

JwtCheck verifyJwt(const QString& token, const QByteArray& secret, qint64 now) {
    JwtCheck out;
    const QList<QByteArray> parts = token.toLatin1().split('.');
    // The early returns up to the algorithm check leave `failure` at its default, Malformed.
    if (parts.size() != 3 || token.size() > maxJwtLength) return out;
    const auto header = fromBase64Url(parts[0]);
    const auto body = fromBase64Url(parts[1]);
    const auto signature = fromBase64Url(parts[2]);
    if (!header || !body || !signature) return out;
    const auto h = parseJson(*header);
    const auto b = parseJson(*body);
    if (!h || !h->isObject() || !b || !b->isObject()) return out;
    // Only HS256: a token must never choose a weaker check ("none") for itself.
    if (h->toObject().value("alg").toString() != QLatin1String("HS256")) {
        out.failure = JwtFailure::BadAlgorithm;
        return out;
    }
    // The HMAC is taken over the encoded parts as received, since writing the parsed JSON out
    // again could give other bytes.
    if (!sameBytes(hs256(parts[0] + '.' + parts[1], secret), *signature)) {
        out.failure = JwtFailure::BadSignature;
        return out;
    }
    const QJsonObject claims = b->toObject();
    const QJsonValue exp = claims.value("exp");
    // A token without "exp" passes, and one that is not a number counts as expired. The limit
    // itself is already too late: with exp 1000, now 999 passes and now 1000 fails.
    if (!exp.isUndefined() && (!exp.isDouble() || exp.toDouble() <= double(now))) {
        out.failure = JwtFailure::Expired;
        return out;
    }
    // A token that only becomes valid later was not meant for now.
    for (const char* name : {"nbf", "iat"}) {
        const QJsonValue v = claims.value(QLatin1String(name));
        // With now at 1000 and a skew of 30, a value of 1030 passes and 1031 fails.
        if (!v.isUndefined() && (!v.isDouble() || v.toDouble() > double(now + jwtClockSkew))) {
            out.failure = JwtFailure::NotYetValid;
            return out;
        }
    }
    // Claims are set only here, so their presence is the sign of success; `failure` still reads
    // Malformed then and means nothing.
    out.claims = claims;
    return out;
}

qint64 expiryOf(const QJsonObject& claims) {
    const double exp = claims.value("exp").toDouble(0);
    // Written as a negation so that NaN also gives 0, along with negative, missing and non-numeric
    // values.
    if (!(exp > 0)) return 0;
    // 2^63 is exactly representable; anything from there up does not fit.
    if (exp >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    return qint64(exp);
}

qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace backend
