/*
 * Drives the storage endpoints over HTTP as three accounts and checks both the answers and what is
 * left stored. Qt Test runs initTestCase first, and it fills the accounts, church and member ids
 * that the other slots build their paths from. A typical case uploads under a path naming church,
 * folder and owner, asks for a signed address, then downloads through it to see the bytes and
 * headers really kept. Slots run in declaration order and files stay between them: the photo
 * ending in -a1b2c3d4.jpg, stored by the first case, is named again by later ones.
 */
#include "Backend.h"
#include "backend/server/Jwt.h"

#include <QTest>
#include <QThread>
#include <QUrlQuery>

// File storage with the church's access rules: members read and sign, photos are written by
// their own member, attachments by leaders and up.
class PruebaStorage : public QObject {
    Q_OBJECT

    User ana, carla, beto;
    // Set once in initTestCase and only read afterwards. A photo's path is church + "/fotos/" +
    // member id + "-" + a suffix, and the member id in it is what tells whose photo it is, so a
    // wrong id here would turn expected 200s into 403s.
    QString church, anaMember, carlaMember;

    // Returns the answer unchecked, since many callers expect a refusal. The upsert header is sent
    // in both cases, as "true" or "false", and the cache time is one year (365 * 86400 = 31536000
    // seconds), which photosAreNeverOverwritten expects back on download.
    static Answer upload(const QString& path, const QByteArray& bytes, const QString& token,
                         const QByteArray& type, bool upsert = false) {
        return request("POST", "/storage/v1/object/archivos/" + path, bytes, token,
                       {{"Content-Type", type},
                        {"x-upsert", upsert ? "true" : "false"},
                        {"cache-control", "max-age=31536000"}});
    }
    // Gives the whole answer rather than the address, because the status matters too: 404 stands
    // both for a file that is not there and for one the caller may not read. On success the
    // address is in "signedURL", ready for download().
    static Answer signOne(const QString& path, const QString& token, int seconds = 3600) {
        return requestJson("POST", "/storage/v1/object/sign/archivos/" + path,
                           QJsonObject{{"expiresIn", seconds}}, token);
    }
    // Downloads a signed address the way clients do: base + /storage/v1 + signedURL, no headers.
    static Answer download(const QString& signedUrl) {
        return request("GET", "/storage/v1" + signedUrl, {}, {}, {{"apikey", ""}});
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the remaining slots, so they need not check the ids
    // again. Ana, who creates the church, is its admin; Carla joins as a plain member; Beto joins
    // nothing and plays the stranger, which is why no member id is kept for him.
    void initTestCase() {
        ana = signUpConfirmed("Ana");
        carla = signUpConfirmed("Carla");
        beto = signUpConfirmed("Beto");
        church = createChurch(ana, "Iglesia de archivos");
        QVERIFY(joinChurch(ana, church, carla));
        anaMember = memberId(ana, church);
        carlaMember = memberId(carla, church);
        QVERIFY(!anaMember.isEmpty() && !carlaMember.isEmpty());
    }

    // Must store its photo before signingFollowsMembership and publicBucketNeedsNoKey, which reuse
    // this path. The bytes differ in each upload ("jpeg-1", "jpeg-2", "jpeg-3") so that the
    // download tells which one was kept, which a status alone would not.
    void photosAreNeverOverwritten() {
        const QString path = church + "/fotos/" + anaMember + "-a1b2c3d4.jpg";
        const Answer first = upload(path, "jpeg-1", ana.accessToken, "image/jpeg");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object().value("Key").toString(), "archivos/" + path);
        const Answer again = upload(path, "jpeg-2", ana.accessToken, "image/jpeg");
        QCOMPARE(again.status, 409);
        // The code is repeated in the body, as a string and not a number: toString() on a JSON
        // number would give an empty string and fail here.
        QCOMPARE(again.object().value("statusCode").toString(), "409");
        QCOMPARE(again.object().value("error").toString(), "Duplicate");
        const Answer signedOne = signOne(path, ana.accessToken);
        QCOMPARE(signedOne.status, 200);
        // Reading the file back shows that the refused second upload changed nothing, and that the
        // type and cache time of the first one came back as they were sent.
        const Answer got = download(signedOne.object().value("signedURL").toString());
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, "jpeg-1");
        QCOMPARE(got.header("content-type"), "image/jpeg");
        QCOMPARE(got.header("cache-control"), "max-age=31536000");
        // Only "x-upsert: true" replaces.
        QCOMPARE(upload(path, "jpeg-3", ana.accessToken, "image/jpeg", true).status, 200);
        QCOMPARE(
            download(signOne(path, ana.accessToken).object().value("signedURL").toString()).body,
            "jpeg-3");
    }

    // Covers the form upload, where the cache time and type travel in the parts instead of the
    // request's headers. The bare 3600 of the cacheControl field comes back as "max-age=3600", and
    // the type is that of the file part, not the multipart type of the request.
    void multipartAttachments() {
        const QString path = church + "/itinerario/item-1234abcd-cancion-final--2-.pdf";
        const QByteArray boundary = "limite-de-prueba";
        // The line break before each boundary belongs to the delimiter and not to the content, so
        // the file expected below ends at "contenido" with no trailing CRLF. Dropping one of these
        // breaks would alter the parts.
        const QByteArray body =
            "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" +
            boundary +
            "\r\nContent-Disposition: form-data; name=\"\"; filename=\"x.pdf\"\r\n"
            "Content-Type: application/pdf\r\n\r\n%PDF-1.4 contenido\r\n--" +
            boundary + "--\r\n";
        const Answer a =
            request("POST", "/storage/v1/object/archivos/" + path, body, ana.accessToken,
                    {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(a.status, 200);
        // Carla signs the file Ana uploaded: a plain member may read an attachment, though
        // writeRules shows that she may not write one.
        const Answer got =
            download(signOne(path, carla.accessToken).object().value("signedURL").toString());
        QCOMPARE(got.body, "%PDF-1.4 contenido");
        QCOMPARE(got.header("content-type"), "application/pdf");
        QCOMPARE(got.header("cache-control"), "max-age=3600");
    }

    // The owner column holds "ana" or "carla", which writeRules turns into member ids, or plain
    // text that goes into the file name as it stands. Each 403 has a 200 near it that differs in
    // who asks or whose photo it is, apart from the folder the rules do not know.
    void writeRules_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("status");
        QTest::newRow("member's own photo") << "carla"
                                            << "fotos"
                                            << "carla" << 200;
        QTest::newRow("another member's photo") << "carla"
                                                << "fotos"
                                                << "ana" << 403;
        QTest::newRow("attachment by a colaborador") << "carla"
                                                     << "itinerario"
                                                     << "item" << 403;
        QTest::newRow("stranger's photo") << "beto"
                                          << "fotos"
                                          << "ana" << 403;
        QTest::newRow("admin, any photo") << "ana"
                                          << "fotos"
                                          << "carla" << 200;
        QTest::newRow("outside the folders") << "ana"
                                             << "otros"
                                             << "x" << 403;
    }
    void writeRules() {
        QFETCH(QString, who);
        QFETCH(QString, folder);
        QFETCH(QString, owner);
        QFETCH(int, status);
        const User& u = who == "ana" ? ana : who == "carla" ? carla : beto;
        // For example, owner "carla" gives <church>/fotos/<Carla's member id>-<time>.jpg, while
        // "item" gives <church>/itinerario/item-<time>.jpg. The time in milliseconds keeps a row
        // that expects 200 from meeting an existing file and getting 409.
        const QString prefix = owner == "ana" ? anaMember : owner == "carla" ? carlaMember : owner;
        const QString path = church + "/" + folder + "/" + prefix + "-" +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + ".jpg";
        QCOMPARE(upload(path, "x", u.accessToken, "image/jpeg").status, status);
    }

    void signingFollowsMembership() {
        const QString photo = church + "/fotos/" + anaMember + "-firmas.jpg";
        QCOMPARE(upload(photo, "f", ana.accessToken, "image/jpeg").status, 200);
        // The stranger gets 404 and not 403, the same answer as for a file that does not exist, so
        // it does not tell him that the photo is there.
        QCOMPARE(signOne(photo, beto.accessToken).status, 404);
        QCOMPARE(signOne(photo, carla.accessToken).status, 200);

        // Signing many answers 200 with one entry per path asked, in the same order: the missing
        // file in the middle has its own error, and the repeated photo is signed again in the
        // third entry.
        const Answer many = requestJson(
            "POST", "/storage/v1/object/sign/archivos",
            QJsonObject{{"expiresIn", 86400},
                        {"paths", QJsonArray{photo, church + "/fotos/no-existe.jpg", photo}}},
            carla.accessToken);
        QCOMPARE(many.status, 200);
        const QJsonArray entries = many.array();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].toObject().value("path").toString(), photo);
        // isNull() holds for a key present with a null value; an absent key reads as Undefined and
        // fails. So each entry must carry both "error" and "signedURL", with null in the one that
        // does not apply. The check on the stranger's entry below relies on the same thing, and
        // fails too on an empty list.
        QVERIFY(entries[0].toObject().value("error").isNull());
        QVERIFY(entries[1].toObject().value("signedURL").isNull());
        QVERIFY(!entries[1].toObject().value("error").toString().isEmpty());
        QCOMPARE(download(entries[2].toObject().value("signedURL").toString()).body, "f");
        const Answer strangers = requestJson(
            "POST", "/storage/v1/object/sign/archivos",
            QJsonObject{{"expiresIn", 60}, {"paths", QJsonArray{photo}}}, beto.accessToken);
        QVERIFY(strangers.array().first().toObject().value("signedURL").isNull());

        // A signature opens only its own path, and only until it expires.
        const QString url =
            signOne(photo, carla.accessToken, 1).object().value("signedURL").toString();
        // The token is taken out of the photo's address and put on another path of the same
        // church, so the path is what no longer matches.
        const QString token = QUrlQuery(QUrl(url)).queryItemValue("token");
        const QString other = church + "/fotos/" + anaMember + "-a1b2c3d4.jpg";
        QCOMPARE(download("/object/sign/archivos/" + other + "?token=" + token).status, 400);
        // Two seconds are past the one second asked for even when times are cut to whole seconds.
        QThread::sleep(2);
        QCOMPARE(download(url).status, 400);
    }

    // A removal that the rules do not allow is not an error: the answer lists what was removed, so
    // Beto and Carla get "[]". Carla's case shows that being able to read a photo is not enough to
    // remove it.
    void removalFollowsTheWriteRules() {
        const QString photo = church + "/fotos/" + anaMember + "-quitar.jpg";
        QCOMPARE(upload(photo, "q", ana.accessToken, "image/jpeg").status, 200);
        // Signed before any removal and used on both sides of it. The 200 shows that the two
        // refused calls left the file alone; the later 404 comes from the missing file, since the
        // signature is still good for an hour.
        const QString url = signOne(photo, ana.accessToken).object().value("signedURL").toString();
        const QJsonObject body{{"prefixes", QJsonArray{photo}}};
        QCOMPARE(requestJson("DELETE", "/storage/v1/object/archivos", body, beto.accessToken).body,
                 "[]");
        QCOMPARE(requestJson("DELETE", "/storage/v1/object/archivos", body, carla.accessToken).body,
                 "[]");
        QCOMPARE(download(url).status, 200);
        const Answer removed =
            requestJson("DELETE", "/storage/v1/object/archivos", body, ana.accessToken);
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.array().size(), 1);
        QCOMPARE(removed.array().first().toObject().value("name").toString(), photo);
        QCOMPARE(download(url).status, 404);
    }

    // Each path is appended to the church id. The first would climb out of the church's folder,
    // %2E%2E is the same ".." once decoded, and %5C decodes to a backslash. All are refused as
    // keys with 400, before the 403 of the write rules comes into play.
    void badPathsAndKeys_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/fotos/../../x.jpg";
        QTest::newRow("encoded dot dot") << "/fotos/%2E%2E/x.jpg";
        QTest::newRow("empty segment") << "/fotos//x.jpg";
        QTest::newRow("backslash") << "/fotos/a%5Cb.jpg";
    }
    void badPathsAndKeys() {
        QFETCH(QString, path);
        // Sent byte for byte: HTTP clients would tidy the dot segments away.
        const Answer a = requestFrom(QHostAddress::LocalHost, "POST",
                                     "/storage/v1/object/archivos/" + church + path, "x",
                                     {{"Authorization", "Bearer " + ana.accessToken.toUtf8()},
                                      {"Content-Type", "image/jpeg"}});
        QCOMPARE(a.status, 400);
        QVERIFY2(a.body.contains("InvalidKey"), a.body);
    }

    void publicBucketNeedsNoKey() {
        // A new name for each run, because the upload does not ask to replace and a file left by
        // an earlier run would give 409 instead of 200.
        const QString name =
            "version-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + ".json";
        // Only the service key writes there; anyone reads.
        QCOMPARE(request("POST", "/storage/v1/object/descargas/" + name, "{}", ana.accessToken,
                         {{"Content-Type", "application/json"}})
                     .status,
                 403);
        const QString secret = Backend::get().secretKey;
        QCOMPARE(request("POST", "/storage/v1/object/descargas/" + name, R"({"version":"1.2"})",
                         secret,
                         {{"Content-Type", "application/json"}, {"apikey", secret.toUtf8()}})
                     .status,
                 200);
        const Answer got =
            request("GET", "/storage/v1/object/public/descargas/" + name, {}, {}, {{"apikey", ""}});
        QCOMPARE(got.status, 200);
        QCOMPARE(got.object().value("version").toString(), "1.2");
        // The public address serves the public bucket alone: a photo in "archivos" answers 404
        // there, though its path is right.
        const QString photo = church + "/fotos/" + anaMember + "-a1b2c3d4.jpg";
        QCOMPARE(
            request("GET", "/storage/v1/object/public/archivos/" + photo, {}, {}, {{"apikey", ""}})
                .status,
            404);
    }

    // Files are served so that a browser never runs them: the type as given, and pages, SVG and
    // XML as downloads.
    void activeTypesAreDownloads_data() {
        // The row with a charset mixes upper and lower case and adds a parameter, so the choice of
        // download has to be made on the bare type without regard to case, while the header must
        // still return the type exactly as uploaded.
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("attachment");
        QTest::newRow("html") << QByteArray("text/html") << true;
        QTest::newRow("html with charset") << QByteArray("Text/HTML; charset=utf-8") << true;
        QTest::newRow("svg") << QByteArray("image/svg+xml") << true;
        QTest::newRow("xml") << QByteArray("application/xml") << true;
        QTest::newRow("xhtml") << QByteArray("application/xhtml+xml") << true;
        QTest::newRow("jpeg") << QByteArray("image/jpeg") << false;
        QTest::newRow("pdf") << QByteArray("application/pdf") << false;
    }
    void activeTypesAreDownloads() {
        QFETCH(QByteArray, type);
        QFETCH(bool, attachment);
        // The row's name makes the path distinct, with spaces turned into hyphens to suit an
        // address: "html with charset" ends the path as "html-with-charset".
        const QString path = church + "/itinerario/item-" +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + "-" +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        // Every row stores the same SVG text, even those named jpeg and pdf, so the outcome
        // depends on the declared type and not on the content.
        QCOMPARE(upload(path, "<svg onload=\"alert(1)\"/>", ana.accessToken, type).status, 200);
        const Answer got =
            download(signOne(path, ana.accessToken).object().value("signedURL").toString());
        QCOMPARE(got.status, 200);
        QCOMPARE(got.header("content-type"), type);
        QCOMPARE(got.header("x-content-type-options"), "nosniff");
        QCOMPARE(got.header("content-disposition").startsWith("attachment"), attachment);
    }

    // A type or cache setting that could not be sent back as a header is refused, and nothing
    // is stored.
    void headerBytesAreChecked_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<bool>("multipart");
        // The literal is split because a hex escape takes every hex digit that follows: written in
        // one piece, \x0b would also swallow the "a" of "ain". The cache setting below is split
        // for the same reason, before "60".
        QTest::newRow("vertical tab, multipart") << QByteArray("text/pl\x0b"
                                                               "ain")
                                                 << QByteArray() << true;
        QTest::newRow("DEL, multipart") << QByteArray("text/plain\x7f") << QByteArray() << true;
        QTest::newRow("byte past ASCII, multipart")
            << QByteArray("text/plain; x=\xc3\xb1") << QByteArray() << true;
        QTest::newRow("no subtype") << QByteArray("texto") << QByteArray() << false;
        QTest::newRow("DEL in the header") << QByteArray("text/plain\x7f") << QByteArray() << false;
        QTest::newRow("vertical tab in the cache setting") << QByteArray("image/jpeg")
                                                           << QByteArray("max-age=\x0b"
                                                                         "60")
                                                           << true;
    }
    // Each row has one bad value. An empty cache column stands for the valid 3600, so the type is
    // what gets refused; the cache row has a valid type. Rows that are not multipart leave the
    // cache column unused.
    void headerBytesAreChecked() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, cache);
        QFETCH(bool, multipart);
        const QString path = church + "/itinerario/item-bytes-" +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + ".txt";
        const QString address = "/storage/v1/object/archivos/" + path;
        const Headers auth{{"Authorization", "Bearer " + ana.accessToken.toUtf8()}};
        Answer a;
        if (multipart) {
            const QByteArray boundary = "limite";
            const QByteArray body =
                "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" +
                (cache.isEmpty() ? QByteArray("3600") : cache) + "\r\n--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"\"; filename=\"x.txt\"\r\n"
                "Content-Type: " +
                type + "\r\n\r\ntexto\r\n--" + boundary + "--\r\n";
            a = requestFrom(
                QHostAddress::LocalHost, "POST", address, body,
                auth + Headers{{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        } else {
            a = requestFrom(QHostAddress::LocalHost, "POST", address, "texto",
                            auth + Headers{{"Content-Type", type}});
        }
        QCOMPARE(a.status, 400);
        // The refusal must not echo the offending bytes. The 404 on signing then shows that
        // nothing was stored, as Ana is admin and could sign the file if it existed.
        QVERIFY2(!a.body.contains('\x7f') && !a.body.contains('\x0b'), a.body);
        QCOMPARE(signOne(path, ana.accessToken).status, 404);
    }

    // A first folder that the bucket's rules read as a church id, and that is none.
    void folderThatIsNoId() {
        // 36 hyphens have the length of a UUID in text form (8-4-4-4-12 digits plus 4 hyphens) but
        // cannot be converted to one. The answer has to be the ordinary InvalidKey, without the
        // database's own words about invalid syntax for a uuid.
        const Answer a = upload(QString(36, QLatin1Char('-')) + "/fotos/" + anaMember + "-x.jpg",
                                "x", ana.accessToken, "image/jpeg");
        QCOMPARE(a.status, 400);
        QCOMPARE(a.object().value("error").toString(), "InvalidKey");
        const QString message = a.object().value("message").toString();
        QVERIFY2(!message.contains("syntax") && !message.contains("uuid"), a.body);
    }

    void bodiesThatAreNotJson_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // The "@" is replaced by the church id in the test; the other two rows have none and stay
        // as they are.
        QTest::newRow("sign one") << QByteArray("POST") << "sign/archivos/@/fotos/x.jpg";
        QTest::newRow("sign many") << QByteArray("POST") << "sign/archivos";
        QTest::newRow("remove") << QByteArray("DELETE") << "archivos";
    }
    void bodiesThatAreNotJson() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // The body stops after the colon, so it fails as JSON before any field can be looked at.
        const Answer a = request(method, "/storage/v1/object/" + path.replace("@", church),
                                 "{\"expiresIn\": ", ana.accessToken);
        QCOMPARE(a.status, 400);
        QVERIFY2(a.object().value("message").toString().contains("not valid JSON"), a.body);
    }

    void signedLinksOfAnotherAlgorithm() {
        const QString photo = church + "/fotos/" + anaMember + "-algoritmo.jpg";
        QCOMPARE(upload(photo, "x", ana.accessToken, "image/jpeg").status, 200);
        // The claims are those of a good link: the path of a file that exists and an expiry ten
        // minutes ahead. That leaves the algorithm as the reason for the refusal, which the
        // message must name.
        const QByteArray claims = QJsonDocument(QJsonObject{{"url", "archivos/" + photo},
                                                            {"exp", backend::nowSeconds() + 600}})
                                      .toJson(QJsonDocument::Compact);
        // The final dot leaves the third part, the signature, empty, which is the form of an
        // unsigned JWT.
        const QString token = QString::fromLatin1(backend::base64Url(R"({"alg":"none"})") + '.' +
                                                  backend::base64Url(claims) + '.');
        const Answer a = download("/object/sign/archivos/" + photo + "?token=" + token);
        QCOMPARE(a.status, 400);
        QVERIFY2(a.object().value("message").toString().contains("algorithm"), a.body);
    }

    void keyIsRequired() {
        // Ana's token is valid and the path is one she may write, so the 401 comes from the apikey
        // alone.
        const Answer a = request(
            "POST", "/storage/v1/object/archivos/" + church + "/fotos/" + anaMember + "-k.jpg", "x",
            ana.accessToken, {{"apikey", "falsa"}});
        QCOMPARE(a.status, 401);
    }
};

// Runs on a QCoreApplication, with the event loop but no display needed.
QTEST_GUILESS_MAIN(PruebaStorage)
#include "tst_storage.moc"
