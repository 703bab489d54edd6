// The JWT reader and caller resolution. The rest of the input after the first byte is read
// three ways: as the header lines of a request (whose key and bearer token are resolved), as
// a token, and, when it is a JSON object, as claims signed with the server's secret.
#include "Fuzz.h"

#include "backend/server/Caller.h"
#include "backend/server/Jwt.h"

using fuzz::exigir;
using namespace backend;

namespace {

const Config& configuracion() {
    static const Config c = [] {
        Config c;
        c.jwtSecret = "fuzz-jwt-secret-with-at-least-32-characters";
        c.publishableKey = QStringLiteral("sb_publishable_fuzz");
        c.secretKey = QStringLiteral("sb_secret_fuzz");
        return c;
    }();
    return c;
}

// A resolved caller agrees with what its token says; a failure is a 401 with a code.
void comprobarLlamante(const QString& bearer, KeyCheck llave) {
    const auto resultado = resolveCaller(configuracion(), bearer, llave);
    if (const auto* fallo = std::get_if<CallerFailure>(&resultado)) {
        exigir(fallo->status == 401 && !fallo->code.isEmpty(), "a refused caller is a 401");
        return;
    }
    const Caller& llamante = std::get<Caller>(resultado);
    exigir(llamante.role == "anon" || llamante.role == "authenticated" ||
               llamante.role == "service_role",
           "a caller has a known role");
    const KeyCheck comoLlave = checkApiKey(configuracion(), bearer);
    if (bearer.isEmpty() || comoLlave == KeyCheck::Publishable || comoLlave == KeyCheck::Secret) {
        exigir(llamante.userId.isEmpty() && llamante.token.isEmpty(), "a key names no user");
        return;
    }
    // Anything else resolved only through a token signed with the secret.
    const JwtCheck check = verifyJwt(bearer, configuracion().jwtSecret, nowSeconds());
    exigir(check.claims.has_value(), "only a signed token resolves");
    exigir(llamante.role == check.claims->value("role").toString(), "the token's role");
    exigir(llamante.userId == check.claims->value("sub").toString(), "the token's user");
    exigir(llamante.token == bearer, "the token as sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 1) return 0;
    const QByteArray resto(reinterpret_cast<const char*>(datos + 1), qsizetype(largo - 1));
    const KeyCheck llave = KeyCheck(datos[0] % 4);
    const qint64 ahora = nowSeconds();

    // As header lines "name: value".
    HttpRequest pedido;
    for (const QByteArray& linea : resto.split('\n')) {
        const qsizetype dos = linea.indexOf(':');
        if (dos > 0) pedido.headers.append({linea.first(dos).toLower(), linea.sliced(dos + 1)});
    }
    checkApiKey(configuracion(), apiKeyOf(pedido));
    comprobarLlamante(bearerOf(pedido), llave);

    // As a token.
    const QString token = QString::fromUtf8(resto);
    const JwtCheck crudo = verifyJwt(token, configuracion().jwtSecret, ahora);
    if (crudo.claims) exigir(token.count(u'.') == 2, "a token has three parts");
    comprobarLlamante(token, llave);
    fromBase64Url(resto);

    // As claims: signed with the secret they read back, with another secret never.
    const std::optional<QJsonValue> json = parseJson(resto);
    if (!json || !json->isObject()) return 0;
    const QJsonObject claims = json->toObject();
    const QString firmado = signJwt(claims, configuracion().jwtSecret);
    const JwtCheck leido = verifyJwt(firmado, configuracion().jwtSecret, ahora);
    const QJsonValue exp = claims.value("exp");
    const bool vencido = !exp.isUndefined() && (!exp.isDouble() || exp.toDouble() <= double(ahora));
    bool temprano = false;
    for (const char* nombre : {"nbf", "iat"}) {
        const QJsonValue v = claims.value(QLatin1String(nombre));
        temprano = temprano || (!v.isUndefined() &&
                                (!v.isDouble() || v.toDouble() > double(ahora + jwtClockSkew)));
    }
    if (firmado.size() <= 16384) {
        exigir(leido.claims.has_value() == !(vencido || temprano),
               "a signed token reads unless expired or not yet valid");
        if (leido.claims) exigir(*leido.claims == claims, "the claims read back");
        if (vencido) exigir(leido.failure == JwtFailure::Expired, "an expired token says so");
        if (temprano && !vencido)
            exigir(leido.failure == JwtFailure::NotYetValid, "an early token says so");
    }
    const JwtCheck ajeno =
        verifyJwt(signJwt(claims, "another-secret"), configuracion().jwtSecret, ahora);
    exigir(!ajeno.claims, "a token signed with another secret never reads");
    comprobarLlamante(firmado, llave);
    return 0;
}
