#include "Backend.h"
#include "BaseLocal.h"
#include "ServidorPropio.h"
#include "backend/server/Config.h"
#include "backend/server/HashLookups.h"
#include "backend/server/Jwt.h"
#include "backend/server/PasswordHashing.h"
#include "backend/server/RateLimit.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>

using namespace backend;

class PruebaAuth : public QObject {
    Q_OBJECT

    BaseLocal base;

    static QJsonObject claimsOf(const QString& token) {
        const auto check = verifyJwt(token, Backend::get().jwtSecret, nowSeconds());
        return check.claims.value_or(QJsonObject());
    }
    static Answer signIn(const QString& email, const QString& password, Headers h = {}) {
        return requestJson("POST", "/auth/v1/token?grant_type=password",
                           QJsonObject{{"email", email}, {"password", password}}, {}, h);
    }
    static QString errorCode(const Answer& a) { return a.object().value("error_code").toString(); }
    // A request whose answer the test waits for later, with the caller's token if any.
    static QNetworkReply* send(QNetworkAccessManager& net, const QByteArray& method,
                               const QString& path, const QString& token, const QJsonObject& body) {
        QNetworkRequest req(QUrl(Backend::get().url + path));
        req.setRawHeader("apikey", Backend::get().publishableKey.toUtf8());
        if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return net.sendCustomRequest(req, method, QJsonDocument(body).toJson());
    }
    // What the database's sessions are doing, for a failure's message.
    QByteArray activity() const {
        return base
            .admin(QStringLiteral(
                "select string_agg(format('%s %s/%s: %s', state, wait_event_type, wait_event, "
                "left(query, 100)), E'\\n') from pg_stat_activity where backend_type = 'client "
                "backend' and pid <> pg_backend_pid()"))
            .salida.toUtf8();
    }
    static QNetworkReply* sendSignIn(QNetworkAccessManager& net, const QString& email,
                                     const QString& password) {
        return send(net, "POST", "/auth/v1/token?grant_type=password", {},
                    QJsonObject{{"email", email}, {"password", password}});
    }
    static int statusOf(const QNetworkReply& r) {
        return r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // How many statements naming `table` wait on a lock.
    int waitingOn(const QString& table) const {
        return base
            .admin(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = "
                                  "'Lock' and query ilike '%%1%'")
                       .arg(table))
            .valor()
            .toInt();
    }
    static Answer verify(const QJsonObject& body) {
        return requestJson("POST", "/auth/v1/verify", body);
    }
    static QString tokenHash(const QString& email, const QString& code) {
        return QString::fromLatin1(sha256Hex((email + code).toUtf8()));
    }
    static QString otherCode(const QString& code, int i = 0) {
        return QString::number((code.toInt() + 1 + i) % 1000000).rightJustified(6, '0');
    }
    // A live e-mailed code of `kind` ("signup": a new unconfirmed account; "recovery": a
    // confirmed one that asked to reset its password) and its address.
    static std::pair<QString, QString> liveCode(const QString& kind) {
        if (kind == "signup") {
            const QString email = newEmail();
            requestJson("POST", "/auth/v1/signup",
                        QJsonObject{{"email", email}, {"password", "secreto1"}});
            return {email, lastCode(email)};
        }
        const User u = signUpConfirmed();
        requestJson("POST", "/auth/v1/recover", QJsonObject{{"email", u.email}});
        return {u.email, lastCode(u.email)};
    }

private Q_SLOTS:
    void settingsNameTheProviders() {
        const Answer a = request("GET", "/auth/v1/settings");
        QCOMPARE(a.status, 200);
        const QJsonObject external = a.object().value("external").toObject();
        QCOMPARE(external.value("email").toBool(), true);
        QCOMPARE(external.value("apple").toBool(), true);
        QCOMPARE(external.value("google").toBool(), true);
        QCOMPARE(external.value("github").toBool(), false);
        // Without the key nothing is answered.
        const Answer sinClave = request("GET", "/auth/v1/settings", {}, {}, {{"apikey", "otra"}});
        QCOMPARE(sinClave.status, 401);
    }

    void signUpNeedsTheEmailedCode() {
        const QString email = newEmail();
        const Answer s = requestJson("POST", "/auth/v1/signup",
                                     QJsonObject{{"email", email.toUpper()},
                                                 {"password", "secreto1"},
                                                 {"data", QJsonObject{{"nombre", "Ana"}}}});
        QCOMPARE(s.status, 200);
        const QJsonObject user = s.object();
        QVERIFY(!user.contains("access_token"));
        QCOMPARE(user.value("email").toString(), email.toLower());
        QCOMPARE(user.value("identities").toArray().size(), 1);
        QCOMPARE(user.value("user_metadata").toObject().value("nombre").toString(), "Ana");

        const Answer early = signIn(email, "secreto1");
        QCOMPARE(early.status, 400);
        QCOMPARE(errorCode(early), "email_not_confirmed");
        QCOMPARE(early.object().value("msg").toString(), "Email not confirmed");

        const QString code = lastCode(email);
        QCOMPARE(code.size(), 6);
        const QString wrong = code == "000000" ? "111111" : "000000";
        const Answer bad =
            requestJson("POST", "/auth/v1/verify",
                        QJsonObject{{"type", "signup"}, {"email", email}, {"token", wrong}});
        QCOMPARE(bad.status, 403);
        QCOMPARE(errorCode(bad), "otp_expired");

        const Answer ok =
            requestJson("POST", "/auth/v1/verify",
                        QJsonObject{{"type", "signup"}, {"email", email}, {"token", code}});
        QCOMPARE(ok.status, 200);
        const QJsonObject claims = claimsOf(ok.object().value("access_token").toString());
        QCOMPARE(claims.value("sub").toString(), user.value("id").toString());
        QCOMPARE(claims.value("role").toString(), "authenticated");
        QVERIFY(claims.value("exp").toDouble() > nowSeconds());
        QCOMPARE(ok.object().value("token_type").toString(), "bearer");
        QVERIFY(!ok.object().value("user").toObject().value("email_confirmed_at").isNull());

        // A code works once.
        const Answer again =
            requestJson("POST", "/auth/v1/verify",
                        QJsonObject{{"type", "signup"}, {"email", email}, {"token", code}});
        QCOMPARE(again.status, 403);

        QCOMPARE(signIn(email, "secreto1").status, 200);
        const Answer wrongPassword = signIn(email, "otra-clave");
        QCOMPARE(wrongPassword.status, 400);
        QCOMPARE(errorCode(wrongPassword), "invalid_credentials");
        QCOMPARE(wrongPassword.object().value("msg").toString(), "Invalid login credentials");
    }

    void signUpRefusals_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("short password") << newEmail() << "12345" << 422 << "weak_password";
        QTest::newRow("no password") << newEmail() << "" << 422 << "validation_failed";
        QTest::newRow("bad address") << "sin-arroba"
                                     << "secreto1" << 400 << "validation_failed";
    }
    void signUpRefusals() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Answer a = requestJson("POST", "/auth/v1/signup",
                                     QJsonObject{{"email", email}, {"password", password}});
        QCOMPARE(a.status, status);
        QCOMPARE(errorCode(a), code);
        QVERIFY(lastCode(email).isEmpty());
    }

    void signUpOfAConfirmedAddressRevealsNothing() {
        const User u = signUpConfirmed();
        const Answer a = requestJson("POST", "/auth/v1/signup",
                                     QJsonObject{{"email", u.email}, {"password", "otra-clave-1"}});
        QCOMPARE(a.status, 200);
        QVERIFY(!a.object().contains("access_token"));
        QCOMPARE(a.object().value("identities").toArray().size(), 0);
        QVERIFY(a.object().value("id").toString() != u.id);
        // The old password still signs in; nothing was changed or mailed.
        QCOMPARE(signIn(u.email, u.password).status, 200);
    }

    // An address a church added, with no account yet. A stranger signs up with it first, then
    // its owner, who types the code from her mailbox while the stranger keeps signing in every
    // 15 ms. From the code's acceptance until her app sets her password (here: once three of
    // the stranger's sign-ins sent after it were refused), the stranger's password opens
    // nothing; the account bears the name of her own sign-up, and her password opens it.
    void aStrangersEarlierSignUpOpensNoSession() {
        constexpr int kTries = 50;
        constexpr int kAtOnce = 8;
        constexpr int kRefusedAfter = 3;
        constexpr int kStrangerInFlight = 4;
        const QString strangers = QStringLiteral("clave-ajena-1");
        const QString hers = QStringLiteral("clave-suya-1");
        struct Try {
            QString email;
            QString name;
            QString code;
            QTimer stranger;
            int inFlight = 0;
            bool accepted = false;
            bool ended = false;
            QString token;
            int answeredAfter = 0;
            int refusedAfter = 0;
            QStringList strangerSessions;
            int verifyStatus = 0;
            QString nameOnAcceptance;
            int passwordStatus = 0;
            int herSignIn = 0;
            int strangerAtLast = 0;
            QNetworkAccessManager net;
        };
        std::vector<std::unique_ptr<Try>> tries;
        for (int i = 0; i < kTries; ++i) {
            tries.push_back(std::make_unique<Try>());
            tries.back()->email = newEmail();
            tries.back()->name = QStringLiteral("Persona %1").arg(i);
        }
        // Sign-ups sent together, each try's on its own manager; their statuses.
        const auto signUps = [&](const QString& password, bool own) {
            std::vector<std::unique_ptr<QNetworkReply>> replies;
            for (const auto& t : tries)
                replies.emplace_back(
                    send(t->net, "POST", "/auth/v1/signup", {},
                         QJsonObject{{"email", t->email},
                                     {"password", password},
                                     {"data", QJsonObject{{"nombre", own ? t->name : "Otra"}}}}));
            for (const auto& r : replies)
                if (!QTest::qWaitFor([&] { return r->isFinished(); }, 60000)) return false;
            return std::all_of(replies.begin(), replies.end(),
                               [](const auto& r) { return statusOf(*r) == 200; });
        };
        QVERIFY(signUps(strangers, false));
        // The backend sends one code per address and interval: hers comes after it.
        QStringList addresses;
        for (const auto& t : tries)
            addresses << "'" + t->email + "'";
        QVERIFY(base.admin(QStringLiteral("update auth.one_time_codes set created_at = created_at "
                                          "- interval '1 minute' where user_id in (select id "
                                          "from auth.users where email in (%1))")
                               .arg(addresses.join(',')))
                    .ok);
        QVERIFY(signUps(hers, true));
        for (const auto& t : tries)
            t->code = lastCode(t->email);

        const auto signInBy = [](Try& t, const QString& password, auto then) {
            QNetworkReply* r = sendSignIn(t.net, t.email, password);
            connect(r, &QNetworkReply::finished, r, [r, then] {
                r->deleteLater();
                then(statusOf(*r), QJsonDocument::fromJson(r->readAll()).object());
            });
        };
        const auto finish = [&](Try& t) {
            signInBy(t, hers, [&t, &signInBy, &strangers](int status, const QJsonObject&) {
                t.herSignIn = status;
                signInBy(t, strangers, [&t](int last, const QJsonObject&) {
                    t.strangerAtLast = last;
                    t.ended = true;
                });
            });
        };
        // Her app's request, as soon as the stranger had its chances.
        const auto setPassword = [&](Try& t) {
            t.stranger.stop();
            QNetworkReply* r =
                send(t.net, "PUT", "/auth/v1/user", t.token,
                     QJsonObject{{"password", hers}, {"data", QJsonObject{{"nombre", t.name}}}});
            connect(r, &QNetworkReply::finished, r, [&, r] {
                r->deleteLater();
                t.passwordStatus = statusOf(*r);
                finish(t);
            });
        };
        const auto start = [&](Try& t) {
            t.stranger.setInterval(15);
            connect(&t.stranger, &QTimer::timeout, &t.stranger, [&] {
                if (t.inFlight >= kStrangerInFlight) return;
                ++t.inFlight;
                const bool after = t.accepted;
                signInBy(t, strangers, [&, after](int status, const QJsonObject& answer) {
                    --t.inFlight;
                    if (status == 200)
                        t.strangerSessions << answer.value("access_token").toString();
                    if (!after) return;
                    ++t.answeredAfter;
                    if (status == 400 &&
                        answer.value("error_code").toString() == "invalid_credentials")
                        ++t.refusedAfter;
                    if (t.answeredAfter == kRefusedAfter) setPassword(t);
                });
            });
            t.stranger.start();
            QNetworkReply* r =
                send(t.net, "POST", "/auth/v1/verify", {},
                     QJsonObject{{"type", "signup"}, {"email", t.email}, {"token", t.code}});
            connect(r, &QNetworkReply::finished, r, [&, r] {
                r->deleteLater();
                const QJsonObject session = QJsonDocument::fromJson(r->readAll()).object();
                t.verifyStatus = statusOf(*r);
                t.nameOnAcceptance = session.value("user")
                                         .toObject()
                                         .value("user_metadata")
                                         .toObject()
                                         .value("nombre")
                                         .toString();
                t.token = session.value("access_token").toString();
                t.accepted = true;
                if (t.verifyStatus != 200) {
                    t.stranger.stop();
                    t.ended = true;
                }
            });
        };
        // Should a check stop the test early, no answer still on its way reaches a try or a
        // step that is gone.
        const auto forget = qScopeGuard([&] {
            for (const auto& t : tries)
                for (QNetworkReply* r : t->net.findChildren<QNetworkReply*>())
                    r->disconnect();
            tries.clear();
        });
        // A few tries at a time, each started as another ends.
        int started = 0;
        const auto underWay = [&] {
            return int(std::count_if(tries.begin(), tries.begin() + started,
                                     [](const auto& t) { return !t->ended; }));
        };
        for (;;) {
            while (started < kTries && underWay() < kAtOnce)
                start(*tries[started++]);
            const int before = underWay();
            if (before == 0) break;
            QVERIFY(QTest::qWaitFor([&] { return underWay() < before; }, 60000));
        }
        for (const auto& t : tries) {
            QVERIFY(QTest::qWaitFor([&] { return t->inFlight == 0; }, 60000));
            QCOMPARE(t->verifyStatus, 200);
            QCOMPARE(t->nameOnAcceptance, t->name);
            QVERIFY2(t->strangerSessions.isEmpty(),
                     qPrintable(QStringLiteral("%1 sessions for the stranger")
                                    .arg(t->strangerSessions.size())));
            QVERIFY(t->refusedAfter >= kRefusedAfter);
            QCOMPARE(t->passwordStatus, 200);
            QCOMPARE(t->herSignIn, 200);
            QCOMPARE(t->strangerAtLast, 400);
        }
    }

    // Two sign-ups of one new address at once are each whole or nothing: the later one waits
    // for the earlier one's row (where it failed on the taken address) and is then a sign-up
    // again, too soon for another code. The account is the earlier one's alone.
    void twoSignUpsOfANewAddressAtOnce() {
        const QString email = newEmail();
        // A row of the address not yet committed keeps both waiting at their insert.
        const auto held = base.bloquearCon(
            QStringLiteral("insert into auth.users (email) values ('%1')").arg(email));
        QVERIFY(held);
        const QStringList passwords{"clave-de-ana-1", "clave-de-eva-1"};
        const QStringList names{"Ana", "Eva"};
        QNetworkAccessManager net;
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < 2; ++i)
            replies.emplace_back(send(net, "POST", "/auth/v1/signup", {},
                                      QJsonObject{{"email", email},
                                                  {"password", passwords[i]},
                                                  {"data", QJsonObject{{"nombre", names[i]}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(waitingOn("auth.users"), 2, 60000);
        QVERIFY(BaseLocal::deshacer(*held));
        QTRY_VERIFY_WITH_TIMEOUT(replies[0]->isFinished() && replies[1]->isFinished(), 60000);
        const QList<int> statuses{statusOf(*replies[0]), statusOf(*replies[1])};
        const qsizetype first = statuses.indexOf(200);
        QVERIFY2(first >= 0 && statuses[1 - first] == 429,
                 qPrintable(QStringLiteral("%1 %2").arg(statuses[0]).arg(statuses[1])));
        const Answer confirmed =
            verify(QJsonObject{{"type", "signup"}, {"email", email}, {"token", lastCode(email)}});
        QCOMPARE(confirmed.status, 200);
        QCOMPARE(confirmed.object()["user"].toObject()["user_metadata"].toObject()["nombre"],
                 QJsonValue(names[first]));
        QCOMPARE(signIn(email, passwords[first]).status, 200);
        QCOMPARE(errorCode(signIn(email, passwords[1 - first])), "invalid_credentials");
    }

    // A code typed while a sign-up again of its address is under way: one goes after the
    // other, as both hold the account before its codes (holding the code first deadlocked
    // them). Here the sign-up goes first: its new code ends hers, and the new one confirms the
    // account with no password, a second code having gone out before anybody confirmed it.
    void aCodeMeetingASignUpAgain() {
        const QString email = newEmail();
        QCOMPARE(requestJson("POST", "/auth/v1/signup",
                             QJsonObject{{"email", email}, {"password", "clave-suya-1"}})
                     .status,
                 200);
        const QString hers = lastCode(email);
        // The backend sends one code per address and interval: the next may go at once.
        QVERIFY(base.admin(QStringLiteral("update auth.one_time_codes set created_at = "
                                          "created_at - interval '1 minute' where user_id = "
                                          "(select id from auth.users where email = '%1')")
                               .arg(email))
                    .ok);
        const auto held = base.bloquearCon(
            QStringLiteral("select 1 from auth.users where email = '%1' for update").arg(email));
        QVERIFY(held);
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> again(
            send(net, "POST", "/auth/v1/signup", {},
                 QJsonObject{{"email", email}, {"password", "clave-ajena-1"}}));
        QTRY_COMPARE_WITH_TIMEOUT(waitingOn("auth.users"), 1, 60000);
        std::unique_ptr<QNetworkReply> code(
            send(net, "POST", "/auth/v1/verify", {},
                 QJsonObject{{"type", "signup"}, {"email", email}, {"token", hers}}));
        QTRY_COMPARE_WITH_TIMEOUT(waitingOn("auth.users"), 2, 60000);
        QVERIFY(BaseLocal::soltar(*held));
        QTRY_VERIFY_WITH_TIMEOUT(again->isFinished() && code->isFinished(), 60000);
        QCOMPARE(statusOf(*again), 200);
        QCOMPARE(statusOf(*code), 403);
        QCOMPARE(
            verify(QJsonObject{{"type", "signup"}, {"email", email}, {"token", lastCode(email)}})
                .status,
            200);
        for (const char* password : {"clave-suya-1", "clave-ajena-1"})
            QCOMPARE(errorCode(signIn(email, password)), "invalid_credentials");
    }

    void errorShapeFollowsTheApiVersion() {
        const Answer nuevo =
            signIn(newEmail(), "x-123456", {{"X-Supabase-Api-Version", "2024-01-01"}});
        QCOMPARE(nuevo.status, 400);
        QCOMPARE(nuevo.object().value("code").toString(), "invalid_credentials");
        QCOMPARE(nuevo.object().value("message").toString(), "Invalid login credentials");
        QCOMPARE(nuevo.header("x-supabase-api-version"), "2024-01-01");
        const Answer viejo = signIn(newEmail(), "x-123456");
        QCOMPARE(viejo.object().value("code").toInt(), 400);
        QCOMPARE(viejo.object().value("error_code").toString(), "invalid_credentials");
        QCOMPARE(viejo.header("x-sb-error-code"), "invalid_credentials");
    }

    void refreshTokensAreSingleUse() {
        const User u = signUpConfirmed();
        auto refresh = [](const QString& token) {
            return requestJson("POST", "/auth/v1/token?grant_type=refresh_token",
                               QJsonObject{{"refresh_token", token}});
        };
        const Answer first = refresh(u.refreshToken);
        QCOMPARE(first.status, 200);
        const QString next = first.object().value("refresh_token").toString();
        QVERIFY(!next.isEmpty() && next != u.refreshToken);
        QCOMPARE(claimsOf(first.object().value("access_token").toString()).value("sub").toString(),
                 u.id);

        // A duplicate right after (two windows, or an answer lost on the way) gets the
        // session's current token, even after it rotated once more; the session lives on.
        const Answer twin = refresh(u.refreshToken);
        QCOMPARE(twin.status, 200);
        QCOMPARE(twin.object().value("refresh_token").toString(), next);
        const QJsonObject claims = claimsOf(twin.object().value("access_token").toString());
        QCOMPARE(claims.value("sub").toString(), u.id);
        QCOMPARE(claims.value("session_id"),
                 claimsOf(first.object().value("access_token").toString()).value("session_id"));
        const Answer second = refresh(next);
        QCOMPARE(second.status, 200);
        const QString third = second.object().value("refresh_token").toString();
        QVERIFY(third != next && third != u.refreshToken);
        QCOMPARE(refresh(u.refreshToken).object().value("refresh_token").toString(), third);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 200);

        // Past the interval, reuse of a spent token ends the whole session, the current token
        // included.
        QVERIFY(base.admin(QString("update auth.refresh_tokens set revoked_at = revoked_at - "
                                   "interval '11 seconds' where session_id = '%1';")
                               .arg(claims.value("session_id").toString()))
                    .ok);
        const Answer reuse = refresh(next);
        QCOMPARE(reuse.status, 400);
        QCOMPARE(errorCode(reuse), "refresh_token_already_used");
        const Answer after = refresh(third);
        QCOMPARE(after.status, 400);
        QCOMPARE(errorCode(after), "refresh_token_not_found");
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 403);
    }

    void userAndPasswordChange() {
        const User u = signUpConfirmed();
        const Answer me = request("GET", "/auth/v1/user", {}, u.accessToken);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.object().value("id").toString(), u.id);
        QCOMPARE(me.object()
                     .value("identities")
                     .toArray()
                     .first()
                     .toObject()
                     .value("provider")
                     .toString(),
                 "email");
        QCOMPARE(request("GET", "/auth/v1/user").status, 401);
        QCOMPARE(request("GET", "/auth/v1/user", {}, "x.y.z").status, 403);

        const Answer same = requestJson("PUT", "/auth/v1/user",
                                        QJsonObject{{"password", u.password}}, u.accessToken);
        QCOMPARE(same.status, 422);
        QCOMPARE(same.object().value("msg").toString(),
                 "New password should be different from the old password.");
        const Answer shortOne =
            requestJson("PUT", "/auth/v1/user", QJsonObject{{"password", "abc"}}, u.accessToken);
        QCOMPARE(shortOne.status, 422);
        QCOMPARE(shortOne.object().value("msg").toString(),
                 "Password should be at least 6 characters.");

        const Answer changed = requestJson(
            "PUT", "/auth/v1/user",
            QJsonObject{{"password", "nueva-clave-2"}, {"data", QJsonObject{{"color", "azul"}}}},
            u.accessToken);
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.object().value("user_metadata").toObject().value("nombre").toString(),
                 "Persona");
        QCOMPARE(changed.object().value("user_metadata").toObject().value("color").toString(),
                 "azul");
        QCOMPARE(signIn(u.email, u.password).status, 400);
        QCOMPARE(signIn(u.email, "nueva-clave-2").status, 200);
    }

    void signOutScopes() {
        const User u = signUpConfirmed();
        const QString second =
            signIn(u.email, u.password).object().value("access_token").toString();
        const QString third = signIn(u.email, u.password).object().value("access_token").toString();
        QCOMPARE(request("POST", "/auth/v1/logout?scope=local", {}, second).status, 204);
        QCOMPARE(request("GET", "/auth/v1/user", {}, second).status, 403);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 200);
        QCOMPARE(request("POST", "/auth/v1/logout?scope=global", {}, third).status, 204);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 403);
        QCOMPARE(requestJson("POST", "/auth/v1/token?grant_type=refresh_token",
                             QJsonObject{{"refresh_token", u.refreshToken}})
                     .status,
                 400);
    }

    // One session changes the password while another, opened with the earlier password,
    // changes it too or signs the others out, both at once: both wait on the account's row
    // (held here), then the one that gets it first ends the other's session, and the other
    // changes nothing.
    void racingChangesLeaveOneWinner_data() {
        QTest::addColumn<QByteArray>("secondPath");
        QTest::addColumn<QString>("secondPassword");
        QTest::newRow("two new passwords") << QByteArray("/auth/v1/user") << "clave-de-otra-2";
        QTest::newRow("a password and a sign-out of the others")
            << QByteArray("/auth/v1/logout?scope=others") << QString();
    }
    void racingChangesLeaveOneWinner() {
        QFETCH(QByteArray, secondPath);
        QFETCH(QString, secondPassword);
        const User u = signUpConfirmed();
        const QString other = signIn(u.email, u.password).object().value("access_token").toString();
        QVERIFY(!other.isEmpty());
        const auto held = base.bloquearCon(
            QStringLiteral("select 1 from auth.users where id = '%1' for update").arg(u.id));
        QVERIFY(held);
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> first(send(net, "PUT", "/auth/v1/user", u.accessToken,
                                                  QJsonObject{{"password", "clave-de-una-1"}}));
        std::unique_ptr<QNetworkReply> second(
            secondPassword.isEmpty() ? send(net, "POST", QString::fromLatin1(secondPath), other, {})
                                     : send(net, "PUT", QString::fromLatin1(secondPath), other,
                                            QJsonObject{{"password", secondPassword}}));
        // Both past their token's check and waiting on the account (the one behind waits on
        // the account's sessions, which the first holds before the row), or done without it.
        const auto ready = [&] {
            return waitingOn("auth.users%for update") + waitingOn("auth.session_lock") +
                       int(first->isFinished()) + int(second->isFinished()) >=
                   2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 30000);
        QVERIFY(BaseLocal::soltar(*held));
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 30000);
        const int a = statusOf(*first);
        const int b = statusOf(*second);
        const bool firstWon = a == 200;
        const bool secondWon = b == 200 || b == 204;
        QVERIFY2(firstWon != secondWon, qPrintable(QStringLiteral("%1 and %2").arg(a).arg(b)));
        QCOMPARE(firstWon ? b : a, 403);
        // The winner's session stands, the loser's does not, and the password is the winner's.
        const QString winner = firstWon ? u.accessToken : other;
        const QString loser = firstWon ? other : u.accessToken;
        QCOMPARE(request("GET", "/auth/v1/user", {}, winner).status, 200);
        QCOMPARE(request("GET", "/auth/v1/user", {}, loser).status, 403);
        const QString kept = firstWon                   ? QStringLiteral("clave-de-una-1")
                             : secondPassword.isEmpty() ? u.password
                                                        : secondPassword;
        QCOMPARE(signIn(u.email, kept).status, 200);
        for (const QString& lost : {u.password, QStringLiteral("clave-de-una-1"), secondPassword})
            if (!lost.isEmpty() && lost != kept) QCOMPARE(signIn(u.email, lost).status, 400);
    }

    // A sign-in with the earlier password that comes while a new password is being set (the
    // moment someone who signed up first polls sign-in as the owner confirms) keeps no session:
    // it is judged by the new password once the change is done.
    void aSignInOverlappingANewPasswordKeepsNoSession() {
        const User u = signUpConfirmed();
        const auto held = base.bloquearCon(
            QStringLiteral("select 1 from auth.users where id = '%1' for update").arg(u.id));
        QVERIFY(held);
        QNetworkAccessManager net;
        // The change waits on the account first, then the sign-in behind it.
        std::unique_ptr<QNetworkReply> change(send(net, "PUT", "/auth/v1/user", u.accessToken,
                                                   QJsonObject{{"password", "clave-nueva-3"}}));
        QTRY_VERIFY_WITH_TIMEOUT(waitingOn("auth.") >= 1, 30000);
        std::unique_ptr<QNetworkReply> signingIn(sendSignIn(net, u.email, u.password));
        QTRY_VERIFY_WITH_TIMEOUT(waitingOn("auth.") + int(signingIn->isFinished()) >= 2, 30000);
        QVERIFY(BaseLocal::soltar(*held));
        QTRY_VERIFY_WITH_TIMEOUT(change->isFinished() && signingIn->isFinished(), 30000);
        QCOMPARE(statusOf(*change), 200);
        const QString token =
            QJsonDocument::fromJson(signingIn->readAll()).object().value("access_token").toString();
        if (!token.isEmpty()) QCOMPARE(request("GET", "/auth/v1/user", {}, token).status, 403);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 200);
    }

    // Sign-ins of one account that meet on its row (lined up behind a hold of it, then let go
    // at once) all open a session of their own: each waits its turn, where shared holds let
    // them deadlock as each then wrote the row.
    void signInsOfOneAccountAtOnce() {
        const User u = signUpConfirmed();
        std::vector<std::unique_ptr<QNetworkAccessManager>> nets;
        for (int i = 0; i < 8; ++i)
            nets.push_back(std::make_unique<QNetworkAccessManager>());
        QSet<QString> sessions;
        for (int round = 0; round < 3; ++round) {
            const auto held = base.bloquearCon(
                QStringLiteral("select 1 from auth.users where id = '%1' for update").arg(u.id));
            QVERIFY(held);
            std::vector<std::unique_ptr<QNetworkReply>> replies;
            for (auto& net : nets)
                replies.emplace_back(sendSignIn(*net, u.email, u.password));
            const auto finished = [&] {
                return int(std::count_if(replies.begin(), replies.end(),
                                         [](const auto& r) { return r->isFinished(); }));
            };
            QTRY_VERIFY_WITH_TIMEOUT(waitingOn("auth.users") + finished() >= 8, 60000);
            QVERIFY(BaseLocal::soltar(*held));
            QTRY_COMPARE_WITH_TIMEOUT(finished(), 8, 60000);
            for (const auto& r : replies) {
                const QByteArray body = r->readAll();
                QVERIFY2(statusOf(*r) == 200, body.constData());
                sessions.insert(claimsOf(QJsonDocument::fromJson(body)["access_token"].toString())
                                    .value("session_id")
                                    .toString());
            }
        }
        QCOMPARE(sessions.size(), 24);
    }

    // A new password set while other clients keep signing in with the earlier one waits only
    // for the sign-ins ahead of it (a stream of shared holds kept it waiting for as long as
    // the stream went on); no sign-in fails, and none that the earlier password opened keeps
    // its session.
    void aNewPasswordAmidContinuingSignIns() {
        const User u = signUpConfirmed();
        QList<int> statuses;
        QStringList tokens;
        int inFlight = 0;
        bool going = true;
        std::function<void(QNetworkAccessManager*)> again = [&](QNetworkAccessManager* net) {
            QNetworkReply* r = sendSignIn(*net, u.email, u.password);
            ++inFlight;
            connect(r, &QNetworkReply::finished, r, [&, r, net] {
                --inFlight;
                statuses.append(statusOf(*r));
                const QString token =
                    QJsonDocument::fromJson(r->readAll())["access_token"].toString();
                if (!token.isEmpty()) tokens.append(token);
                r->deleteLater();
                if (going) again(net);
            });
        };
        // Destroyed first, with no sign-in sent again meanwhile.
        std::vector<std::unique_ptr<QNetworkAccessManager>> nets;
        const auto stop = qScopeGuard([&] { going = false; });
        for (int i = 0; i < 8; ++i) {
            nets.push_back(std::make_unique<QNetworkAccessManager>());
            again(nets.back().get());
        }
        QTRY_VERIFY_WITH_TIMEOUT(statuses.size() >= 16, 60000);
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> change(send(net, "PUT", "/auth/v1/user", u.accessToken,
                                                   QJsonObject{{"password", "clave-nueva-4"}}));
        QTRY_VERIFY_WITH_TIMEOUT(change->isFinished(), 60000);
        going = false;
        QTRY_COMPARE_WITH_TIMEOUT(inFlight, 0, 60000);
        QCOMPARE(statusOf(*change), 200);
        for (const int status : statuses)
            QVERIFY2(status == 200 || status == 400, qPrintable(QString::number(status)));
        for (const QString& token : tokens)
            QCOMPARE(request("GET", "/auth/v1/user", {}, token).status, 403);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 200);
        QCOMPARE(signIn(u.email, u.password).status, 400);
        QCOMPARE(signIn(u.email, "clave-nueva-4").status, 200);
    }

    // A refresh that meets the end of its session (the others signed out, or a new password)
    // finds no token once the session is gone; neither fails on a deadlock, as when the
    // refresh held its token first and then waited for the session being ended. Both are
    // lined up behind a hold of the session, the end first.
    void aRefreshMeetingTheEndOfItsSession_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::newRow("sign-out of the others")
            << QByteArray("POST") << "/auth/v1/logout?scope=others" << QString();
        QTest::newRow("new password") << QByteArray("PUT") << "/auth/v1/user"
                                      << "clave-nueva-5";
    }
    void aRefreshMeetingTheEndOfItsSession() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, password);
        const User u = signUpConfirmed();
        const QJsonObject other = signIn(u.email, u.password).object();
        const QString session =
            claimsOf(other.value("access_token").toString()).value("session_id").toString();
        QVERIFY(!session.isEmpty());
        const auto held = base.bloquearCon(
            QStringLiteral("select 1 from auth.sessions where id = '%1' for update").arg(session));
        QVERIFY(held);
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> end(
            send(net, method, path, u.accessToken,
                 password.isEmpty() ? QJsonObject() : QJsonObject{{"password", password}}));
        QVERIFY2(QTest::qWaitFor([&] { return waitingOn("auth.") + int(end->isFinished()) >= 1; },
                                 60000),
                 activity().constData());
        std::unique_ptr<QNetworkReply> refresh(
            send(net, "POST", "/auth/v1/token?grant_type=refresh_token", {},
                 QJsonObject{{"refresh_token", other.value("refresh_token")}}));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return waitingOn("auth.") + int(end->isFinished()) +
                                    int(refresh->isFinished()) >=
                                2;
                     },
                     60000),
                 activity().constData());
        QVERIFY(BaseLocal::soltar(*held));
        QTRY_VERIFY_WITH_TIMEOUT(end->isFinished() && refresh->isFinished(), 30000);
        QCOMPARE(statusOf(*end), password.isEmpty() ? 204 : 200);
        const QByteArray refused = refresh->readAll();
        QVERIFY2(statusOf(*refresh) == 400, refused.constData());
        QCOMPARE(QJsonDocument::fromJson(refused)["error_code"].toString(),
                 "refresh_token_not_found");
        QCOMPARE(request("GET", "/auth/v1/user", {}, other.value("access_token").toString()).status,
                 403);
        QCOMPARE(request("GET", "/auth/v1/user", {}, u.accessToken).status, 200);
    }

    void passwordRecoveryByCode() {
        const User u = signUpConfirmed();
        QThread::sleep(Backend::get().all.value("VELKARO_AUTH_EMAIL_INTERVAL", "0").toInt());
        const Answer r = requestJson("POST", "/auth/v1/recover", QJsonObject{{"email", u.email}});
        QCOMPARE(r.status, 200);
        const QString code = lastCode(u.email);
        QCOMPARE(code.size(), 6);
        // The sign-up type does not open a recovery code.
        QCOMPARE(requestJson("POST", "/auth/v1/verify",
                             QJsonObject{{"type", "signup"}, {"email", u.email}, {"token", code}})
                     .status,
                 403);
        const Answer v =
            requestJson("POST", "/auth/v1/verify",
                        QJsonObject{{"type", "recovery"}, {"email", u.email}, {"token", code}});
        QCOMPARE(v.status, 200);
        QCOMPARE(v.object().value("user").toObject().value("id").toString(), u.id);
        // An unknown address gets the same answer and no mail.
        const QString nobody = newEmail();
        QCOMPARE(requestJson("POST", "/auth/v1/recover", QJsonObject{{"email", nobody}}).status,
                 200);
        QVERIFY(lastCode(nobody).isEmpty());
    }

    void resendWaitsForTheInterval() {
        const int interval = Backend::get().all.value("VELKARO_AUTH_EMAIL_INTERVAL", "60").toInt();
        QVERIFY2(interval > 0 && interval <= 5, "the fixture keeps the mail interval short");
        // The early resend only proves the refusal when it reached the server within the
        // interval; on a loaded machine a round may be too slow, so a fresh address tries again.
        QString email;
        QString first;
        bool observado = false;
        for (int intento = 0; intento < 5 && !observado; ++intento) {
            QElapsedTimer reloj;
            reloj.start();
            email = newEmail();
            QCOMPARE(requestJson("POST", "/auth/v1/signup",
                                 QJsonObject{{"email", email}, {"password", "secreto1"}})
                         .status,
                     200);
            first = lastCode(email);
            const Answer soon = requestJson("POST", "/auth/v1/resend",
                                            QJsonObject{{"type", "signup"}, {"email", email}});
            if (reloj.elapsed() >= interval * 1000) continue;
            QCOMPARE(soon.status, 429);
            QVERIFY(soon.object().value("msg").toString().startsWith("For security purposes"));
            observado = true;
        }
        if (!observado) QSKIP("every round took longer than the mail interval");
        QThread::msleep(interval * 1000 + 200);
        QCOMPARE(requestJson("POST", "/auth/v1/resend",
                             QJsonObject{{"type", "signup"}, {"email", email}})
                     .status,
                 200);
        const QString second = lastCode(email);
        // The first code died with the resend.
        QCOMPARE(requestJson("POST", "/auth/v1/verify",
                             QJsonObject{{"type", "signup"}, {"email", email}, {"token", first}})
                     .status,
                 first == second ? 200 : 403);
    }

    void guessingKillsTheCode() {
        const QString email = newEmail();
        QCOMPARE(requestJson("POST", "/auth/v1/signup",
                             QJsonObject{{"email", email}, {"password", "secreto1"}})
                     .status,
                 200);
        const QString code = lastCode(email);
        const int attempts = Backend::get().all.value("VELKARO_AUTH_OTP_ATTEMPTS", "5").toInt();
        for (int i = 0; i < attempts; ++i) {
            const QString guess =
                QString::number((code.toInt() + 1 + i) % 1000000).rightJustified(6, '0');
            QCOMPARE(
                requestJson("POST", "/auth/v1/verify",
                            QJsonObject{{"type", "signup"}, {"email", email}, {"token", guess}})
                    .status,
                403);
        }
        QCOMPARE(requestJson("POST", "/auth/v1/verify",
                             QJsonObject{{"type", "signup"}, {"email", email}, {"token", code}})
                     .status,
                 403);
    }

    void aCodeOpensOnlyItsOwnType() {
        const auto [email, code] = liveCode("recovery");
        QCOMPARE(code.size(), 6);
        for (const char* type : {"email", "signup"}) {
            const Answer a = verify(QJsonObject{{"type", type}, {"email", email}, {"token", code}});
            QCOMPARE(a.status, 403);
            QCOMPARE(errorCode(a), "otp_expired");
        }
        QCOMPARE(
            verify(QJsonObject{{"type", "signup"}, {"token_hash", tokenHash(email, code)}}).status,
            403);
        // Three misses leave the code alive for its own type.
        QCOMPARE(
            verify(QJsonObject{{"type", "recovery"}, {"email", email}, {"token", code}}).status,
            200);
    }

    // Whichever path and type a wrong guess takes, it counts against the address's codes.
    void everyMissCountsAgainstTheAddress_data() {
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("missType");
        QTest::addColumn<bool>("byHash");
        QTest::newRow("sign-up misses, recovery code") << "recovery"
                                                       << "signup" << false;
        QTest::newRow("e-mail type misses, recovery code") << "recovery"
                                                           << "email" << false;
        QTest::newRow("recovery misses, sign-up code") << "signup"
                                                       << "recovery" << false;
        QTest::newRow("the code's hash for another type") << "signup"
                                                          << "recovery" << true;
        QTest::newRow("recovery hash for the e-mail type") << "recovery"
                                                           << "email" << true;
    }
    void everyMissCountsAgainstTheAddress() {
        QFETCH(QString, live);
        QFETCH(QString, missType);
        QFETCH(bool, byHash);
        const auto [email, code] = liveCode(live);
        QCOMPARE(code.size(), 6);
        const int attempts = Backend::get().all.value("VELKARO_AUTH_OTP_ATTEMPTS", "5").toInt();
        for (int i = 0; i < attempts; ++i) {
            const QJsonObject miss =
                byHash ? QJsonObject{{"type", missType}, {"token_hash", tokenHash(email, code)}}
                       : QJsonObject{
                             {"type", missType}, {"email", email}, {"token", otherCode(code, i)}};
            QCOMPARE(verify(miss).status, 403);
        }
        QCOMPARE(verify(QJsonObject{{"type", live}, {"email", email}, {"token", code}}).status,
                 403);
    }

    // Per client and per address, as the hosted service limits verifications; a server of the
    // test's own keeps the limits low.
    void verificationIsRateLimited() {
        const ServidorPropio propio(
            {{"VELKARO_AUTH_VERIFY_RATE", "3"}, {"VELKARO_AUTH_HASH_MISS_RATE", "6"}});
        QVERIFY(!propio.url().isEmpty());
        auto from = [&](int client, const QJsonObject& body) {
            return requestFrom(QHostAddress(QStringLiteral("127.0.0.%1").arg(client)), "POST",
                               "/auth/v1/verify",
                               QJsonDocument(body).toJson(QJsonDocument::Compact),
                               {{"Content-Type", "application/json"}}, propio.url());
        };
        auto limited = [](const Answer& a) {
            return a.status == 429 && a.object().value("error_code") == "over_request_rate_limit";
        };
        const auto [email, code] = liveCode("signup");
        const QJsonObject wrong{{"type", "signup"}, {"email", email}, {"token", otherCode(code)}};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(from(2, wrong).status, 403);
        const Answer fourth = from(2, wrong);
        QVERIFY2(limited(fourth), fourth.body);
        // Another client meets the spent address, even with the right code...
        const Answer right =
            from(3, QJsonObject{{"type", "signup"}, {"email", email}, {"token", code}});
        QVERIFY2(limited(right), right.body);
        // ...and still verifies for other addresses.
        const QJsonObject stranger{{"type", "signup"}, {"email", newEmail()}, {"token", "123456"}};
        QCOMPARE(from(3, stranger).status, 403);
        // Hashes that match no code name no address. One client spends only its own budget on
        // them: another's link still confirms.
        const auto miss = [&](int client) {
            return from(client, QJsonObject{{"type", "signup"},
                                            {"token_hash", tokenHash(newEmail(), "123456")}});
        };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(miss(4).status, 403);
        QVERIFY(limited(miss(4)));
        const auto [linked, linkCode] = liveCode("signup");
        const Answer link =
            from(5, QJsonObject{{"type", "signup"}, {"token_hash", tokenHash(linked, linkCode)}});
        QVERIFY2(link.status == 200, link.body);
        // Misses from many clients together meet the server's bound (six here): past it a miss
        // is refused, and a client that missed twice lately is not looked up again...
        for (int client : {5, 5, 6})
            QCOMPARE(miss(client).status, 403);
        for (int i = 0; i < 2; ++i) {
            const Answer pastTheBound = miss(7);
            QVERIFY2(limited(pastTheBound), pastTheBound.body);
        }
        const auto [late, lateCode] = liveCode("signup");
        const QJsonObject lateLink{{"type", "signup"}, {"token_hash", tokenHash(late, lateCode)}};
        const Answer afterItsMisses = from(7, lateLink);
        QVERIFY2(limited(afterItsMisses), afterItsMisses.body);
        // ...but the others' misses never refuse a right link from a client of its own.
        const Answer fresh = from(8, lateLink);
        QVERIFY2(fresh.status == 200, fresh.body);
        QCOMPARE(from(8, stranger).status, 403);
        // A client's own budget: the same client's fourth verification, each to a new address.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(
                from(9, QJsonObject{{"type", "signup"}, {"email", newEmail()}, {"token", "123456"}})
                    .status,
                403);
        QVERIFY(limited(from(9, stranger)));
        // The right code still opens once the address is not spent (the main server's budget).
        QCOMPARE(verify(QJsonObject{{"type", "signup"}, {"email", email}, {"token", code}}).status,
                 200);
    }

    // Once the misses of all are spent, link lookups stay bounded in all however many client
    // addresses guess (each lookup is a guess at a code): addresses of one IPv6 /64 are one
    // client, and every other client's lookups spend a second shared bucket.
    void hashLookupsAreBoundedInAll_data() {
        QTest::addColumn<QString>("pattern"); // %1: the client's number
        QTest::addColumn<int>("lookups");
        QTest::newRow("IPv4 addresses") << "10.%1.0.1" << 6;
        QTest::newRow("IPv6 addresses of one /64") << "2001:db8:0:1::%1" << 2;
        QTest::newRow("IPv6 /64s") << "2001:db8:%1::1" << 6;
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:10.0.%1.1" << 6;
    }
    void hashLookupsAreBoundedInAll() {
        QFETCH(QString, pattern);
        QFETCH(int, lookups);
        RateLimiter limits;
        HashLookups hashes(limits, 6);
        const ClientAddress first(QHostAddress(QStringLiteral("192.0.2.1")));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(hashes.admit(first));
            QVERIFY(hashes.missed(first));
        }
        int looked = 0;
        for (int i = 1; i <= 250; ++i) {
            const QHostAddress address(pattern.arg(i));
            QVERIFY2(!address.isNull(), qPrintable(pattern.arg(i)));
            if (!hashes.admit(ClientAddress(address))) continue;
            ++looked;
            QVERIFY(!hashes.missed(ClientAddress(address)));
        }
        QCOMPARE(looked, lookups);
    }

    // Through the server: once others' misses spent the shared bucket, an honest user's stale
    // link is followed by their right one, accepted; and of right links from many new client
    // addresses only the second bucket's worth are looked up.
    void hashGuessesFromManyAddresses() {
        const ServidorPropio propio(
            {{"VELKARO_AUTH_VERIFY_RATE", "10"}, {"VELKARO_AUTH_HASH_MISS_RATE", "6"}});
        QVERIFY(!propio.url().isEmpty());
        auto from = [&](int client, const QString& email, const QString& code) {
            const QJsonObject body{{"type", "signup"}, {"token_hash", tokenHash(email, code)}};
            return requestFrom(QHostAddress(QStringLiteral("127.0.1.%1").arg(client)), "POST",
                               "/auth/v1/verify",
                               QJsonDocument(body).toJson(QJsonDocument::Compact),
                               {{"Content-Type", "application/json"}}, propio.url());
        };
        for (int i = 0; i < 6; ++i)
            QCOMPARE(from(1, newEmail(), "123456").status, 403);
        QCOMPARE(from(1, newEmail(), "123456").status, 429);
        const auto [email, code] = liveCode("signup");
        QCOMPARE(from(2, email, otherCode(code)).status, 429);
        const Answer right = from(2, email, code);
        QVERIFY2(right.status == 200, right.body);
        QList<std::pair<QString, QString>> links;
        for (int i = 0; i < 20; ++i)
            links.append(liveCode("signup"));
        int accepted = 0;
        for (int i = 0; i < links.size(); ++i)
            accepted += from(10 + i, links[i].first, links[i].second).status == 200;
        QVERIFY2(accepted <= 6, qPrintable(QString::number(accepted)));
    }

    // Password sign-ins and sign-ups of one client spend one bucket, the hosted service's 30 per
    // 5 minutes unless set: past it both are refused, while the owner signs in from another
    // address and the spent client still refreshes.
    void signInsAreRateLimitedPerClient_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("rate");
        QTest::newRow("the server's own default") << QString() << 30;
        QTest::newRow("a setting of its own") << "5" << 5;
    }
    void signInsAreRateLimitedPerClient() {
        QFETCH(QString, setting);
        QFETCH(int, rate);
        const ServidorPropio propio({{"VELKARO_AUTH_SIGNIN_RATE", setting}});
        QVERIFY(!propio.url().isEmpty());
        const User owner = signUpConfirmed();
        const auto from = [&](int client, const QString& path, const QJsonObject& body) {
            return requestFrom(QHostAddress(QStringLiteral("127.0.2.%1").arg(client)), "POST", path,
                               QJsonDocument(body).toJson(QJsonDocument::Compact),
                               {{"Content-Type", "application/json"}}, propio.url());
        };
        const auto signInFrom = [&](int client, const QString& password) {
            return from(client, "/auth/v1/token?grant_type=password",
                        {{"email", owner.email}, {"password", password}});
        };
        const auto signUpFrom = [&](int client) {
            return from(client, "/auth/v1/signup",
                        {{"email", newEmail()}, {"password", "secreto1"}});
        };
        const auto limited = [](const Answer& a) {
            return a.status == 429 && a.object().value("error_code") == "over_request_rate_limit";
        };
        // A guesser's sign-ups and wrong passwords spend its client's bucket...
        for (int i = 0; i < 2; ++i)
            QCOMPARE(signUpFrom(1).status, 200);
        for (int i = 2; i < rate; ++i)
            QCOMPARE(signInFrom(1, "otra-clave").status, 400);
        const Answer past = signInFrom(1, owner.password);
        QVERIFY2(limited(past), past.body);
        const Answer pastSignUp = signUpFrom(1);
        QVERIFY2(limited(pastSignUp), pastSignUp.body);
        // ...and never lock the owner out from another address.
        const Answer owners = signInFrom(2, owner.password);
        QVERIFY2(owners.status == 200, owners.body);
        // Refreshes are counted apart.
        const Answer refreshed =
            from(1, "/auth/v1/token?grant_type=refresh_token",
                 {{"refresh_token", owners.object().value("refresh_token").toString()}});
        QVERIFY2(refreshed.status == 200, refreshed.body);
    }

    // Client addresses take turns at the hashing threads, one hash each, and hold a bounded
    // share: past its address's share or the bound in all a hash is refused, except that a
    // newcomer below an even share takes the newest waiting place of the address holding most.
    void hashesTakeTurnsWithinTheirShares() {
        std::mutex mutex;
        QStringList order;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> busy = false;
        PasswordHashing hashing(Config::fromMap(Backend::get().all).dbAdminUrl, 1, 3, 5);
        const auto submit = [&](const QString& tag) {
            const ClientAddress client(
                QHostAddress(QStringLiteral("192.0.2.%1").arg(tag[0].unicode())));
            // An empty hash matches nothing, at once: the order is what is tested.
            return hashing.submit(client, PasswordWork::toCheck("x", "", {}),
                                  [&, tag](const PasswordWork& done) {
                                      if (tag == "A1") {
                                          busy = true;
                                          released.wait();
                                      }
                                      std::lock_guard lock(mutex);
                                      order.append(done.refused ? tag + " refused" : tag);
                                  });
        };
        const auto finished = [&] {
            std::lock_guard lock(mutex);
            return order;
        };
        // The one thread is kept busy while the others queue.
        QVERIFY(submit("A1"));
        QTRY_VERIFY_WITH_TIMEOUT(busy, 60000);
        for (const QString tag : {"A2", "A3", "A4", "B1", "B2"})
            QVERIFY2(submit(tag), qPrintable(tag));
        QVERIFY(!submit("A5")); // past its address's share
        QVERIFY(submit("C1"));  // all full, and C holds nothing: A's newest gives way
        QCOMPARE(finished(), QStringList{"A4 refused"});
        QVERIFY(!submit("B3")); // all full, and B holds its even share
        release.set_value();
        QTRY_COMPARE_WITH_TIMEOUT(finished().size(), 7, 60000);
        QCOMPARE(finished(), QStringList({"A4 refused", "A1", "A2", "B1", "C1", "A3", "B2"}));
    }

    // When the limiter makes room among many keys, each bucket is judged by its own size: a
    // large bucket partly spent is not forgotten (and so refilled) because a small one would
    // be full at its level.
    void aSweepKeepsEachBucketsOwnBound() {
        RateLimiter limits;
        const double period = 1e9; // nothing refills during the test
        for (int i = 0; i < 5; ++i)
            QVERIFY(limits.take("large", 10, period));
        for (qsizetype i = 1; i < RateLimiter::kMaxKeys; ++i)
            QVERIFY(limits.take(QString::number(i), 1, period));
        // Full: the sweep finds every small bucket spent, and must keep the large one.
        QVERIFY(!limits.take("new", 1, period));
        int left = 0;
        while (limits.take("large", 10, period) && left < 10)
            ++left;
        QCOMPARE(left, 5);
    }

    void passwordsLongerThanBcryptReads() {
        const QString email = newEmail();
        const QString longest(72, QLatin1Char('p'));
        auto signUp = [&](const QString& password) {
            return requestJson("POST", "/auth/v1/signup",
                               QJsonObject{{"email", email}, {"password", password}});
        };
        // 73 bytes, and 37 characters that are 74 bytes in UTF-8.
        for (const QString& password : {longest + "B", QString(37, QChar(0x00f1))}) {
            const Answer a = signUp(password);
            QCOMPARE(a.status, 422);
            QCOMPARE(errorCode(a), "validation_failed");
            QVERIFY2(a.object().value("msg").toString().contains("72 bytes"), a.body);
        }
        QVERIFY(lastCode(email).isEmpty());
        QCOMPARE(signUp(longest).status, 200);
        const Answer confirmed =
            verify(QJsonObject{{"type", "signup"}, {"email", email}, {"token", lastCode(email)}});
        QCOMPARE(confirmed.status, 200);
        // What lies past the 72 bytes bcrypt reads is not ignored.
        QCOMPARE(errorCode(signIn(email, longest + "A")), "invalid_credentials");
        QCOMPARE(signIn(email, longest).status, 200);
        const Answer update =
            requestJson("PUT", "/auth/v1/user", QJsonObject{{"password", longest + "A"}},
                        confirmed.object().value("access_token").toString());
        QCOMPARE(update.status, 422);
        QCOMPARE(errorCode(update), "validation_failed");
    }

    void bodiesThatAreNotJson_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        const QByteArray broken = "{\"email\": ";
        QTest::newRow("sign-up") << QByteArray("POST") << "/auth/v1/signup" << broken;
        QTest::newRow("sign-in") << QByteArray("POST") << "/auth/v1/token?grant_type=password"
                                 << broken;
        QTest::newRow("refresh") << QByteArray("POST") << "/auth/v1/token?grant_type=refresh_token"
                                 << QByteArray("[]");
        QTest::newRow("verify") << QByteArray("POST") << "/auth/v1/verify" << broken;
        QTest::newRow("recover") << QByteArray("POST") << "/auth/v1/recover" << QByteArray("\"x\"");
        QTest::newRow("resend") << QByteArray("POST") << "/auth/v1/resend" << broken;
        QTest::newRow("user") << QByteArray("PUT") << "/auth/v1/user" << broken;
        QTest::newRow("raw control character")
            << QByteArray("POST") << "/auth/v1/signup"
            << QByteArray("{\"email\":\"a\x01b@ejemplo.com\",\"password\":\"secreto1\"}");
    }
    void bodiesThatAreNotJson() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        static const User u = signUpConfirmed();
        const Answer a = request(method, path, body, method == "PUT" ? u.accessToken : QString(),
                                 {{"Content-Type", "application/json"}});
        QCOMPARE(a.status, 400);
        QCOMPARE(errorCode(a), "bad_json");
        QVERIFY2(a.object().value("msg").toString().startsWith("Could not parse request body as "
                                                               "JSON"),
                 a.body);
    }

    void appleIdentityToken_data() {
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<bool>("rightKey");
        QTest::addColumn<QString>("nonceSent");
        QTest::addColumn<QString>("nonceInToken");
        QTest::addColumn<int>("status");
        const QString n = QStringLiteral("nonce-crudo-123");
        const QString h = QString::fromLatin1(sha256Hex(n.toUtf8()));
        QTest::newRow("valid") << "https://appleid.apple.com" << true << n << h << 200;
        QTest::newRow("nonce mismatch")
            << "https://appleid.apple.com" << true << "otro" << h << 400;
        QTest::newRow("nonce missing") << "https://appleid.apple.com" << true << "" << h << 400;
        QTest::newRow("raw nonce in token") << "https://appleid.apple.com" << true << n << n << 400;
        QTest::newRow("foreign key") << "https://appleid.apple.com" << false << n << h << 400;
        QTest::newRow("foreign issuer") << "https://accounts.google.com" << true << n << h << 400;
    }
    void appleIdentityToken() {
        QFETCH(QString, issuer);
        QFETCH(bool, rightKey);
        QFETCH(QString, nonceSent);
        QFETCH(QString, nonceInToken);
        QFETCH(int, status);
        const QString email = newEmail("apple");
        const QString sub =
            QStringLiteral("001234.") + QString::number(nowSeconds()) + email.left(8);
        const QJsonObject claims{{"iss", issuer},
                                 {"aud", "com.velkaro.music"},
                                 {"sub", sub},
                                 {"email", email},
                                 {"nonce", nonceInToken},
                                 {"iat", nowSeconds()},
                                 {"exp", nowSeconds() + 600}};
        const QString token = signJwt(claims, rightKey ? Backend::get().appleKey
                                                       : QByteArray("clave-ajena-de-prueba"));
        QJsonObject body{{"provider", "apple"}, {"id_token", token}};
        if (!nonceSent.isEmpty()) body.insert("nonce", nonceSent);
        const Answer a = requestJson("POST", "/auth/v1/token?grant_type=id_token", body);
        QCOMPARE(a.status, status);
        if (status != 200) return;
        const QJsonObject user = a.object().value("user").toObject();
        QCOMPARE(user.value("email").toString(), email);
        QCOMPARE(user.value("identities").toArray().first().toObject().value("provider").toString(),
                 "apple");
        // The same Apple account signs in to the same user again.
        const Answer again = requestJson("POST", "/auth/v1/token?grant_type=id_token", body);
        QCOMPARE(again.object().value("user").toObject().value("id"), user.value("id"));
    }

    void webSignInWithPkce() {
        const QByteArray verifier = randomToken(48).toLatin1();
        const QString challenge = QString::fromLatin1(
            base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)));
        auto authorize = [&](const QString& provider, const QString& redirect) {
            return request("GET",
                           "/auth/v1/authorize?provider=" + provider +
                               "&redirect_to=" + QUrl::toPercentEncoding(redirect) +
                               "&code_challenge=" + challenge + "&code_challenge_method=s256",
                           {}, {}, {{"apikey", ""}});
        };
        QCOMPARE(authorize("github", "velkaromusic://auth").status, 400);
        QCOMPARE(authorize("google", "https://malicioso.example/robar").status, 400);

        const QString email = newEmail("google");
        auto codeFor = [&] {
            const Answer start = authorize("google", "velkaromusic://auth");
            if (start.status != 302) return QString();
            const QUrl page(QString::fromUtf8(start.header("location")));
            const Answer form =
                request("GET", page.path() + "?" + page.query() + "&correo=" + email, {}, {},
                        {{"apikey", ""}});
            const QUrl back(QString::fromUtf8(form.header("location")));
            if (form.status != 302 || back.scheme() != "velkaromusic") return QString();
            return QUrlQuery(back).queryItemValue("code");
        };
        // The stand-in page refuses an address carrying U+0000 (the database would cut it).
        const Answer started = authorize("google", "velkaromusic://auth");
        QCOMPARE(started.status, 302);
        const QUrl page(QString::fromUtf8(started.header("location")));
        const QByteArray form = "flujo=" + QUrlQuery(page).queryItemValue("flujo").toUtf8() +
                                "&correo=" + email.toUtf8() + "%00x";
        QCOMPARE(request("POST", page.path(), form, {},
                         {{"apikey", ""}, {"Content-Type", "application/x-www-form-urlencoded"}})
                     .status,
                 400);

        const QString spent = codeFor();
        QVERIFY(!spent.isEmpty());
        const Answer wrong =
            requestJson("POST", "/auth/v1/token?grant_type=pkce",
                        QJsonObject{{"auth_code", spent},
                                    {"code_verifier", "x" + QString::fromLatin1(verifier)}});
        QCOMPARE(wrong.status, 400);
        // The code was spent by the failed exchange.
        QCOMPARE(requestJson("POST", "/auth/v1/token?grant_type=pkce",
                             QJsonObject{{"auth_code", spent},
                                         {"code_verifier", QString::fromLatin1(verifier)}})
                     .status,
                 404);
        const QString code = codeFor();
        const Answer ok = requestJson(
            "POST", "/auth/v1/token?grant_type=pkce",
            QJsonObject{{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}});
        QCOMPARE(ok.status, 200);
        const QJsonObject user = ok.object().value("user").toObject();
        QCOMPARE(user.value("email").toString(), email);
        QCOMPARE(user.value("identities").toArray().first().toObject().value("provider").toString(),
                 "google");
    }
};

QTEST_GUILESS_MAIN(PruebaAuth)
#include "tst_auth.moc"
