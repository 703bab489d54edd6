/*
 * Drives a locally running backend over HTTP on behalf of tests. The connection settings are read
 * once from an env file and shared by every later call. Two transports sit beneath the helpers:
 * one goes through Qt's network manager, the other writes HTTP by hand on a socket bound to a
 * chosen source address. Both look synchronous to the caller, but spin a nested event loop for up
 * to 20 seconds, so other events on the thread still run meanwhile. The sign-up, membership and
 * query helpers chain these calls, passing along the tokens and ids from earlier answers.
 */
#include "Backend.h"

#include "tests/data/support/RedDelProceso.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>

// The static is filled by a lambda on the first call, and later calls return the same object. A
// missing env file ends the process through qFatal, so callers never see a half-filled
// configuration.
const Backend& Backend::get() {
    static Backend b = [] {
        Backend out;
        const QString path = qEnvironmentVariable("VELKARO_BACKEND_ENV");
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            qFatal("the local backend is not running: no env file at \"%s\"", qPrintable(path));
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // Splits at the first '=' only, so a value may itself contain one: "A=b=c" gives key
            // "A" and value "b=c". Blank lines, lines without '=' and lines with an empty name are
            // dropped by the eq <= 0 test.
            const qsizetype eq = line.indexOf('=');
            if (line.startsWith('#') || eq <= 0) continue;
            out.all.insert(line.left(eq), line.mid(eq + 1));
        }
        out.url = out.all.value("VELKARO_URL");
        out.publishableKey = out.all.value("VELKARO_PUBLISHABLE_KEY");
        out.secretKey = out.all.value("VELKARO_SECRET_KEY");
        out.jwtSecret = out.all.value("VELKARO_JWT_SECRET").toUtf8();
        out.appleKey = out.all.value("VELKARO_APPLE_TEST_KEY").toUtf8();
        out.aiUrl = out.all.value("VELKARO_AI_URL");
        // Only the address and the publishable key are mandatory; the other fields stay empty when
        // the file omits them.
        if (out.url.isEmpty() || out.publishableKey.isEmpty())
            qFatal("the env file \"%s\" names no backend address or key", qPrintable(path));
        return out;
    }();
    return b;
}

QJsonValue Answer::json() const {
    // The brackets make a bare scalar parse as well: the body "abc", quotes included, becomes a
    // one-element array. An empty body gives zero elements, and invalid JSON no array, so both end
    // as a null value.
    const QJsonDocument d = QJsonDocument::fromJson("[" + body + "]");
    return d.isArray() && d.array().size() == 1 ? d.array().first() : QJsonValue();
}

QByteArray Answer::header(const QByteArray& name) const {
    // Names compare without regard to case and the first match wins. An absent header and an empty
    // one look alike to the caller.
    for (const auto& h : headers)
        if (h.first.toLower() == name.toLower()) return h.second;
    return {};
}

Answer request(const QByteArray& method, const QString& path, const QByteArray& body,
               const QString& token, Headers headers) {
    QNetworkRequest req(QUrl(Backend::get().url + path));
    // Redirects are not followed, so the caller gets the 3xx status and its headers.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    bool hasKey = false;
    bool hasType = false;
    // Caller headers go in first and are noted, so that the default key and content type below
    // fill gaps instead of replacing them.
    for (const auto& h : headers) {
        hasKey = hasKey || h.first.toLower() == "apikey";
        hasType = hasType || h.first.toLower() == "content-type";
        req.setRawHeader(h.first, h.second);
    }
    if (!hasKey) req.setRawHeader("apikey", Backend::get().publishableKey.toUtf8());
    // setRawHeader replaces, so a non-empty token wins over an Authorization header passed in by
    // the caller.
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!hasType && !body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = redDelProceso().sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Finishing and timing out quit the same loop, which is why isFinished() is checked
    // afterwards. With the loop as context, the timer callback cannot fire once the loop is gone.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        qWarning("request %s %s timed out", method.constData(), qPrintable(path));
        return a;
    }
    // An HTTP error such as 404 still arrives here with its body. If no response came at all, the
    // attribute is unset and the status becomes 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return a;
}

Answer requestJson(const QByteArray& method, const QString& path, const QJsonValue& body,
                   const QString& token, Headers headers) {
    QByteArray text;
    // Any value that is neither object nor array leaves the text empty, so request() sends no body
    // and adds no Content-Type.
    if (body.isObject())
        text = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        text = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    return request(method, path, text, token, std::move(headers));
}

Answer requestFrom(const QHostAddress& from, const QByteArray& method, const QString& path,
                   const QByteArray& body, Headers headers, const QString& base) {
    // Only the host and port of this address are used below; the request target comes from path
    // alone.
    const QUrl to(base.isEmpty() ? Backend::get().url : base);
    bool hasKey = false;
    QByteArray text =
        method + " " + path.toUtf8() + " HTTP/1.1\r\nHost: " + to.host().toUtf8() +
        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& h : headers) {
        hasKey = hasKey || h.first.toLower() == "apikey";
        text += h.first + ": " + h.second + "\r\n";
    }
    if (!hasKey) text += "apikey: " + Backend::get().publishableKey.toUtf8() + "\r\n";
    text += "\r\n" + body;
    // Waits in an event loop, not in the socket's blocking calls: the server may run in this
    // very thread.
    QTcpSocket socket;
    Answer a;
    // Binding must come before connecting, since it fixes the source address that the server sees.
    if (!socket.bind(from)) {
        qWarning("cannot send from %s: %s", qPrintable(from.toString()),
                 qPrintable(socket.errorString()));
        return a;
    }
    QByteArray answer;
    // Declared after the socket, the loop is destroyed first. That cuts the lambdas connected
    // through it before the socket's own destruction can emit signals into them.
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(text); });
    // The whole answer: its headers, then as many bytes as Content-Length says (the server
    // may keep the connection open).
    auto complete = [&] {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = answer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0
                   : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // With the blank line at index 60 and a length of 5, the answer is complete at 69 bytes.
        // Without a Content-Length, it counts as complete once the headers end.
        return answer.size() >= end + 4 + length;
    };
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (complete()) loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    socket.connectToHost(to.host(), quint16(to.port()));
    loop.exec();
    // Collects bytes still buffered when a disconnect, error or timeout ended the loop. Once the
    // headers are in, a partial body is returned as it stands.
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 ") || end < 0) {
        qWarning("no answer to %s %s", method.constData(), qPrintable(path));
        return a;
    }
    const QList<QByteArray> lines = answer.left(end).split('\n');
    // "HTTP/1.1 " is 9 characters long, so the three after it are the status: "HTTP/1.1 200 OK"
    // gives 200.
    a.status = lines.first().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            a.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    a.body = answer.mid(end + 4);
    return a;
}

QString newEmail(const QString& prefix) {
    // The Id128 form is 32 hex digits without dashes; 12 of them keep addresses from different
    // calls apart.
    return prefix + "-" + QUuid::createUuid().toString(QUuid::Id128).left(12) + "@ejemplo.com";
}

QString lastCode(const QString& email) {
    // Encoding keeps characters such as '+' or '&' in the address from changing the query.
    const Answer a = request("GET", "/_local/mail?to=" + QUrl::toPercentEncoding(email));
    const QJsonArray mails = a.array();
    return mails.isEmpty() ? QString() : mails.first().toObject().value("code").toString();
}

// The code can be fetched only after sign-up has returned, as verification needs it. Failures
// merely warn, so a caller may receive a user whose id and tokens are empty.
User signUpConfirmed(const QString& name) {
    User u;
    u.email = newEmail();
    u.password = QStringLiteral("clave-segura-1");
    const Answer s = requestJson("POST", "/auth/v1/signup",
                                 QJsonObject{{"email", u.email},
                                             {"password", u.password},
                                             {"data", QJsonObject{{"nombre", name}}}});
    if (s.status != 200) qWarning("sign-up failed: %d %s", s.status, s.body.constData());
    const Answer v = requestJson(
        "POST", "/auth/v1/verify",
        QJsonObject{{"type", "signup"}, {"email", u.email}, {"token", lastCode(u.email)}});
    if (v.status != 200) qWarning("verify failed: %d %s", v.status, v.body.constData());
    const QJsonObject session = v.object();
    u.accessToken = session.value("access_token").toString();
    u.refreshToken = session.value("refresh_token").toString();
    u.id = session.value("user").toObject().value("id").toString();
    return u;
}

QString createChurch(const User& owner, const QString& name) {
    // The answer is expected to be a bare JSON string, which json() can read; anything else yields
    // an empty string.
    return requestJson("POST", "/rest/v1/rpc/crear_iglesia",
                       QJsonObject{{"nombre", name}, {"zona_horaria", "America/Monterrey"}},
                       owner.accessToken)
        .json()
        .toString();
}

// The owner's token obtains the code and the joining user's token redeems it. The result reflects
// only the second call's status.
bool joinChurch(const User& owner, const QString& church, const User& who) {
    const QString code =
        requestJson("POST", "/rest/v1/rpc/enlace_invitacion",
                    QJsonObject{{"ig", church}, {"renovar", false}}, owner.accessToken)
            .object()
            .value("codigo")
            .toString();
    return requestJson("POST", "/rest/v1/rpc/unirse_con_codigo",
                       QJsonObject{{"codigo_invitacion", code}}, who.accessToken)
               .status == 200;
}

// Counts the rows returned under this user's token, so the number depends on what the backend
// shows that user.
int songsTitled(const User& who, const QString& church, const QString& title) {
    return request("GET", "/rest/v1/canciones?iglesia_id=eq." + church + "&titulo=eq." + title, {},
                   who.accessToken)
        .array()
        .size();
}

QString memberId(const User& who, const QString& church) {
    // With no matching row, first() on the empty array gives an undefined value, and the chain
    // ends in an empty string.
    return request("GET",
                   "/rest/v1/miembros?select=id&iglesia_id=eq." + church + "&perfil_id=eq." +
                       who.id,
                   {}, who.accessToken)
        .array()
        .first()
        .toObject()
        .value("id")
        .toString();
}
