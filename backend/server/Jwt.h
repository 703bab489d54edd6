#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace backend {

QByteArray base64Url(const QByteArray& data);
std::optional<QByteArray> fromBase64Url(const QByteArray& text);
// Random bytes from the system's secure generator.
QByteArray randomBytes(int n);
// A random token of URL-safe characters carrying `bytes` bytes of entropy.
QString randomToken(int bytes = 32);
QByteArray sha256Hex(const QByteArray& data);
// Equal-time comparison, so a mismatch's position leaks nothing.
bool sameBytes(const QByteArray& a, const QByteArray& b);

// HS256 JSON Web Tokens.
QString signJwt(const QJsonObject& claims, const QByteArray& secret);

// BadAlgorithm: a well-formed token whose header names no algorithm or one other than HS256.
enum class JwtFailure { Malformed, BadAlgorithm, BadSignature, Expired, NotYetValid };
struct JwtCheck {
    std::optional<QJsonObject> claims;
    JwtFailure failure = JwtFailure::Malformed;
};
// Seconds a token's "nbf" or "iat" may lie ahead of this clock: the issuer's clock may run a
// little fast.
inline constexpr qint64 jwtClockSkew = 30;
// The longest token taken.
inline constexpr qsizetype maxJwtLength = 16384;
// Checks form, algorithm, signature, "exp" and, within jwtClockSkew, "nbf" and "iat" (each
// when present) at `now` (seconds).
JwtCheck verifyJwt(const QString& token, const QByteArray& secret, qint64 now);
qint64 nowSeconds();
// The "exp" claim in whole seconds, held within 0..INT64_MAX whatever number the token carries;
// 0 when there is none.
qint64 expiryOf(const QJsonObject& claims);

} // namespace backend
