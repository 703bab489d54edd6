#include "Backend.h"
#include "BaseLocal.h"
#include "SocketRealtime.h"
#include "backend/server/Jwt.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>
#include <functional>

// A session the authentication service ended (a new password, a sign-out of the others, a
// sign-out) opens nothing from that moment, though its access token is good for its hour: not
// the data interface, procedures, storage, functions or realtime.
class PruebaSesiones : public QObject {
    Q_OBJECT

    // One more session of the account, as another device gets one with an e-mailed code.
    static QString anotherSession(const User& u) {
        const Answer asked =
            requestJson("POST", "/auth/v1/recover", QJsonObject{{"email", u.email}});
        if (asked.status != 200) return {};
        return requestJson("POST", "/auth/v1/verify",
                           QJsonObject{{"type", "recovery"},
                                       {"email", u.email},
                                       {"token", lastCode(u.email)}})
            .object()
            .value("access_token")
            .toString();
    }

    // Ends the session `other` of the account the way named; the answer's status.
    static int end(const QString& way, const User& owner, const QString& other) {
        if (way == "contraseña")
            return requestJson("PUT", "/auth/v1/user", QJsonObject{{"password", "clave-nueva-2"}},
                               owner.accessToken)
                .status;
        if (way == "las demás")
            return request("POST", "/auth/v1/logout?scope=others", {}, owner.accessToken).status;
        return request("POST", "/auth/v1/logout?scope=local", {}, other).status;
    }

    static QJsonObject joinPayload(const QString& token) {
        return QJsonObject{
            {"config",
             QJsonObject{{"postgres_changes",
                          QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}}}},
            {"access_token", token}};
    }
    static QString join(Socket& s, const QString& topic, const QString& token) {
        s.push(topic, "phx_join", joinPayload(token), 1, 1);
        return s.next(topic, "phx_reply", 20000).payload.value("status").toString();
    }

    struct Church {
        User ana;
        QString id, photo;
    };
    // A church whose admin Ana keeps a photo in storage.
    static Church church() {
        Church c;
        c.ana = signUpConfirmed("Ana");
        c.id = createChurch(c.ana, "Iglesia de sesiones");
        c.photo = c.id + "/fotos/" + memberId(c.ana, c.id) + "-a1b2c3d4.jpg";
        request("POST", "/storage/v1/object/archivos/" + c.photo, "jpeg", c.ana.accessToken,
                {{"Content-Type", "image/jpeg"}});
        return c;
    }

    // Whether the door lets the token through: its answer gives what the door keeps.
    static bool opens(const QString& door, const Church& c, const QString& token,
                      const QString& name) {
        if (door == "tabla: leer") {
            const Answer a = request(
                "GET", "/rest/v1/miembros?select=nombre,correo&iglesia_id=eq." + c.id, {}, token);
            return a.status == 200 && !a.array().isEmpty();
        }
        if (door == "tabla: escribir") {
            const Answer a = requestJson("PATCH", "/rest/v1/perfiles?id=eq." + c.ana.id,
                                         QJsonObject{{"nombre", name}}, token,
                                         {{"Prefer", "return=representation"}});
            return a.status == 200 && !a.array().isEmpty();
        }
        if (door == "procedimiento") {
            const Answer a = requestJson("POST", "/rest/v1/rpc/enlace_invitacion",
                                         QJsonObject{{"ig", c.id}, {"renovar", false}}, token);
            return a.status == 200 && !a.object().value("codigo").toString().isEmpty();
        }
        if (door == "almacén: bajar") {
            const Answer a =
                request("GET", "/storage/v1/object/authenticated/archivos/" + c.photo, {}, token);
            return a.status == 200 && a.body == "jpeg";
        }
        if (door == "almacén: subir") {
            const QString path = c.id + "/fotos/" + memberId(c.ana, c.id) + "-" +
                                 QUuid::createUuid().toString(QUuid::Id128).left(8) + ".jpg";
            return request("POST", "/storage/v1/object/archivos/" + path, "jpeg", token,
                           {{"Content-Type", "image/jpeg"}})
                       .status == 200;
        }
        if (door == "función") {
            // Past the caller's check, an unknown action is refused for itself.
            const Answer a =
                requestJson("POST", "/functions/v1/canciones-ia",
                            QJsonObject{{"iglesia", c.id}, {"accion", "ninguna"}}, token);
            return a.status == 400 && a.object().value("error").toString() == "Acción desconocida.";
        }
        if (door == "realtime: unirse") {
            Socket s(false);
            return s.waitOpen() && join(s, "realtime:iglesia-" + c.id, token) == "ok";
        }
        return false;
    }

private Q_SLOTS:
    void anEndedSessionOpensNothing_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("door");
        for (const char* way : {"contraseña", "las demás", "cerrar sesión"})
            for (const char* door :
                 {"tabla: leer", "tabla: escribir", "procedimiento", "almacén: bajar",
                  "almacén: subir", "función", "realtime: unirse", "realtime: canal"})
                QTest::addRow("%s / %s", way, door)
                    << QString::fromUtf8(way) << QString::fromUtf8(door);
    }
    void anEndedSessionOpensNothing() {
        QFETCH(QString, way);
        QFETCH(QString, door);
        const Church c = church();
        QVERIFY(!c.id.isEmpty());
        const QString other = anotherSession(c.ana);
        QVERIFY(!other.isEmpty());
        const QString topic = "realtime:iglesia-" + c.id;
        Socket joined(false);
        if (door == "realtime: canal") {
            QVERIFY(joined.waitOpen());
            QCOMPARE(join(joined, topic, other), "ok");
            QCOMPARE(joined.next(topic, "system", 20000).payload.value("message").toString(),
                     "Subscribed to PostgreSQL");
        } else {
            // The door opens to the session while it lasts.
            QVERIFY(opens(door, c, other, "Ana en otro equipo"));
        }

        QVERIFY(end(way, c.ana, other) < 300);

        if (door == "realtime: canal") {
            // The joined channel is told, as of an expired token, and closed.
            const Socket::Frame told = joined.next(topic, "system", 20000);
            QCOMPARE(told.payload.value("status").toString(), "error");
            QCOMPARE(told.payload.value("message").toString(),
                     "Session from session_id claim in JWT does not exist");
            QVERIFY(!joined.next(topic, "phx_close", 20000).topic.isEmpty());
            QCOMPARE(requestJson("POST", "/rest/v1/generos",
                                 QJsonObject{{"iglesia_id", c.id}, {"nombre", "Después"}},
                                 c.ana.accessToken)
                         .status,
                     201);
            QVERIFY(joined.next(topic, "postgres_changes", 1000).topic.isEmpty());
            return;
        }
        QVERIFY(!opens(door, c, other, "Otra (cambio)"));
        // The session's owner still reads, and her profile keeps its name.
        const Answer profile = request("GET", "/rest/v1/perfiles?select=nombre&id=eq." + c.ana.id,
                                       {}, c.ana.accessToken);
        QCOMPARE(profile.status, 200);
        QVERIFY(profile.array().first().toObject().value("nombre").toString() != "Otra (cambio)");
    }

    // The hosted data interface, storage and realtime run each request or change with the
    // token's claims, as here: the migrations' rules refuse an ended session before a request
    // (the data interface's db-pre-request) and read and write nothing for it.
    void theHostedRulesRefuseAnEndedSession() {
        const BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        const Church c = church();
        const QString other = anotherSession(c.ana);
        const auto sessionOf = [](const QString& token) {
            return backend::verifyJwt(token, Backend::get().jwtSecret, backend::nowSeconds())
                .claims.value_or(QJsonObject())
                .value("session_id")
                .toString();
        };
        const QString session = sessionOf(other);
        QVERIFY(!session.isEmpty());
        // What realtime and storage ask the rules: the church's members, her profile, her photo.
        const QString rules =
            QStringLiteral("select count(*) from public.miembros where iglesia_id = '%1';\n"
                           "update public.perfiles set nombre = nombre where id = '%2' "
                           "returning 'cambiado';\n"
                           "select private.puede_bajar('%3'), private.puede_subir('%3');")
                .arg(c.id, c.ana.id, c.photo);
        const QString asked = "select private.antes_de_cada_peticion();\n" + rules;
        const QStringList opened{"", "1", "cambiado", "t|t"};
        const Respuesta before = base.como(c.ana.id, asked, session);
        QVERIFY2(before.ok, qPrintable(before.error));
        QCOMPARE(before.filas(), opened);

        QCOMPARE(request("POST", "/auth/v1/logout?scope=local", {}, other).status, 204);
        const Respuesta refused = base.como(c.ana.id, asked, session);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains("Session from session_id claim in JWT does not exist"),
                 qPrintable(refused.error));
        const Respuesta ruled = base.como(c.ana.id, rules, session);
        QVERIFY2(ruled.ok, qPrintable(ruled.error));
        QCOMPARE(ruled.filas(), QStringList({"0", "f|f"}));
        // The local server's mark of the session it holds for a transaction vouches for that
        // session alone, not for the ended one another request names.
        const QString live = sessionOf(c.ana.accessToken);
        const Respuesta marked = base.como(c.ana.id,
                                           "select set_config('velkaro.sesion_sostenida', '" +
                                               live + "', true);\n" + rules,
                                           session);
        QVERIFY2(marked.ok, qPrintable(marked.error));
        QCOMPARE(marked.filas(), QStringList({live, "0", "f|f"}));
        // A token that names no session is judged by its role alone, as before.
        const Respuesta unnamed = base.como(c.ana.id, asked);
        QVERIFY2(unnamed.ok, qPrintable(unnamed.error));
        QCOMPARE(unnamed.filas(), opened);
    }

    // A stranger's session of her account renames her profile as fast as it can while she sets
    // her password and types her name, which ends that session: whatever it wrote before its
    // end, her profile carries the name she typed.
    void herTypedNameOutlastsTheEndedSession() {
        QNetworkAccessManager net;
        const auto send = [&](const QByteArray& method, const QString& path,
                              const QJsonObject& body, const QString& token) {
            QNetworkRequest req(QUrl(Backend::get().url + path));
            req.setRawHeader("apikey", Backend::get().publishableKey.toUtf8());
            req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            req.setRawHeader("Content-Type", "application/json");
            return net.sendCustomRequest(req, method,
                                         QJsonDocument(body).toJson(QJsonDocument::Compact));
        };
        for (int attempt = 0; attempt < 12; ++attempt) {
            const User ana = signUpConfirmed("Ana");
            const QString stranger = anotherSession(ana);
            QVERIFY(!stranger.isEmpty());
            bool streaming = true;
            int inFlight = 0, renamed = 0;
            std::function<void()> rename = [&] {
                ++inFlight;
                QNetworkReply* r = send("PATCH", "/rest/v1/perfiles?id=eq." + ana.id,
                                        QJsonObject{{"nombre", "Otra (cambio)"}}, stranger);
                connect(r, &QNetworkReply::finished, this, [&, r] {
                    --inFlight;
                    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300)
                        ++renamed;
                    r->deleteLater();
                    if (streaming) rename();
                });
            };
            for (int i = 0; i < 4; ++i)
                rename();
            QVERIFY(Socket::waitUntil([&] { return renamed >= 2; }, 20000));
            QNetworkReply* hers =
                send("PUT", "/auth/v1/user",
                     QJsonObject{{"password", "clave-de-ella-7"},
                                 {"data", QJsonObject{{"nombre", "Ana Tecleada"}}}},
                     ana.accessToken);
            QVERIFY(Socket::waitUntil([&] { return hers->isFinished(); }, 20000));
            QCOMPARE(hers->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            hers->deleteLater();
            streaming = false;
            QVERIFY(Socket::waitUntil([&] { return inFlight == 0; }, 20000));
            const Answer profile = request("GET", "/rest/v1/perfiles?select=nombre&id=eq." + ana.id,
                                           {}, ana.accessToken);
            QCOMPARE(profile.array().first().toObject().value("nombre").toString(), "Ana Tecleada");
        }
    }
};

QTEST_MAIN(PruebaSesiones)
#include "tst_sesiones.moc"
