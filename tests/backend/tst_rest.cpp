/*
 * Sends HTTP requests to a running backend and compares statuses, headers and JSON bodies with
 * fixed expectations. Qt Test runs the slots in declaration order: initTestCase signs up a user
 * and stores five songs in a new church, and later tests read those rows. A slot ending in _data
 * fills a table, and the slot named without that suffix runs once per row. Rows a test leaves
 * behind are seen by the tests after it, so expected counts depend on the order. Two tests open
 * raw sockets, and two call the token and JSON readers directly.
 */
#include "Backend.h"
#include "BaseLocal.h"
#include "backend/server/Http.h"
#include "backend/server/Jwt.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

using namespace backend;

// The data interface as the gateway speaks it, against the real schema and its access rules.
class PruebaRest : public QObject {
    Q_OBJECT

    User ana;
    // The user and this church id are set once in initTestCase and only read afterwards. Data
    // slots may use them too, since Qt Test calls those after initTestCase.
    QString church;

    // Without braces, an id can be pasted into a query string such as "id=eq." or "in.(...)" with
    // no percent-encoding.
    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    // Keeps the order of the answer, so comparing the result checks the sorting as well as the
    // selection. A row without a "titulo" gives an empty string rather than being dropped.
    static QStringList titles(const Answer& a) {
        QStringList out;
        for (const QJsonValue& v : a.array())
            out << v.toObject().value("titulo").toString();
        return out;
    }
    // The path already holds one complete filter, so callers append further parameters with a
    // leading "&".
    QString songs() const { return "/rest/v1/canciones?iglesia_id=eq." + church; }
    // Takes one object or an array of them. No on_conflict is given, so merging goes by the
    // primary key: a known "id" updates that row, a new one inserts.
    Answer upsertSong(const QJsonValue& body,
                      const QString& prefer = "resolution=merge-duplicates,return=representation") {
        return requestJson("POST", "/rest/v1/canciones", body, ana.accessToken,
                           {{"Prefer", prefer.toUtf8()}});
    }

private Q_SLOTS:
    // If a check fails here, Qt Test runs none of the tests, so the others can count on the church
    // and its songs being there.
    void initTestCase() {
        ana = signUpConfirmed("Ana");
        church = createChurch(ana, "Iglesia de datos");
        QVERIFY(!church.isEmpty());
        QJsonArray rows;
        // The titles are picked to strain the grammar: one holds the comma that separates list
        // items, one holds double quotes, and the capital D shows which ordering the database
        // uses.
        for (const QString t : {"b", "a", "c", "a,b", "D \"cita\""}) {
            QJsonObject row{{"id", uuid()}, {"iglesia_id", church}, {"titulo", t}};
            // The tempo is the code of the title's first character: 97 for both "a" and "a,b", 98
            // for "b", 68 for the one in D. "c" gets an explicit null, so that every row has the
            // same keys and the null filters have exactly one row to find.
            row.insert("bpm", t == "c" ? QJsonValue() : QJsonValue(int(t.front().unicode())));
            rows.append(row);
        }
        QCOMPARE(upsertSong(rows).status, 201);
    }

    // Each query is appended to songs() and must give exactly these titles in this order. The
    // expectations hold only while the church has the five songs of initTestCase.
    void readsFollowTheGrammar_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // "D" (68) comes before "a" (97), so titles are expected in character code order. A
        // linguistic collation would put it after "c" and break most of the ordered rows here.
        QTest::newRow("order asc")
            << "&order=titulo.asc.nullslast" << QStringList{"D \"cita\"", "a", "a,b", "b", "c"};
        // The null tempo of "c" leads, then 98, then the two rows with 97, then 68. The tie at 97
        // needs the second sort key; without it the order of "a" and "a,b" would be left to
        // chance.
        QTest::newRow("order nulls first") << "&order=bpm.desc.nullsfirst,titulo.asc"
                                           << QStringList{"c", "b", "a", "a,b", "D \"cita\""};
        // Decoded, the list is ("a,b",c,"D \"cita\""). The quotes keep the comma inside one item,
        // and a backslash protects a quote within an item, so three items are read and not four.
        QTest::newRow("in with quoting")
            << "&titulo=in.(%22a,b%22,c,%22D%20%5C%22cita%5C%22%22)&order=titulo"
            << QStringList{"D \"cita\"", "a,b", "c"};
        QTest::newRow("neq") << "&titulo=neq.a&order=titulo.desc"
                             << QStringList{"c", "b", "a,b", "D \"cita\""};
        // SQL comparison with null is never true, so null has its own operator. The negated row
        // below must return exactly the other four songs.
        QTest::newRow("is null") << "&bpm=is.null" << QStringList{"c"};
        QTest::newRow("not is null")
            << "&bpm=not.is.null&order=titulo" << QStringList{"D \"cita\"", "a", "a,b", "b"};
        QTest::newRow("or") << "&or=(titulo.eq.a,titulo.eq.c)&order=titulo"
                            << QStringList{"a", "c"};
        // The asterisk stands for SQL's "%", which would otherwise have to be percent-encoded in
        // an address.
        QTest::newRow("like") << "&titulo=like.a*&order=titulo" << QStringList{"a", "a,b"};
        QTest::newRow("gte") << "&titulo=gte.b&order=titulo" << QStringList{"b", "c"};
        // The sorted list is D "cita", a, "a,b", b, c. Skipping one and taking two leaves "a" and
        // "a,b".
        QTest::newRow("limit offset")
            << "&order=titulo&limit=2&offset=1" << QStringList{"a", "a,b"};
        // An empty list is valid and matches nothing; it must not turn into a syntax error in the
        // SQL.
        QTest::newRow("empty in") << "&titulo=in.()" << QStringList{};
        QTest::newRow("not in with quoting")
            << "&titulo=not.in.(a,%22a,b%22)&order=titulo" << QStringList{"D \"cita\"", "b", "c"};
        // Decoded, the items are {x} and {}, which are array literals and not plain strings. The
        // songs were stored without "etiquetas", and all five are expected to match the empty
        // array.
        QTest::newRow("in on an array column") << "&etiquetas=in.(%7Bx%7D,%7B%7D)&order=titulo"
                                               << QStringList{"D \"cita\"", "a", "a,b", "b", "c"};
        // A hundred levels of nesting: far deeper than any real filter, and still served.
        QTest::newRow("logic tree a hundred levels deep")
            << "&and=(" + QString("or(").repeated(99) + "titulo.eq.a" + QString(")").repeated(99) +
                   ")"
            << QStringList{"a"};
    }
    // The status is compared first, so a refused query shows up as a wrong status and not as a
    // confusing difference between lists.
    void readsFollowTheGrammar() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const Answer a = request("GET", songs() + "&select=*" + query, {}, ana.accessToken);
        QCOMPARE(a.status, 200);
        QCOMPARE(titles(a), expected);
    }

    void selectListAndRanges() {
        // "tempo:bpm" renames a column in the answer. QJsonObject returns its keys sorted, so the
        // expected list is alphabetical and says nothing of the order in the select list.
        const Answer a =
            request("GET", songs() + "&select=titulo,tempo:bpm&titulo=eq.a", {}, ana.accessToken);
        QCOMPARE(a.array().size(), 1);
        const QJsonObject row = a.array().first().toObject();
        QCOMPARE(row.keys(), (QStringList{"tempo", "titulo"}));
        QCOMPARE(row.value("tempo").toInt(), int('a'));

        const Answer limited =
            request("GET", songs() + "&order=titulo&limit=2&offset=1", {}, ana.accessToken);
        // Positions count from zero and both ends are included: offset 1 with limit 2 covers rows
        // 1 and 2. The asterisk means the total was not counted, because no count was asked for.
        QCOMPARE(limited.header("content-range"), "1-2/*");
        // The Range header is another way to ask for a window. Its end is included as well, so 0-2
        // means three rows.
        const Answer ranged =
            request("GET", songs() + "&order=titulo", {}, ana.accessToken, {{"Range", "0-2"}});
        QCOMPARE(ranged.array().size(), 3);
        // With count=exact the part after the slash is the number of rows that match the filter,
        // 5, although the limit lets only two through.
        const Answer counted = request("GET", songs() + "&order=titulo&limit=2", {},
                                       ana.accessToken, {{"Prefer", "count=exact"}});
        QCOMPARE(counted.header("content-range"), "0-1/5");
        // No match is still a success with an empty array. There is no first or last row to name,
        // so the range itself becomes an asterisk.
        const Answer none = request("GET", songs() + "&titulo=eq.zzz", {}, ana.accessToken);
        QCOMPARE(none.body, "[]");
        QCOMPARE(none.header("content-range"), "*/*");
    }

    // Five songs exist, so a range from row n to beyond the end gives 5 - n rows: 4 from row 1 and
    // 2 from row 3.
    void rangesAtTheEdges_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        // A window's size is end - start + 1. Here that is one more than a signed 64-bit integer
        // can hold, so a plain calculation would overflow into a negative limit.
        QTest::newRow("to the largest number") << QByteArray("0-9223372036854775807") << 200 << 5;
        QTest::newRow("from one to the largest") << QByteArray("1-9223372036854775807") << 200 << 4;
        // An end that does not fit in 64 bits is treated like an end past the last row and not as
        // a malformed header.
        QTest::newRow("beyond 64 bits") << QByteArray("0-99999999999999999999") << 200 << 5;
        QTest::newRow("open end") << QByteArray("3-") << 200 << 2;
        // A start that large cannot point at a row, so the range cannot be satisfied. This differs
        // from a too large end, which is simply cut to what exists.
        QTest::newRow("start beyond 64 bits") << QByteArray("99999999999999999999-") << 416 << 0;
        QTest::newRow("backwards") << QByteArray("4-2") << 416 << 0;
    }
    void rangesAtTheEdges() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, rows);
        const Answer a =
            request("GET", songs() + "&order=titulo", {}, ana.accessToken, {{"Range", range}});
        QCOMPARE(a.status, status);
        // A refused range has an error for a body, so the row count in the data table applies to
        // status 200 only.
        if (status == 200) QCOMPARE(a.array().size(), rows);
    }

    // In the address "%25" is an encoded percent sign, so "%255" arrives as the name "%5". If the
    // server filled its SQL with successive QString::arg calls, such a name could be taken for a
    // placeholder and replaced by another value.
    void namesWithPercentSignsStayAsSent() {
        // An alias that looks like a placeholder of the server's own SQL text.
        const Answer a =
            request("GET", songs() + "&select=%255:titulo,%256:bpm,%251:id&titulo=eq.a", {},
                    ana.accessToken);
        QCOMPARE(a.status, 200);
        const QJsonObject row = a.array().first().toObject();
        QCOMPARE(row.keys(), (QStringList{"%1", "%5", "%6"}));
        QCOMPARE(row.value("%5").toString(), "a");
        QCOMPARE(row.value("%6").toInt(), int('a'));
        // The same trap in the table name: the error message must quote "public.%5" as sent, which
        // shows that no argument was put in its place.
        const Answer table = request("GET", "/rest/v1/%255?select=*", {}, ana.accessToken);
        QCOMPARE(table.status, 404);
        QVERIFY2(table.object().value("message").toString().contains("public.%5"), table.body);
    }

    void nulCharactersAreRefused_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("filter value")
            << QByteArray("GET") << songs() + "&titulo=eq.a%00b" << QByteArray();
        QTest::newRow("filter name")
            << QByteArray("GET") << songs() + "&titu%00lo=eq.a" << QByteArray();
        QTest::newRow("select alias")
            << QByteArray("GET") << songs() + "&select=x%00y:titulo" << QByteArray();
        QTest::newRow("table") << QByteArray("GET") << QString("/rest/v1/canciones%00x")
                               << QByteArray();
        QTest::newRow("procedure") << QByteArray("POST") << QString("/rest/v1/rpc/crear_iglesia%00")
                                   << QByteArray(R"({"nombre":"X","zona_horaria":"UTC"})");
        QTest::newRow("json value") << QByteArray("POST") << QString("/rest/v1/canciones")
                                    << QByteArray(R"({"iglesia_id":"@","titulo":"a\u0000b"})");
        // A key becomes a column name, so it has to be checked as well as the values.
        QTest::newRow("json key") << QByteArray("PATCH") << songs() + "&titulo=eq.a"
                                  << QByteArray(R"({"titulo\u0000":"b"})");
        QTest::newRow("sign-in address")
            << QByteArray("POST") << QString("/auth/v1/token?grant_type=password")
            << QByteArray(R"({"email":"ana@x.y\u0000z","password":"12345678"})");
        QTest::newRow("storage name")
            << QByteArray("POST") << QString("/storage/v1/object/archivos/@/fotos/a%00b.jpg")
            << QByteArray("x");
    }
    void nulCharactersAreRefused() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // "@" is a placeholder for the church id in both the path and the body. QFETCH gives local
        // copies, so the replacement does not touch the data table.
        path.replace("@", church);
        body.replace("@", church.toUtf8());
        const Answer a =
            request(method, path, body, ana.accessToken, {{"Content-Type", "application/json"}});
        // 400 is expected from the data, sign-in and storage paths alike, so the refusal has to be
        // the same in all three.
        QCOMPARE(a.status, 400);
        // Nothing was written on the way.
        QCOMPARE(
            titles(request("GET", songs() + "&titulo=like.a*&order=titulo", {}, ana.accessToken)),
            (QStringList{"a", "a,b"}));
    }

    // Two requests are written to one socket without waiting between them. The lock makes the
    // first one slow, so a server that sends each answer as soon as it is ready would send the
    // second one first and fail here.
    void pipelinedAnswersKeepTheirOrder() {
        // The first request waits on a lock another session holds; the second needs nothing.
        BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        // The lock must hold back a plain read of the table, or the first answer would arrive
        // early and the check for zero waiting bytes would fail.
        const auto bloqueo = base.bloquear("public.generos");
        QVERIFY(bloqueo);
        const QUrl url(Backend::get().url);
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(10000));
        const QByteArray headers = "Host: " + url.authority().toUtf8() +
                                   "\r\napikey: " + Backend::get().publishableKey.toUtf8() +
                                   "\r\nAuthorization: Bearer " + ana.accessToken.toUtf8() +
                                   "\r\n\r\n";
        // Both requests go out in one write, so the second is already waiting while the first is
        // blocked. Neither has a body; the blank line that ends the headers ends the request.
        socket.write("GET /rest/v1/generos?iglesia_id=eq." + church.toUtf8() + " HTTP/1.1\r\n" +
                     headers + "GET /rest/v1/no_existe HTTP/1.1\r\n" + headers);
        QVERIFY(socket.waitForBytesWritten(10000));
        // Other requests are answered meanwhile; on this connection nothing may come first.
        QCOMPARE(request("GET", songs() + "&titulo=eq.a", {}, ana.accessToken).status, 200);
        // The wait also runs the event loop, so anything the server had sent would now be in the
        // socket's buffer. Without it, zero bytes could just mean that nothing had been read yet.
        QTest::qWait(50);
        QCOMPARE(socket.bytesAvailable(), 0);

        // Only now can the first request go on. Both answers are expected to follow within the 20
        // seconds below.
        QVERIFY(BaseLocal::soltar(*bloqueo));
        QByteArray answers;
        QVERIFY(QTest::qWaitFor(
            [&] {
                socket.waitForReadyRead(20);
                answers += socket.readAll();
                // Two status lines show that both answers have begun. The closing brace shows that
                // the second is complete: it is an error object, while the first answer is an
                // array and ends in a bracket.
                return answers.count("HTTP/1.1 ") == 2 && answers.endsWith("}");
            },
            20000));
        QVERIFY2(answers.startsWith("HTTP/1.1 200"), answers);
        // The first answer starts at position 0, so a 404 found at any later position belongs to
        // the second request.
        QVERIFY2(answers.indexOf("HTTP/1.1 404") > 0, answers);
    }

    void queryValuesDecodeAsForms() {
        const QString id = uuid();
        QCOMPARE(
            upsertSong(QJsonObject{{"id", id}, {"iglesia_id", church}, {"titulo", "C++ y más"}})
                .status,
            201);
        // "+" stands for a space; a plus sign travels as %2B.
        const Answer a =
            request("GET", songs() + "&titulo=eq.C%2B%2B+y+m%C3%A1s", {}, ana.accessToken);
        QCOMPARE(titles(a), QStringList{"C++ y más"});
        // The song is removed again so that the church is back to its five songs. A removal that
        // does not ask for the rows back answers 204.
        QCOMPARE(request("DELETE", "/rest/v1/canciones?id=eq." + id, {}, ana.accessToken).status,
                 204);
    }

    void singularAnswers() {
        // This media type asks for a single bare object in place of an array. It therefore needs
        // exactly one matching row: "b" matches one, while the unfiltered list matches several and
        // is refused with 406.
        const Headers one{{"Accept", "application/vnd.pgrst.object+json"}};
        const Answer a = request("GET", songs() + "&titulo=eq.b", {}, ana.accessToken, one);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.object().value("titulo").toString(), "b");
        const Answer many = request("GET", songs(), {}, ana.accessToken, one);
        QCOMPARE(many.status, 406);
        QCOMPARE(many.object().value("code").toString(), "PGRST116");
    }

    // Follows one song and one genre through the ways a duplicate can be handled. The song is not
    // deleted, so from here on the church has one more than the five of initTestCase.
    void upsertResolutions() {
        const QString id = uuid();
        const QJsonObject song{
            {"id", id}, {"iglesia_id", church}, {"titulo", "Nueva"}, {"bpm", 90}};
        const Answer created = upsertSong(song);
        QCOMPARE(created.status, 201);
        QCOMPARE(created.array().first().toObject().value("tono").toString(), "");
        // Merging a row that exists changes only what was sent: the tempo stays.
        const Answer merged =
            upsertSong(QJsonObject{{"id", id}, {"iglesia_id", church}, {"titulo", "Nueva 2"}});
        // 201 stands for a row that was created and 200 for one that already existed, so the
        // status alone tells the caller which of the two happened.
        QCOMPARE(merged.status, 200);
        QCOMPARE(merged.array().first().toObject().value("titulo").toString(), "Nueva 2");
        QCOMPARE(merged.array().first().toObject().value("bpm").toInt(), 90);
        // Minimal answers carry no body.
        const Answer minimal = upsertSong(song, "resolution=merge-duplicates,return=minimal");
        QVERIFY(minimal.status == 200 || minimal.status == 204);
        QVERIFY(minimal.body.isEmpty());

        // The genre has no id, so a repeat cannot clash on the primary key. on_conflict names the
        // two columns whose combination must be unique, and the duplicate is recognised by those.
        const QJsonObject genre{{"iglesia_id", church}, {"nombre", "Balada"}};
        const Headers ignore{{"Prefer", "resolution=ignore-duplicates,return=representation"}};
        const Answer first = requestJson("POST", "/rest/v1/generos?on_conflict=iglesia_id,nombre",
                                         genre, ana.accessToken, ignore);
        QCOMPARE(first.status, 201);
        QCOMPARE(first.array().size(), 1);
        const Answer second = requestJson("POST", "/rest/v1/generos?on_conflict=iglesia_id,nombre",
                                          genre, ana.accessToken, ignore);
        // A skipped duplicate keeps the status 201. The caller sees that nothing was stored only
        // from the empty array.
        QCOMPARE(second.status, 201);
        QCOMPARE(second.array().size(), 0);
        // Without a resolution the duplicate is a conflict.
        const Answer plain = requestJson("POST", "/rest/v1/generos", genre, ana.accessToken);
        QCOMPARE(plain.status, 409);
        // 23505 is PostgreSQL's code for a unique violation, passed on in the body while the HTTP
        // status becomes 409.
        QCOMPARE(plain.object().value("code").toString(), "23505");
        // Three attempts were made; one row shows that neither the ignored nor the refused one
        // left anything behind.
        QCOMPARE(request("GET", "/rest/v1/generos?iglesia_id=eq." + church + "&nombre=eq.Balada",
                         {}, ana.accessToken)
                     .array()
                     .size(),
                 1);
    }

    // Takes one member through its whole life. Each step reads what the step before it wrote, so
    // their order matters.
    void insertUpdateDelete() {
        const QString id = uuid();
        const Answer inserted = requestJson("POST", "/rest/v1/miembros",
                                            QJsonObject{{"id", id},
                                                        {"iglesia_id", church},
                                                        {"nombre", "Beto"},
                                                        {"correo", ""},
                                                        {"telefono", "555"},
                                                        {"rol", "colaborador"}},
                                            ana.accessToken);
        QCOMPARE(inserted.status, 201);
        // Without a Prefer header a write returns no rows, so the body is empty. The steps below
        // ask for "return=representation" where they need to see the stored row.
        QVERIFY(inserted.body.isEmpty());
        const QString one = "/rest/v1/miembros?id=eq." + id;
        // The date goes in as a JSON array and must come back as one, not as PostgreSQL's text
        // form with braces.
        const Answer patched =
            requestJson("PATCH", one, QJsonObject{{"fechas_bloqueadas", QJsonArray{"2025-03-01"}}},
                        ana.accessToken, {{"Prefer", "return=representation"}});
        QCOMPARE(patched.status, 200);
        QCOMPARE(patched.array().first().toObject().value("fechas_bloqueadas").toArray(),
                 QJsonArray{"2025-03-01"});
        QCOMPARE(patched.array().first().toObject().value("bio").toString(), "");
        QCOMPARE(
            requestJson("PATCH", one, QJsonObject{{"telefono", "777"}}, ana.accessToken).status,
            204);
        // Neither a write nor a removal runs without a filter.
        QCOMPARE(requestJson("PATCH", "/rest/v1/miembros", QJsonObject{{"telefono", "1"}},
                             ana.accessToken)
                     .status,
                 400);
        QCOMPARE(request("DELETE", "/rest/v1/miembros", {}, ana.accessToken).status, 400);
        const Answer removed = request("DELETE", "/rest/v1/miembros?id=in.(" + id + ")", {},
                                       ana.accessToken, {{"Prefer", "return=representation"}});
        QCOMPARE(removed.status, 200);
        // The removed row comes back as it was just before deletion. "777" confirms the filtered
        // update and also shows that the refused update, which carried "1", changed nothing.
        QCOMPARE(removed.array().first().toObject().value("telefono").toString(), "777");
        QCOMPARE(request("GET", one, {}, ana.accessToken).body, "[]");
    }

    // The shape of the answer follows what the procedure returns: one record is a bare object, a
    // set of rows is an array, and a procedure with nothing to say may answer with or without 204.
    void procedureAnswerShapes() {
        const Answer link =
            requestJson("POST", "/rest/v1/rpc/enlace_invitacion",
                        QJsonObject{{"ig", church}, {"renovar", false}}, ana.accessToken);
        QCOMPARE(link.status, 200);
        QVERIFY(!link.object().value("codigo").toString().isEmpty());
        QVERIFY(link.object().value("expira").isString());
        const Answer list = requestJson("POST", "/rest/v1/rpc/antes_de_eliminar_cuenta",
                                        QJsonObject{}, ana.accessToken);
        QCOMPARE(list.status, 200);
        QVERIFY(list.json().isArray());
        // This is the church from initTestCase, the only one ana creates in these tests.
        QCOMPARE(list.array().first().toObject().value("nombre").toString(), "Iglesia de datos");
        QVERIFY(list.array().first().toObject().value("se_borra").isBool());
        const Answer none = requestJson(
            "POST", "/rest/v1/rpc/registrar_dispositivo",
            QJsonObject{{"token", "abc123"}, {"plataforma", "macos"}, {"entorno", "production"}},
            ana.accessToken);
        QVERIFY2(none.status == 204 || none.status == 200, none.body.constData());
        // A message raised by a procedure reaches the caller unchanged.
        const Answer refused =
            requestJson("POST", "/rest/v1/rpc/unirse_con_codigo",
                        QJsonObject{{"codigo_invitacion", "NOEXISTE"}}, ana.accessToken);
        QCOMPARE(refused.status, 400);
        // P0001 is the code PostgreSQL gives to an exception raised by a procedure's own code.
        // "violates" is its wording for a broken constraint, so finding it would mean that a raw
        // database error had leaked through.
        QCOMPARE(refused.object().value("code").toString(), "P0001");
        QVERIFY(!refused.object().value("message").toString().isEmpty());
        QVERIFY(!refused.object().value("message").toString().contains("violates"));
        const Answer missing =
            requestJson("POST", "/rest/v1/rpc/no_existe", QJsonObject{{"a", 1}}, ana.accessToken);
        QCOMPARE(missing.status, 404);
        // PGRST202 marks a procedure that cannot be found by name and arguments. It is distinct
        // from the code of an unknown table, 42P01.
        QCOMPARE(missing.object().value("code").toString(), "PGRST202");
    }

    // "who" selects the token that the test slot builds, and "%1" in a body stands for the church
    // id. The codes come from two places: those starting with PGRST from the gateway's protocol,
    // the five-character ones from PostgreSQL.
    void refusalsAndErrors_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString genre = QString(R"({"iglesia_id":"%1","nombre":"X"})");
        // The same body and the same code, 42501, give two statuses: 401 when nobody is signed in,
        // as signing in might help, and 403 in the next row, where the user is known but not
        // allowed.
        QTest::newRow("anon write") << QByteArray("POST") << "/rest/v1/generos" << genre.toUtf8()
                                    << "anon" << 401 << "42501";
        QTest::newRow("stranger write") << QByteArray("POST") << "/rest/v1/generos"
                                        << genre.toUtf8() << "otro" << 403 << "42501";
        // The id is well formed but names no church of ana's. The expected code is 42501, a
        // refusal of access, and not 23503, PostgreSQL's code for a broken foreign key.
        QTest::newRow("foreign key")
            << QByteArray("POST") << "/rest/v1/generos"
            << QByteArray(R"({"iglesia_id":"00000000-0000-4000-8000-000000000000","nombre":"X"})")
            << "ana" << 403 << "42501";
        QTest::newRow("bad uuid") << QByteArray("GET") << "/rest/v1/miembros?id=eq.nada"
                                  << QByteArray() << "ana" << 400 << "22P02";
        QTest::newRow("unknown filter column") << QByteArray("GET") << "/rest/v1/miembros?nada=eq.1"
                                               << QByteArray() << "ana" << 400 << "42703";
        QTest::newRow("unknown operator") << QByteArray("GET") << "/rest/v1/miembros?nombre=casi.x"
                                          << QByteArray() << "ana" << 400 << "PGRST100";
        QTest::newRow("unknown body column")
            << QByteArray("POST") << "/rest/v1/generos" << QByteArray(R"({"nada":1})") << "ana"
            << 400 << "PGRST204";
        QTest::newRow("not json") << QByteArray("POST") << "/rest/v1/generos" << QByteArray("{no")
                                  << "ana" << 400 << "PGRST102";
        // Ordinary literals are used here because the byte itself must be in the body. In a raw
        // string, \x01 would remain four visible characters.
        QTest::newRow("raw control character")
            << QByteArray("POST") << "/rest/v1/generos"
            << QByteArray("{\"iglesia_id\":\"%1\",\"nombre\":\"X\x01\"}") << "ana" << 400
            << "PGRST102";
        QTest::newRow("raw control character in a procedure's arguments")
            << QByteArray("POST") << "/rest/v1/rpc/enlace_invitacion"
            << QByteArray("{\"ig\":\"%1\",\"renovar\":false,\"nota\":\"\x1f\"}") << "ana" << 400
            << "PGRST102";
        QTest::newRow("unknown table")
            << QByteArray("GET") << "/rest/v1/nada" << QByteArray() << "ana" << 404 << "42P01";
        // The answer is the same as for a table that does not exist, so a caller cannot learn from
        // it that this one does.
        QTest::newRow("private schema") << QByteArray("GET") << "/rest/v1/claves_claude"
                                        << QByteArray() << "ana" << 404 << "42P01";
        // Token errors have two codes: PGRST303 when the signature holds but a time claim does
        // not, and PGRST301 when the token cannot be verified at all.
        QTest::newRow("expired token") << QByteArray("GET") << "/rest/v1/iglesias" << QByteArray()
                                       << "vencido" << 401 << "PGRST303";
        QTest::newRow("forged token") << QByteArray("GET") << "/rest/v1/iglesias" << QByteArray()
                                      << "falso" << 401 << "PGRST301";
        QTest::newRow("token not yet valid") << QByteArray("GET") << "/rest/v1/iglesias"
                                             << QByteArray() << "temprano" << 401 << "PGRST303";
        QTest::newRow("token issued ahead") << QByteArray("GET") << "/rest/v1/iglesias"
                                            << QByteArray() << "adelantado" << 401 << "PGRST303";
    }
    // Runs once per row of the table above, with the token chosen by "who".
    void refusalsAndErrors() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Static, because the slot runs once for every row: the second user is signed up on the
        // first run and reused afterwards.
        static const User otro = signUpConfirmed("Otro");
        QString token;
        // Ten seconds past "exp" must already be too late. The tolerance for clocks that differ
        // must not stretch a token's life that far.
        const QJsonObject claims{
            {"sub", ana.id}, {"role", "authenticated"}, {"exp", nowSeconds() - 10}};
        // "anon" matches no branch and leaves the token empty. "temprano" and "adelantado" are
        // signed with the right key and have an hour left, so the one claim set 600 seconds ahead
        // is the only ground for refusal. "falso" is signed with another key, and its service_role
        // must not count.
        if (who == "ana")
            token = ana.accessToken;
        else if (who == "otro")
            token = otro.accessToken;
        else if (who == "vencido")
            token = signJwt(claims, Backend::get().jwtSecret);
        else if (who == "temprano" || who == "adelantado")
            token = signJwt(QJsonObject{{"sub", ana.id},
                                        {"role", "authenticated"},
                                        {"exp", nowSeconds() + 3600},
                                        {who == "temprano" ? "nbf" : "iat", nowSeconds() + 600}},
                            Backend::get().jwtSecret);
        else if (who == "falso")
            token = signJwt(QJsonObject{{"sub", ana.id}, {"role", "service_role"}},
                            "otra-clave-cualquiera-de-32-bytes!");
        // A body without "%1" passes through unchanged; Qt only logs a warning about the missing
        // placeholder.
        const Answer a = request(method, path, QString::fromUtf8(body).arg(church).toUtf8(), token);
        QCOMPARE(a.status, status);
        QCOMPARE(a.object().value("code").toString(), code);
        // Clients read all of these fields, so each must be present even where it has nothing to
        // tell.
        QVERIFY(a.object().contains("message") && a.object().contains("details") &&
                a.object().contains("hint"));
    }

    void filtersPastTheirBoundsAreRefused_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("huge");
        // The outer group counts as the first level, so the lambda adds levels - 1 inner ones. At
        // 101 this is one more than the hundred-level query that readsFollowTheGrammar expects to
        // be served, and the two together pin the limit from both sides.
        const auto nested = [](const QString& head, int levels) {
            return head + "=(" + QString("or(").repeated(levels - 1) + "titulo.eq.a" +
                   QString(")").repeated(levels - 1) + ")";
        };
        QTest::newRow("nested a level too deep") << nested("or", 101) << "nested" << false;
        QTest::newRow("negated, a level too deep") << nested("not.and", 101) << "nested" << false;
        QTest::newRow("group left open") << "or=(titulo.eq.a,or(titulo.eq.b)"
                                         << "not closed" << false;
        QStringList items;
        for (int i = 0; i < 20000; ++i)
            items << "x" + QString::number(i);
        // What once overflowed a worker's stack and took the whole server down (a 170 KB
        // address), and what reached PostgreSQL's own stack limit. An address cap in front of
        // the grammar may refuse them first.
        QTest::newRow("nested 20,000 levels") << nested("or", 20000) << "nested" << true;
        // Flat and not nested, so the depth limit does not apply and a separate bound on the
        // number of conditions has to catch it. The query is about 12 KB long.
        QTest::newRow("1,001 conditions")
            << "or=(" + QStringList(1001, "titulo.eq.a").join(",") + ")"
            << "conditions" << true;
        // The items run from x0 to x19999, which makes an address of roughly 129 KB. No condition
        // is nested here; only the length of the list is at fault.
        QTest::newRow("list of 20,000 items") << "etiquetas=not.in.(" + items.join(",") + ")"
                                              << "items" << true;
    }
    void filtersPastTheirBoundsAreRefused() {
        QFETCH(QString, query);
        QFETCH(QString, details);
        QFETCH(bool, huge);
        // Sent without a token: a filter past its bounds is refused for its form, before it
        // matters who is asking.
        const Answer a = request("GET", "/rest/v1/canciones?" + query);
        // For the rows marked huge, 414 is accepted in place of the grammar's own refusal, and its
        // body is then not examined. The other rows must reach the grammar.
        if (!(huge && a.status == 414)) {
            QCOMPARE(a.status, 400);
            QCOMPARE(a.object().value("code").toString(), "PGRST100");
            QVERIFY2(a.object().value("details").toString().contains(details), a.body.left(500));
            QVERIFY(a.object().contains("message") && a.object().contains("hint"));
        }
        // A clear answer, not the request echoed back.
        QVERIFY2(a.body.size() < 2000, a.body.left(500));
        // The server lives on.
        QCOMPARE(request("GET", songs() + "&titulo=eq.b", {}, ana.accessToken).status, 200);
    }

    // A stranger gets no error for reading or updating another church's songs; the rows are simply
    // not there for him. The last read as ana is what proves that nothing was changed.
    void churchesStayApart() {
        const User beto = signUpConfirmed("Beto");
        QCOMPARE(request("GET", "/rest/v1/iglesias?select=*", {}, beto.accessToken).body, "[]");
        QCOMPARE(request("GET", songs(), {}, beto.accessToken).body, "[]");
        const Answer patched = requestJson("PATCH", songs(), QJsonObject{{"titulo", "robado"}},
                                           beto.accessToken, {{"Prefer", "return=representation"}});
        QCOMPARE(patched.body, "[]");
        QCOMPARE(request("GET", songs() + "&titulo=eq.robado", {}, ana.accessToken).body, "[]");
        // Anonymous callers read nothing of any church.
        const Answer anon = request("GET", "/rest/v1/iglesias?select=id", {});
        QVERIFY(anon.status == 401 || anon.body == "[]");
    }

    // Writes one row more than the cap, so that a full read must be cut exactly once. With the
    // default of 1000 that means 1001 rows, sent in a single request, so the cap may not apply to
    // inserts.
    void readsAreCapped() {
        const int cap = Backend::get().all.value("VELKARO_MAX_ROWS", "1000").toInt();
        QJsonArray rows;
        // The number is padded to five digits so that sorting by text follows the count. Without
        // the zeros, "g10" would come before "g2" and the row left over would not be the last one.
        for (int i = 0; i <= cap; ++i)
            rows.append(QJsonObject{{"iglesia_id", church},
                                    {"nombre", QString("g%1").arg(i, 5, 10, QChar('0'))}});
        const Answer inserted =
            requestJson("POST", "/rest/v1/generos?columns=%22iglesia_id%22,%22nombre%22", rows,
                        ana.accessToken, {{"Prefer", "return=minimal"}});
        QCOMPARE(inserted.status, 201);
        const QString all =
            "/rest/v1/generos?iglesia_id=eq." + church + "&nombre=like.g*&order=nombre";
        // No limit is sent, so the cut can only come from the server. The filter on "g" keeps
        // genres of other tests, such as "Balada", out of the count.
        const Answer first = request("GET", all, {}, ana.accessToken);
        QCOMPARE(first.array().size(), cap);
        QCOMPARE(first.header("content-range"), QString("0-%1/*").arg(cap - 1).toUtf8());
        // Continuing at the cap must give the single remaining row, g01000 by default, with
        // nothing lost or repeated at the seam.
        const Answer rest =
            request("GET", all + QString("&offset=%1").arg(cap), {}, ana.accessToken);
        QCOMPARE(rest.array().size(), 1);
        QCOMPARE(rest.array().first().toObject().value("nombre").toString(),
                 QString("g%1").arg(cap, 5, 10, QChar('0')));
    }

    // A token's "nbf" and "iat" may lie a little ahead, as clocks differ; further ahead the
    // token is not valid yet.
    void tokensFromTheFuture_data() {
        QTest::addColumn<QString>("claim");
        QTest::addColumn<QJsonValue>("ahead");
        QTest::addColumn<bool>("valid");
        QTest::newRow("nbf now") << "nbf" << QJsonValue(0) << true;
        // The limit itself still counts as valid, and the next row, one second further, does not.
        // The pair fixes the comparison as inclusive.
        QTest::newRow("nbf within the skew") << "nbf" << QJsonValue(jwtClockSkew) << true;
        QTest::newRow("nbf past the skew") << "nbf" << QJsonValue(jwtClockSkew + 1) << false;
        QTest::newRow("iat within the skew") << "iat" << QJsonValue(jwtClockSkew - 5) << true;
        QTest::newRow("iat a day ahead") << "iat" << QJsonValue(86400) << false;
        // A claim of the wrong type must not be treated as absent, or a token could get past the
        // check by giving its time as text.
        QTest::newRow("nbf not a number") << "nbf" << QJsonValue("0") << false;
    }
    void tokensFromTheFuture() {
        QFETCH(QString, claim);
        QFETCH(QJsonValue, ahead);
        QFETCH(bool, valid);
        // The same moment is used to build the claims and to check them, so the rows at the exact
        // limit cannot tip over when the clock ticks in between.
        const qint64 now = nowSeconds();
        QJsonObject claims{{"sub", ana.id}, {"role", "authenticated"}, {"exp", now + 3600}};
        // Numbers are offsets and become absolute times; anything else, such as the string "0", is
        // put in as it is.
        claims.insert(claim, ahead.isDouble() ? QJsonValue(now + ahead.toInteger()) : ahead);
        const JwtCheck check =
            verifyJwt(signJwt(claims, Backend::get().jwtSecret), Backend::get().jwtSecret, now);
        QCOMPARE(check.claims.has_value(), valid);
        if (!valid) QCOMPARE(check.failure, JwtFailure::NotYetValid);
    }

    // JSON as RFC 8259 writes it, and nothing Qt's reader also lets through.
    void jsonIsReadStrictly_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // The raw strings leave the escapes for the JSON reader to handle. Ordinary literals are
        // used in the rows that need an actual byte in the text.
        QTest::newRow("object") << QByteArray(R"( {"a": [1, -0.5e+3, true, null, "x"]} )") << true;
        QTest::newRow("scalar") << QByteArray(R"("texto")") << true;
        QTest::newRow("escapes") << QByteArray("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"]") << true;
        // One character outside the basic plane is written as two escapes that belong together.
        // Either half alone, as in the rows for lone surrogates, is refused.
        QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\ude00"])") << true;
        // JSON requires escapes only for characters below U+0020, so DEL (U+007F) may stand in a
        // string as it is.
        QTest::newRow("DEL and UTF-8") << QByteArray("[\"\x7f \xc3\xb1\"]") << true;
        QTest::newRow("U+0001 in a string") << QByteArray("[\"a\x01b\"]") << false;
        QTest::newRow("raw tab in a string") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("raw line break in a key") << QByteArray("{\"a\nb\": 1}") << false;
        // In a raw string this remains a backslash, an x and two digits. C++ knows that escape,
        // but JSON does not.
        QTest::newRow("unknown escape") << QByteArray(R"(["\x41"])") << false;
        QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud800"])") << false;
        QTest::newRow("lone low surrogate") << QByteArray(R"(["\udc00x"])") << false;
        QTest::newRow("short unicode escape") << QByteArray(R"(["\u00e"])") << false;
        QTest::newRow("number ending in a point") << QByteArray("[1.]") << false;
        QTest::newRow("number starting with a point") << QByteArray("[.5]") << false;
        QTest::newRow("leading zero") << QByteArray("[01]") << false;
        QTest::newRow("plus sign") << QByteArray("[+1]") << false;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[1]") << false;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
        QTest::newRow("vertical tab as space") << QByteArray("[\x0b1]") << false;
        QTest::newRow("two values") << QByteArray("[1] [2]") << false;
        QTest::newRow("cut short") << QByteArray("{\"a\": \"b") << false;
        QTest::newRow("empty") << QByteArray("  ") << false;
        // 200,000 open brackets must end in a plain refusal. A reader that calls itself for each
        // level without a bound would run out of stack here.
        QTest::newRow("deep and open") << QByteArray(200000, '[') << false;
    }
    void jsonIsReadStrictly() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(parseJson(text).has_value(), valid);
    }

    // A token whose header names no algorithm, or another than the one accepted, is told so.
    void refusedAlgorithmsAreNamed_data() {
        // The tokens differ in their header only; the claims are valid and ten minutes from
        // expiry, so the header is the one ground for refusal.
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("none") << QByteArray(R"({"alg":"none","typ":"JWT"})");
        QTest::newRow("no alg") << QByteArray(R"({"typ":"JWT"})");
        QTest::newRow("HS512") << QByteArray(R"({"alg":"HS512","typ":"JWT"})");
    }
    void refusedAlgorithmsAreNamed() {
        QFETCH(QByteArray, header);
        const QByteArray claims = QJsonDocument(QJsonObject{{"sub", ana.id},
                                                            {"role", "authenticated"},
                                                            {"exp", nowSeconds() + 600}})
                                      .toJson(QJsonDocument::Compact);
        // The token ends in a dot with an empty signature after it. Since the message must name
        // the algorithm, that has to be checked before the signature is looked at.
        const QString token =
            QString::fromLatin1(base64Url(header) + '.' + base64Url(claims) + '.');
        const Answer data = request("GET", "/rest/v1/iglesias", {}, token);
        QCOMPARE(data.status, 401);
        QCOMPARE(data.object().value("code").toString(), "PGRST301");
        QVERIFY2(data.object().value("message").toString().contains("algorithm"), data.body);
        // The same token is refused differently by the two interfaces: the data side answers 401
        // with a "message", the sign-in side 403 with a "msg".
        const Answer auth = request("GET", "/auth/v1/user", {}, token);
        QCOMPARE(auth.status, 403);
        QVERIFY2(auth.object().value("msg").toString().contains("algorithm"), auth.body);
    }

    // Bodies are JSON: another media type is refused before anything is written, whatever its
    // parameters or case; a request without a body is not judged by its type.
    void bodiesAreJson_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // "@" stands for the church id and "$" for the name of the data row, so the genres of
        // different rows cannot be mistaken for one another.
        const QByteArray genre = R"({"iglesia_id":"@","nombre":"Tipo $"})";
        const QString genres = "/rest/v1/generos";
        QTest::newRow("text") << QByteArray("POST") << genres << QByteArray("text/plain") << genre
                              << 415;
        QTest::newRow("xml") << QByteArray("POST") << genres << QByteArray("application/xml")
                             << genre << 415;
        QTest::newRow("csv") << QByteArray("POST") << genres << QByteArray("text/csv")
                             << QByteArray("iglesia_id,nombre\n@,Tipo $") << 415;
        QTest::newRow("form") << QByteArray("POST") << genres
                              << QByteArray("application/x-www-form-urlencoded")
                              << QByteArray("iglesia_id=@&nombre=Tipo+%23") << 415;
        // No test here creates a genre called "Nadie". The refusal therefore cannot depend on
        // there being a row to update: the type is judged first.
        QTest::newRow("update as text")
            << QByteArray("PATCH") << genres + "?iglesia_id=eq.@&nombre=eq.Nadie"
            << QByteArray("text/plain") << QByteArray(R"({"nombre":"Tipo $"})") << 415;
        QTest::newRow("procedure as text")
            << QByteArray("POST") << QString("/rest/v1/rpc/enlace_invitacion")
            << QByteArray("text/plain") << QByteArray(R"({"ig":"@","renovar":false})") << 415;
        QTest::newRow("json with charset")
            << QByteArray("POST") << genres << QByteArray("application/json; charset=utf-8")
            << genre << 201;
        QTest::newRow("json in capitals")
            << QByteArray("POST") << genres << QByteArray("Application/JSON") << genre << 201;
        // The type is text/plain again, yet there is no body for it to describe. The removal
        // matches no row and still succeeds with 204.
        QTest::newRow("removal without body")
            << QByteArray("DELETE") << genres + "?iglesia_id=eq.@&nombre=eq.Nadie"
            << QByteArray("text/plain") << QByteArray() << 204;
        QTest::newRow("read without body") << QByteArray("GET") << genres + "?iglesia_id=eq.@"
                                           << QByteArray("text/plain") << QByteArray() << 200;
    }
    void bodiesAreJson() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // This is the name the row's body would store, so the read at the end can tell whether the
        // write took place.
        const QString name = "Tipo " + QString::fromUtf8(QTest::currentDataTag());
        body.replace("@", church.toUtf8()).replace("$", QTest::currentDataTag());
        const Answer a = request(method, path.replace("@", church), body, ana.accessToken,
                                 {{"Content-Type", type}});
        QCOMPARE(a.status, status);
        if (status == 415) {
            QCOMPARE(a.object().value("code").toString(), "PGRST107");
            // The message has to repeat the refused type, so the sender can see what the server
            // took the body to be.
            QVERIFY2(a.object().value("message").toString().contains(QString::fromUtf8(type)),
                     a.body);
        }
        const Answer written = request("GET",
                                       "/rest/v1/generos?iglesia_id=eq." + church + "&nombre=eq." +
                                           QString::fromLatin1(QUrl::toPercentEncoding(name)),
                                       {}, ana.accessToken);
        QCOMPARE(written.array().size(), status == 201 ? 1 : 0);
    }

    // An object without columns inserts a row of the table's defaults; an update without
    // columns is refused.
    void writesWithoutColumns() {
        const BaseLocal base;
        QVERIFY2(base.problema().isEmpty(), qPrintable(base.problema()));
        // Part of a fresh id goes into the name, so runs against the same database do not clash
        // over the table.
        const QString table = "por_defecto_" + BaseLocal::nuevoId().left(8);
        // Every column has a default, so an empty object is a complete row. Rights go to
        // service_role alone, which is why the requests below use the secret key and no user
        // token. The table is expected to be served straight after it is created.
        const Respuesta creada =
            base.admin(QString("create table public.%1 (id uuid primary key default "
                               "gen_random_uuid(), n integer not null default 7); "
                               "grant all on public.%1 to service_role;")
                           .arg(table));
        QVERIFY2(creada.ok, qPrintable(creada.error));
        const QString secret = Backend::get().secretKey;
        const Headers service{{"apikey", secret.toUtf8()}, {"Prefer", "return=representation"}};
        const Answer one = requestJson("POST", "/rest/v1/" + table, QJsonObject{}, {}, service);
        QCOMPARE(one.status, 201);
        QCOMPARE(one.array().size(), 1);
        QCOMPARE(one.array().first().toObject().value("n").toInt(), 7);
        // An array of empty objects must give one row per object. With no columns to list, the
        // number of rows is easily lost on the way to the SQL.
        const Answer two = requestJson("POST", "/rest/v1/" + table,
                                       QJsonArray{QJsonObject{}, QJsonObject{}}, {}, service);
        QCOMPARE(two.status, 201);
        QCOMPARE(two.array().size(), 2);
        // Merging has nothing to compare, because each row gets a new random id. It therefore
        // counts as an insert and answers 201.
        const Answer merged =
            requestJson("POST", "/rest/v1/" + table, QJsonObject{}, {},
                        {{"apikey", secret.toUtf8()},
                         {"Prefer", "resolution=merge-duplicates,return=representation"}});
        QCOMPARE(merged.status, 201);
        // Where the defaults are not a valid row, the database says so.
        const Answer song = requestJson("POST", "/rest/v1/canciones", QJsonObject{}, {}, service);
        QCOMPARE(song.status, 400);
        // 23502 is PostgreSQL's code for a null in a column that must not be null.
        QCOMPARE(song.object().value("code").toString(), "23502");
        const Answer update =
            requestJson("PATCH", "/rest/v1/" + table + "?n=eq.7", QJsonObject{}, {}, service);
        QCOMPARE(update.status, 400);
        QCOMPARE(update.object().value("code").toString(), "PGRST102");
        // One row, then two, then one from the merge make four. All still have n = 7, so the
        // refused update did not touch them.
        QCOMPARE(request("GET", "/rest/v1/" + table + "?n=eq.7", {}, {}, service).array().size(),
                 4);
        QVERIFY(base.admin(QString("drop table public.%1;").arg(table)).ok);
    }

    // A header block past the parser's limits is refused as such, not served as a request
    // without its key, and what followed it is not read as another request.
    void oversizedHeadersAreRefused_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        QByteArray many;
        for (int i = 0; i < 250; ++i)
            many += "x-campo-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("many fields") << many << 431;
        // A single field of 512 KB tests the limit on size, where the row before it tests the
        // limit on the number of fields.
        QTest::newRow("one large field") << "x-grande: " + QByteArray(512 * 1024, 'a') + "\r\n"
                                         << 431;
        // Cutting before field 20 keeps fields 0 to 19. This row shows that the request is served
        // when its headers are acceptable, so the 431 of the others is due to what was added.
        QTest::newRow("within the limits") << many.first(many.indexOf("x-campo-20:")) << 200;
    }
    void oversizedHeadersAreRefused() {
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        const QUrl url(Backend::get().url);
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        QVERIFY(socket.waitForConnected(10000));
        // This is sent as the body of the first request, with a matching Content-Length. A server
        // that gives up on the headers early misses that length, and may then take these bytes for
        // a second request and answer it too.
        const QByteArray smuggled = "GET /rest/v1/nada HTTP/1.1\r\nHost: x\r\n\r\n";
        socket.write(
            "GET /rest/v1/iglesias?select=id HTTP/1.1\r\nHost: " + url.authority().toUtf8() +
            "\r\napikey: " + Backend::get().publishableKey.toUtf8() + "\r\nAuthorization: Bearer " +
            ana.accessToken.toUtf8() + "\r\n" + extra +
            "Content-Length: " + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled);
        QByteArray answers;
        // The short wait lets the socket take in new data, and what arrives is added to the same
        // buffer on each turn of the polling below.
        const auto read = [&] {
            socket.waitForReadyRead(20);
            answers += socket.readAll();
        };
        if (status == 431) {
            // The connection ends after the one answer.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    read();
                    return socket.state() == QAbstractSocket::UnconnectedState;
                },
                20000));
            // Bytes that came in together with the close may still be in the buffer, so they are
            // collected before the answers are counted.
            answers += socket.readAll();
            QCOMPARE(answers.count("HTTP/1.1 "), 1);
        } else {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    read();
                    // The end of the headers followed by an opening bracket means that the JSON
                    // array of churches has begun. The wait cannot go by the closing of the
                    // connection, which may stay open after a normal answer.
                    return answers.contains("\r\n\r\n[");
                },
                20000));
        }
        QVERIFY2(answers.startsWith("HTTP/1.1 " + QByteArray::number(status)), answers.left(300));
    }
};

// Provides a main function with a QCoreApplication, so the tests have an event loop for their
// sockets and waits but need no display.
QTEST_GUILESS_MAIN(PruebaRest)
#include "tst_rest.moc"
