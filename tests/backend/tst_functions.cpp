#include "Backend.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUuid>

// The functions "canciones-ia" (against a stand-in for the AI vendor on the address the
// fixture gave the server) and "avisos", with the mail they leave in the outbox.
class PruebaFunciones : public QObject {
    Q_OBJECT

    QHttpServer vendor;
    QList<QPair<QByteArray, QJsonObject>> calls; // key sent, body
    int failWith = 0;
    QString bpm = QStringLiteral("72"); // the "bpm" value of the vendor's answer, as JSON text

    User ana, carla;
    QString church;

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    static Answer call(const QString& name, const QJsonObject& body, const QString& token) {
        return requestJson("POST", "/functions/v1/" + name, body, token);
    }
    QJsonObject settings() {
        return request("GET",
                       "/rest/v1/iglesia_claude?select=clave_fin,usos,error&iglesia_id=eq." +
                           church,
                       {}, ana.accessToken)
            .array()
            .first()
            .toObject();
    }
    QJsonArray mailsTo(const QString& email) {
        return request("GET", "/_local/mail?to=" + QUrl::toPercentEncoding(email)).array();
    }
    QJsonArray logOf(const QString& email) {
        return request("GET",
                       "/rest/v1/correos_enviados?iglesia_id=eq." + church + "&correo=eq." +
                           QUrl::toPercentEncoding(email),
                       {}, ana.accessToken)
            .array();
    }
    // A new event of the church with one assignment per (name, address); its id, or nothing
    // when a write failed.
    QString eventWithAssignments(const QString& title,
                                 const QList<QPair<QString, QString>>& people) {
        const QString event = uuid();
        if (requestJson("POST", "/rest/v1/eventos",
                        QJsonObject{{"id", event},
                                    {"iglesia_id", church},
                                    {"titulo", title},
                                    {"descripcion", ""},
                                    {"tipo", "servicio"},
                                    {"inicio", "2030-04-06T16:00:00Z"},
                                    {"lugar", ""},
                                    {"estado", "publicado"},
                                    {"repeticion", "ninguna"},
                                    {"equipo_ids", QJsonArray()}},
                        ana.accessToken)
                .status != 201)
            return {};
        for (const auto& [name, email] : people) {
            const QString member = uuid();
            const int added = requestJson("POST", "/rest/v1/miembros",
                                          QJsonObject{{"id", member},
                                                      {"iglesia_id", church},
                                                      {"nombre", name},
                                                      {"correo", email},
                                                      {"telefono", ""},
                                                      {"rol", "colaborador"}},
                                          ana.accessToken)
                                  .status;
            const int assigned = requestJson("POST", "/rest/v1/asignaciones",
                                             QJsonObject{{"id", uuid()},
                                                         {"iglesia_id", church},
                                                         {"evento_id", event},
                                                         {"miembro_id", member},
                                                         {"estado", "pendiente"},
                                                         {"notas", ""}},
                                             ana.accessToken)
                                     .status;
            if (added != 201 || assigned != 201) return {};
        }
        return event;
    }

private Q_SLOTS:
    void initTestCase() {
        const QUrl ai(Backend::get().aiUrl);
        QVERIFY2(ai.isValid() && ai.host() == "127.0.0.1",
                 "the fixture points the AI address at this machine");
        vendor.route("/v1/models", [](const QHttpServerRequest& r) {
            if (r.value("x-api-key") == "sk-ant-buena-1234")
                return QHttpServerResponse(QJsonObject{{"data", QJsonArray()}});
            return QHttpServerResponse(
                QJsonObject{{"type", "error"},
                            {"error", QJsonObject{{"type", "authentication_error"}}}},
                QHttpServerResponder::StatusCode::Unauthorized);
        });
        vendor.route("/v1/messages", [this](const QHttpServerRequest& r) {
            calls.append({r.value("x-api-key") + "|" + r.value("anthropic-version"),
                          QJsonDocument::fromJson(r.body()).object()});
            if (failWith)
                return QHttpServerResponse(QJsonObject{{"type", "error"}},
                                           QHttpServerResponder::StatusCode(failWith));
            const QString proposal =
                QStringLiteral(
                    R"({"encontrada": true, "titulo": "Sublime gracia", "artista": "John Newton",
                "tono": "G", "bpm": %1, "compas": "3/4", "genero": "Himno", "etiquetas": ["clásico"],
                "letra": "G\nSublime gracia", "notas": "", "youtube_url": "", "spotify_url": ""})")
                    .arg(bpm);
            return QHttpServerResponse(QJsonObject{
                {"content",
                 QJsonArray{QJsonObject{{"type", "text"}, {"text", "Aquí está:\n" + proposal}}}}});
        });
        QVERIFY(vendor.listen(QHostAddress::LocalHost, quint16(ai.port())));

        ana = signUpConfirmed("Ana");
        carla = signUpConfirmed("Carla");
        church = createChurch(ana, "Iglesia con avisos");
        QVERIFY(joinChurch(ana, church, carla));
    }

    void assistantKeyLifecycle() {
        const QJsonObject good{
            {"accion", "configurar"}, {"iglesia", church}, {"clave", "sk-ant-buena-1234"}};
        const Answer byMember = call("canciones-ia", good, carla.accessToken);
        QCOMPARE(byMember.status, 403);
        QVERIFY(!byMember.object().value("error").toString().isEmpty());
        QCOMPARE(call("canciones-ia", good, {}).status, 401);

        const Answer bad = call(
            "canciones-ia",
            QJsonObject{{"accion", "configurar"}, {"iglesia", church}, {"clave", "sk-ant-mala"}},
            ana.accessToken);
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.object().value("error").toString(), "La clave de Claude no es válida.");
        QVERIFY(settings().isEmpty());

        QCOMPARE(call("canciones-ia", good, ana.accessToken).status, 200);
        QCOMPARE(settings().value("clave_fin").toString(), "1234");
        QCOMPARE(settings().value("usos").toInt(), 0);
        QVERIFY(!request("GET", "/rest/v1/iglesia_claude?select=*", {}, ana.accessToken)
                     .body.contains("buena"));

        const QJsonObject song{{"accion", "completar"},
                               {"iglesia", church},
                               {"titulo", "Sublime gracia"},
                               {"artista", ""},
                               {"letra", ""}};
        const Answer done = call("canciones-ia", song, ana.accessToken);
        QCOMPARE(done.status, 200);
        const QJsonObject p = done.object();
        QCOMPARE(p.value("titulo").toString(), "Sublime gracia");
        QCOMPARE(p.value("bpm").toInt(), 72);
        QCOMPARE(p.value("etiquetas").toArray(), QJsonArray{"clásico"});
        for (const char* key : {"encontrada", "artista", "tono", "compas", "genero", "letra",
                                "notas", "youtube_url", "spotify_url"})
            QVERIFY2(p.contains(key), key);
        QCOMPARE(calls.last().first, "sk-ant-buena-1234|2023-06-01");
        QVERIFY(calls.last()
                    .second.value("messages")
                    .toArray()
                    .first()
                    .toObject()
                    .value("content")
                    .toString()
                    .contains("Sublime gracia"));
        QCOMPARE(settings().value("usos").toInt(), 1);
        QCOMPARE(call("canciones-ia", song, carla.accessToken).status, 403);

        failWith = 529;
        const Answer busy = call("canciones-ia", song, ana.accessToken);
        failWith = 0;
        QCOMPARE(busy.status, 502);
        QVERIFY(!busy.object().value("error").toString().isEmpty());
        QCOMPARE(settings().value("error").toString(), busy.object().value("error").toString());
        QCOMPARE(settings().value("usos").toInt(), 1);

        QCOMPARE(call("canciones-ia",
                      QJsonObject{
                          {"accion", "configurar"}, {"iglesia", church}, {"clave", QJsonValue()}},
                      ana.accessToken)
                     .status,
                 200);
        const Answer noKey = call("canciones-ia", song, ana.accessToken);
        QCOMPARE(noKey.status, 400);
        QCOMPARE(noKey.object().value("error").toString(),
                 "Esta iglesia no tiene clave de Claude.");
    }

    // The tempo the model answers is passed on only as a positive whole number that fits.
    void tempoOfTheAnswer_data() {
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QJsonValue>("passedOn");
        QTest::newRow("whole") << "72" << QJsonValue(72);
        QTest::newRow("whole with a fraction part") << "72.0" << QJsonValue(72);
        QTest::newRow("fraction") << "72.5" << QJsonValue();
        QTest::newRow("zero") << "0" << QJsonValue();
        QTest::newRow("negative") << "-80" << QJsonValue();
        QTest::newRow("huge") << "1e300" << QJsonValue();
        QTest::newRow("huge negative") << "-1e300" << QJsonValue();
        QTest::newRow("2^63") << "9223372036854775808" << QJsonValue();
        QTest::newRow("text") << "\"72\"" << QJsonValue();
        QTest::newRow("null") << "null" << QJsonValue();
    }
    void tempoOfTheAnswer() {
        QFETCH(QString, answered);
        QFETCH(QJsonValue, passedOn);
        const QJsonObject key{
            {"accion", "configurar"}, {"iglesia", church}, {"clave", "sk-ant-buena-1234"}};
        QCOMPARE(call("canciones-ia", key, ana.accessToken).status, 200);
        bpm = answered;
        const Answer done = call("canciones-ia",
                                 QJsonObject{{"accion", "completar"},
                                             {"iglesia", church},
                                             {"titulo", "Sublime gracia"},
                                             {"artista", ""},
                                             {"letra", ""}},
                                 ana.accessToken);
        bpm = QStringLiteral("72");
        QCOMPARE(done.status, 200);
        QVERIFY(done.object().contains("bpm"));
        QCOMPARE(done.object().value("bpm"), passedOn);
    }

    void clientThatGivesUpLeavesTheServerUp() {
        QCOMPARE(call("canciones-ia",
                      QJsonObject{{"accion", "configurar"},
                                  {"iglesia", church},
                                  {"clave", "sk-ant-buena-1234"}},
                      ana.accessToken)
                     .status,
                 200);
        // The vendor now holds its answer until the client has gone.
        const quint16 port = quint16(QUrl(Backend::get().aiUrl).port());
        for (QTcpServer* s : vendor.servers())
            s->close();
        for (QTcpSocket* s : vendor.findChildren<QTcpSocket*>())
            s->disconnectFromHost();
        QTest::qWait(100);
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost, port));
        QNetworkAccessManager net;
        QNetworkRequest req(QUrl(Backend::get().url + "/functions/v1/canciones-ia"));
        req.setRawHeader("apikey", Backend::get().publishableKey.toUtf8());
        req.setRawHeader("Authorization", "Bearer " + ana.accessToken.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* pending = net.post(req, QJsonDocument(QJsonObject{{"accion", "completar"},
                                                                         {"iglesia", church},
                                                                         {"titulo", "x"},
                                                                         {"artista", ""},
                                                                         {"letra", ""}})
                                                   .toJson());
        QVERIFY(QTest::qWaitFor([&] { return slow.hasPendingConnections(); }, 5000));
        QTcpSocket* upstream = slow.nextPendingConnection();
        pending->abort();
        pending->deleteLater();
        QTest::qWait(200);
        upstream->write(
            "HTTP/1.1 529 Overloaded\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        upstream->flush();
        QTest::qWait(300);
        QCOMPARE(request("GET", "/auth/v1/settings").status, 200);
        slow.close();
        QVERIFY(vendor.servers().first()->listen(QHostAddress::LocalHost, port));
    }

    void invitationsByMail() {
        const QString email = newEmail("invitada");
        const Answer a = call("avisos",
                              QJsonObject{{"accion", "invitar"},
                                          {"iglesia", church},
                                          {"correo", email},
                                          {"nombre", "Invitada"},
                                          {"rol", "colaborador"}},
                              ana.accessToken);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.object().value("enviado").toBool(), true);
        const QString code = a.object().value("codigo").toString();
        QVERIFY(!code.isEmpty());
        QCOMPARE(lastCode(email), code);
        QVERIFY(mailsTo(email).first().toObject().value("body").toString().contains(code));
        const Answer refused = call("avisos",
                                    QJsonObject{{"accion", "invitar"},
                                                {"iglesia", church},
                                                {"correo", newEmail()},
                                                {"nombre", "X"},
                                                {"rol", "admin"}},
                                    carla.accessToken);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.object().value("error").toString().isEmpty());
        const Answer log = request(
            "GET", "/rest/v1/correos_enviados?iglesia_id=eq." + church + "&correo=eq." + email, {},
            ana.accessToken);
        QCOMPARE(log.array().size(), 1);
    }

    void assignmentAndChangeNotices() {
        QCOMPARE(requestJson("PATCH", "/rest/v1/iglesias?id=eq." + church,
                             QJsonObject{{"correos_activos", true}}, ana.accessToken)
                     .status,
                 204);
        const QString withMail = newEmail("cantante");
        const QString event = eventWithAssignments(
            "Culto dominical", {{"Con Correo", withMail}, {"Sin Correo", QString()}});
        QVERIFY(!event.isEmpty());
        const QJsonObject notice{
            {"accion", "asignaciones"}, {"evento", event}, {"dia", QJsonValue()}};
        const Answer first = call("avisos", notice, ana.accessToken);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object().value("enviados").toInt(), 1);
        QCOMPARE(first.object().value("sinCorreo").toArray(), QJsonArray{"Sin Correo"});
        QVERIFY(mailsTo(withMail).first().toObject().value("subject").toString().contains(
            "Culto dominical"));
        // Notices already sent are not sent again.
        QCOMPARE(call("avisos", notice, ana.accessToken).object().value("enviados").toInt(), 0);
        QCOMPARE(call("avisos", notice, carla.accessToken).status, 403);
        const Answer marked = request(
            "GET", "/rest/v1/asignaciones?evento_id=eq." + event + "&firma_notificada=is.null", {},
            ana.accessToken);
        QCOMPARE(marked.body, "[]");

        const Answer cancelled = call(
            "avisos", QJsonObject{{"accion", "cambio"}, {"evento", event}, {"tipo", "cancelado"}},
            ana.accessToken);
        QCOMPARE(cancelled.status, 200);
        QVERIFY(mailsTo(withMail).first().toObject().value("subject").toString().startsWith(
            "Se canceló"));

        // An announcement saved with "avisar" is mailed once, by the backend itself.
        const QString announcement = uuid();
        QCOMPARE(requestJson("POST", "/rest/v1/anuncios",
                             QJsonObject{{"id", announcement},
                                         {"iglesia_id", church},
                                         {"titulo", "Ensayo general"},
                                         {"contenido", "El sábado a las 10."},
                                         {"audiencia", "todos"},
                                         {"fijado", false},
                                         {"avisar", true}},
                             ana.accessToken, {{"Prefer", "resolution=merge-duplicates"}})
                     .status,
                 201);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return mailsTo(withMail).first().toObject().value("subject").toString().contains(
                    "Ensayo general");
            },
            30000));
        const qsizetype count = mailsTo(withMail).size();
        QCOMPARE(requestJson("PATCH", "/rest/v1/anuncios?id=eq." + announcement,
                             QJsonObject{{"fijado", true}}, ana.accessToken)
                     .status,
                 204);
        QTest::qWait(300);
        QCOMPARE(mailsTo(withMail).size(), count);
    }

    // The mail API refuses an address it cannot deliver to (the stand-in: any at ".invalid"):
    // the send counts as failed, nothing is logged as sent, and the notice is owed still.
    void failedSendsAreCountedAndOwed() {
        QCOMPARE(requestJson("PATCH", "/rest/v1/iglesias?id=eq." + church,
                             QJsonObject{{"correos_activos", true}}, ana.accessToken)
                     .status,
                 204);
        const QString broken = "roto-" + uuid() + "@correo.invalid";
        const QString good = newEmail("bajista");
        const QString event =
            eventWithAssignments("Ensayo", {{"Buzón Roto", broken}, {"Buzón Bueno", good}});
        QVERIFY(!event.isEmpty());
        const QJsonObject notice{{"accion", "asignaciones"}, {"evento", event}};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Answer a = call("avisos", notice, ana.accessToken);
            QCOMPARE(a.status, 200);
            QCOMPARE(a.object().value("fallidos").toInt(), 1);
            QCOMPARE(a.object().value("enviados").toInt(), attempt == 0 ? 1 : 0);
            QCOMPARE(a.object().value("sinCorreo").toArray(), QJsonArray());
        }
        QCOMPARE(mailsTo(broken).size(), 0);
        QCOMPARE(logOf(broken).size(), 0);
        QCOMPARE(mailsTo(good).size(), 1);
        QCOMPARE(logOf(good).size(), 1);
        const Answer owed = request("GET",
                                    "/rest/v1/asignaciones?select=id&evento_id=eq." + event +
                                        "&firma_notificada=is.null",
                                    {}, ana.accessToken);
        QCOMPARE(owed.array().size(), 1);

        const Answer invitation = call("avisos",
                                       QJsonObject{{"accion", "invitar"},
                                                   {"iglesia", church},
                                                   {"correo", broken},
                                                   {"nombre", "Roto"},
                                                   {"rol", "colaborador"}},
                                       ana.accessToken);
        QCOMPARE(invitation.status, 200);
        QCOMPARE(invitation.object().value("enviado").toBool(true), false);
        QVERIFY(!invitation.object().value("codigo").toString().isEmpty());
        QCOMPARE(logOf(broken).size(), 0);
    }

    // The gateway relays without checks of its own; the functions answer for themselves.
    void gatewayAndSecrets() {
        const QByteArray secret = Backend::get().all.value("VELKARO_AVISOS_SECRETO").toUtf8();
        QVERIFY(secret.size() >= 32);
        const QJsonObject announcements{{"accion", "anuncios"}};
        const struct {
            const char* name;
            QString token;
            QByteArray secret;
            int status;
        } cases[] = {
            {"user without the secret", ana.accessToken, {}, 401},
            {"wrong secret", {}, secret.left(secret.size() - 1) + "x", 401},
            {"the job's secret", {}, secret, 200},
        };
        for (const auto& c : cases) {
            Headers h;
            if (!c.secret.isEmpty()) h.append({"x-velkaro-secreto", c.secret});
            const Answer a = requestJson("POST", "/functions/v1/avisos", announcements, c.token, h);
            QVERIFY2(a.status == c.status, c.name);
            if (c.status == 200)
                QCOMPARE(a.object().value("fallidos").toInt(-1), 0);
            else
                QVERIFY2(!a.object().value("error").toString().isEmpty(), c.name);
        }
        const Answer missing = call("no-existe", QJsonObject{}, ana.accessToken);
        QCOMPARE(missing.status, 404);
        QVERIFY(!missing.object().value("error").toString().isEmpty());
        QCOMPARE(request("GET", "/functions/v1/avisos", {}, ana.accessToken).status, 405);
        QCOMPARE(call("avisos", QJsonObject{{"accion", "otra"}}, ana.accessToken).status, 400);
        const Answer expired = call("avisos", QJsonObject{{"accion", "invitar"}},
                                    ana.accessToken.left(ana.accessToken.size() - 2) + "xx");
        QCOMPARE(expired.status, 401);
    }

    // The mail API stand-in takes only its key, and lands what it takes in the outbox.
    void mailApiStandIn() {
        const QString to = newEmail("api");
        const QJsonObject mail{
            {"from", "Velkaro <a@b.mx>"},
            {"to", QJsonArray{to}},
            {"subject", "Hola"},
            {"text", "Texto"},
            {"tags", QJsonArray{QJsonObject{{"name", "tipo"}, {"value", "prueba"}},
                                QJsonObject{{"name", "codigo"}, {"value", "123456"}}}}};
        const QByteArray key = Backend::get().all.value("VELKARO_MAIL_API_KEY").toUtf8();
        QCOMPARE(requestJson("POST", "/_local/mail-api/emails", mail, {},
                             {{"Authorization", "Bearer not-the-key"}})
                     .status,
                 401);
        QJsonObject badTag = mail;
        badTag.insert("tags", QJsonArray{QJsonObject{{"name", "tipo"}, {"value", "con espacio"}}});
        QCOMPARE(requestJson("POST", "/_local/mail-api/emails", badTag, {},
                             {{"Authorization", "Bearer " + key}})
                     .status,
                 422);
        // A body that is no JSON object is named as such, not taken for one without fields.
        for (const QByteArray& notJson : {QByteArray("to=" + to.toUtf8()), QByteArray("[]")}) {
            const Answer bad =
                request("POST", "/_local/mail-api/emails", notJson, {},
                        {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}});
            QCOMPARE(bad.status, 400);
            QCOMPARE(bad.object().value("name").toString(), "invalid_json");
        }
        QCOMPARE(mailsTo(to).size(), 0);
        const Answer sent = requestJson("POST", "/_local/mail-api/emails", mail, {},
                                        {{"Authorization", "Bearer " + key}});
        QCOMPARE(sent.status, 200);
        const QJsonObject got = mailsTo(to).first().toObject();
        QCOMPARE(got.value("id").toVariant().toString(), sent.object().value("id").toString());
        QCOMPARE(got.value("kind").toString(), "prueba");
        QCOMPARE(got.value("code").toString(), "123456");
        QCOMPARE(got.value("body").toString(), "Texto");
    }
};

QTEST_GUILESS_MAIN(PruebaFunciones)
#include "tst_functions.moc"
