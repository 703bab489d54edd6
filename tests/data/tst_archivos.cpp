#include "BackendLocal.h"
#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Servidor.h"
#include "ServidorGuionado.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

using namespace supabase;

namespace {

// The bytes and content type a signed address serves.
std::pair<QByteArray, QByteArray> bajar(const QUrl& url) {
    QNetworkAccessManager red;
    std::unique_ptr<QNetworkReply> r(red.get(QNetworkRequest(url)));
    QEventLoop ciclo;
    QObject::connect(r.get(), &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    if (!r->isFinished()) ciclo.exec();
    return {r->readAll(), r->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}

} // namespace

class PruebaArchivos : public QObject {
    Q_OBJECT

    BackendLocal backend;
    BackendLocal::Cuenta ana, beto;
    QString iglesia, otraIglesia, miembroAna, miembroBeto;
    std::unique_ptr<Servidor> deAna, deBeto;

    bool existe(const QString& ruta) {
        try {
            esperar(deAna->enlaceArchivo(ruta));
            return true;
        } catch (const StorageError&) {
            return false;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.problema().isEmpty(), qPrintable(backend.problema()));
        ana = backend.nuevaCuenta(QStringLiteral("Ana"));
        beto = backend.nuevaCuenta(QStringLiteral("Beto"));
        iglesia = backend.crearIglesia(ana);
        otraIglesia = backend.crearIglesia(ana, QStringLiteral("Otra"));
        miembroAna = backend.miembroDe(ana, iglesia);
        miembroBeto = backend.unirse(ana, iglesia, beto);
        deAna = backend.servidor(ana);
        deBeto = backend.servidor(beto);
    }

    void nombreLimpio_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("limpio");
        QTest::newRow("acentos y signos") << "Canción Final (2).pdf"
                                          << "cancion-final--2-.pdf";
        QTest::newRow("mayusculas") << "ÓSCAR_Notas-v1.PDF"
                                    << "oscar_notas-v1.pdf";
        QTest::newRow("enie") << "Ñandú.mp3"
                              << "nandu.mp3";
        QTest::newRow("acento descompuesto") << "Cancio\u0301n.txt"
                                             << "cancion.txt";
        QTest::newRow("otra escritura") << "日本語 2.txt"
                                        << "日本語-2.txt";
        QTest::newRow("emoji compuesto es uno")
            << "a\U0001F468\u200D\U0001F469\u200D\U0001F467b.txt"
            << "a-b.txt";
        QTest::newRow("barras no forman carpetas") << "../../x/y.pdf"
                                                   << "..-..-x-y.pdf";
        QTest::newRow("vacio") << ""
                               << "";
        QTest::newRow("largo: los ultimos 80")
            << QString(150, QLatin1Char('a')) + QString(46, QLatin1Char('b')) + ".pdf"
            << QString(30, QLatin1Char('a')) + QString(46, QLatin1Char('b')) + ".pdf";
    }
    void nombreLimpio() {
        QFETCH(QString, nombre);
        QFETCH(QString, limpio);
        QCOMPARE(Servidor::nombreLimpio(nombre), limpio);
    }

    // Stored under "<iglesia>/itinerario/<elemento>-<tag>-<cleaned name>", with its type, and
    // served back through a signed address.
    void subirArchivoYEnlace() {
        const QString elemento = BackendLocal::nuevoId();
        const QByteArray datos("%PDF-1.4 partitura");
        const QString ruta =
            esperar(deAna->subirArchivo(datos, QStringLiteral("Canción Final (2).pdf"),
                                        QStringLiteral("application/pdf"), iglesia, elemento));
        const QRegularExpression forma(QStringLiteral("^%1/itinerario/%2-[0-9a-f]{8}-"
                                                      "cancion-final--2-\\.pdf$")
                                           .arg(iglesia, elemento));
        QVERIFY2(forma.match(ruta).hasMatch(), qPrintable(ruta));
        const QUrl enlace = esperar(deBeto->enlaceArchivo(ruta));
        const auto [bytes, tipo] = bajar(enlace);
        QCOMPARE(bytes, datos);
        QCOMPARE(tipo, QByteArray("application/pdf"));

        // Two uploads never share a path; an empty name still forms one.
        const QString vacio = esperar(
            deAna->subirArchivo(datos, QString(), QStringLiteral("text/plain"), iglesia, elemento));
        QVERIFY(vacio.endsWith(QLatin1Char('-')));
        QVERIFY(vacio != ruta);

        esperar(deAna->borrarArchivo(ruta));
        QVERIFY(!existe(ruta));
        esperar(deAna->borrarArchivo(ruta)); // again: never fails
    }

    void subidaRechazadaLlevaElPrefijo() {
        // A collaborator may not attach files.
        const QString m = mensajeDe(
            deBeto->subirArchivo("x", "a.txt", "text/plain", iglesia, BackendLocal::nuevoId()));
        QVERIFY2(m.startsWith(QStringLiteral("No se pudo subir el archivo. ")), qPrintable(m));
        const QString f = mensajeDe(deBeto->subirFoto("x", otraIglesia, miembroBeto, {}));
        QVERIFY2(f.startsWith(QStringLiteral("No se pudo subir la foto. ")), qPrintable(f));
    }

    // The client never overwrites: a second upload to a taken path fails.
    void sinSobrescribir() {
        const QString ruta = iglesia + QStringLiteral("/itinerario/") + BackendLocal::nuevoId();
        StorageBucket archivos = deAna->cliente().bucket(QStringLiteral("archivos"));
        esperar(archivos.upload(ruta, "uno"));
        QVERIFY_THROWS_EXCEPTION(StorageError, esperar(archivos.upload(ruta, "dos")));
        QCOMPARE(bajar(esperar(archivos.createSignedUrl(ruta, 60))).first, QByteArray("uno"));
        // Paths that would leave their folder never reach the service.
        QVERIFY_THROWS_EXCEPTION(StorageError,
                                 esperar(archivos.upload(iglesia + "/../x/fotos/a.jpg", "x")));
    }

    // A new photo is linked to the member and replaces the member's previous one in this church;
    // a previous path elsewhere is left alone.
    void subirFotoReemplazaLaAnterior() {
        const QString primera = esperar(deAna->subirFoto("jpeg-1", iglesia, miembroAna, {}));
        QVERIFY(QRegularExpression(
                    QStringLiteral("^%1/fotos/%2-[0-9a-f]{8}\\.jpg$").arg(iglesia, miembroAna))
                    .match(primera)
                    .hasMatch());
        QCOMPARE(backend.fila("miembros", miembroAna).value("foto_ruta").toString(), primera);
        const QString segunda = esperar(deAna->subirFoto("jpeg-2", iglesia, miembroAna, primera));
        QCOMPARE(backend.fila("miembros", miembroAna).value("foto_ruta").toString(), segunda);
        QVERIFY(!existe(primera));
        QVERIFY(existe(segunda));

        const QString fuera = esperar(
            deAna->subirFoto("jpeg-3", otraIglesia, backend.miembroDe(ana, otraIglesia), {}));
        const QString tercera = esperar(deAna->subirFoto("jpeg-4", iglesia, miembroAna, fuera));
        QVERIFY(existe(fuera));
        // Another member's photo given as "previous" is not removed either.
        const QString deBetoFoto = esperar(deBeto->subirFoto("jpeg-5", iglesia, miembroBeto, {}));
        esperar(deAna->subirFoto("jpeg-6", iglesia, miembroAna, deBetoFoto));
        QVERIFY(existe(deBetoFoto));
        QVERIFY(existe(tercera));

        // Signed photo links: one request, failed paths dropped, repeated paths once.
        const QMap<QString, QUrl> enlaces = esperar(deAna->enlaces(
            {segunda, deBetoFoto, iglesia + QStringLiteral("/fotos/no-existe.jpg"), deBetoFoto}));
        QStringList esperadas{segunda, deBetoFoto};
        esperadas.sort();
        QCOMPARE(enlaces.keys(), esperadas);
        QCOMPARE(bajar(enlaces.value(deBetoFoto)).first, QByteArray("jpeg-5"));
    }

    // The member's own photo is removed with the link; a path of someone else's photo that a
    // member wrote into their own row is unlinked but not removed.
    void quitarFotoSoloLaPropia() {
        const QString deAnaFoto = esperar(deAna->subirFoto("a", iglesia, miembroAna, {}));
        const QString fotoBeto = esperar(deBeto->subirFoto("b", iglesia, miembroBeto, {}));
        esperar(deBeto->quitarFoto(miembroBeto, deAnaFoto));
        QVERIFY(backend.fila("miembros", miembroBeto).value("foto_ruta").isNull());
        QVERIFY(existe(deAnaFoto));

        esperar(deAna->quitarFoto(miembroAna, deAnaFoto));
        QVERIFY(backend.fila("miembros", miembroAna).value("foto_ruta").isNull());
        QVERIFY(!existe(deAnaFoto));

        // A collaborator may not unlink someone else's photo: refused, nothing removed.
        bool fallo = false;
        try {
            esperar(deBeto->quitarFoto(miembroAna, fotoBeto));
        } catch (const ErrorMusic&) {
            fallo = true;
        }
        QVERIFY(fallo);
        QVERIFY(existe(fotoBeto));
    }

    // When linking fails after the upload, the new file is removed again.
    void fotoSinVinculoNoQuedaHuerfana() {
        ServidorGuionado guion;
        guion.guion(QStringLiteral("miembros"),
                    ServidorGuionado::Guion::respuesta(
                        400, R"({"code":"P0001","message":"No se pudo guardar.","details":null})"));
        guion.guion(QStringLiteral("archivos"), ServidorGuionado::Guion::respuesta(200, "[]"));
        guion.porOmision(ServidorGuionado::Guion::respuesta(200, R"({"Key":"archivos/x"})"));
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        QCOMPARE(mensajeDe(servidor.subirFoto("x", "ig", "m", QStringLiteral("ig/fotos/m-1.jpg"))),
                 QStringLiteral("No se pudo guardar."));
        const auto& p = guion.peticiones();
        QCOMPARE(p.size(), 3);
        QCOMPARE(p[0].metodo, QByteArray("POST"));
        QCOMPARE(p[0].cabeceras.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(p[0].cabeceras.value("cache-control"), QByteArray("max-age=31536000"));
        QCOMPARE(p[0].cabeceras.value("x-upsert"), QByteArray("false"));
        const QString subida =
            QString::fromUtf8(p[0].ruta).section(QStringLiteral("/archivos/"), 1);
        QCOMPARE(p[2].metodo, QByteArray("DELETE"));
        QCOMPARE(QJsonDocument::fromJson(p[2].cuerpo).object().value("prefixes").toArray(),
                 QJsonArray{subida});
    }

    // Links never fail: no request for none, nothing when the whole request fails.
    void enlacesNuncaFallan() {
        ServidorGuionado guion;
        guion.porOmision(ServidorGuionado::Guion::respuesta(500, "<html>"));
        Servidor servidor(true, guion.url(), QStringLiteral("clave"));
        QVERIFY(esperar(servidor.enlaces({})).isEmpty());
        QVERIFY(guion.peticiones().isEmpty());
        QVERIFY(esperar(servidor.enlaces({QStringLiteral("a/fotos/b.jpg")})).isEmpty());
        QCOMPARE(guion.peticiones().size(), 1);
        QCOMPARE(QJsonDocument::fromJson(guion.peticiones()[0].cuerpo).object().value("expiresIn"),
                 QJsonValue(86400));
    }

    // The log: this church only, push notices left out, newest first, at most `limite`.
    void correosEnviados() {
        const auto fila = [&](const QString& correo, const QString& tipo, const QString& cuando,
                              const QJsonValue& miembro) {
            backend.insertar(QStringLiteral("correos_enviados"),
                             QJsonObject{{"iglesia_id", iglesia},
                                         {"correo", correo},
                                         {"tipo", tipo},
                                         {"miembro_id", miembro},
                                         {"enviado", cuando}});
        };
        fila("a@ejemplo.test", "asignacion", "2025-03-01T10:00:00Z", miembroAna);
        fila("push", "asignacion", "2025-03-05T10:00:00Z", miembroAna);
        fila("b@ejemplo.test", "anuncio:x", "2025-03-03T10:00:00.250Z", QJsonValue());
        fila("c@ejemplo.test", "cambio", "2025-03-02T10:00:00Z", miembroBeto);
        backend.insertar(QStringLiteral("correos_enviados"),
                         QJsonObject{{"iglesia_id", otraIglesia},
                                     {"correo", "z@ejemplo.test"},
                                     {"tipo", "cambio"},
                                     {"enviado", "2025-03-09T10:00:00Z"}});

        const QList<CorreoEnviado> todos = esperar(deAna->correosEnviados(iglesia, 300));
        QStringList correos;
        for (const CorreoEnviado& c : todos)
            correos.append(c.correo);
        QCOMPARE(correos, (QStringList{"b@ejemplo.test", "c@ejemplo.test", "a@ejemplo.test"}));
        QVERIFY(!todos[0].miembroID.has_value());
        QCOMPARE(todos[0].tipo, QStringLiteral("anuncio:x"));
        QCOMPARE(todos[0].enviado,
                 QDateTime(QDate(2025, 3, 3), QTime(10, 0, 0, 250), QTimeZone::utc()));
        QCOMPARE(todos[1].miembroID, std::optional<QString>(miembroBeto));
        QCOMPARE(esperar(deAna->correosEnviados(iglesia, 2)).size(), 2);
    }

    void correoEnviadoDecodifica() {
        const auto leer = [](const char* json) {
            return CorreoEnviado::desdeJson(QJsonDocument::fromJson(json).object());
        };
        const CorreoEnviado c = leer(
            R"({"id":"1","correo":"a@b.c","tipo":"cambio","miembro_id":null,"enviado":"2025-03-01"})");
        QVERIFY(!c.miembroID);
        QCOMPARE(c.enviado, QDate(2025, 3, 1).startOfDay(QTimeZone::systemTimeZone()));
        QVERIFY_THROWS_EXCEPTION(ErrorLectura,
                                 leer(R"({"id":"1","correo":"a","tipo":"t","enviado":"pronto"})"));
        QVERIFY_THROWS_EXCEPTION(ErrorLectura,
                                 leer(R"({"id":"1","correo":"a","enviado":"2025-03-01"})"));
    }

    void registrosComparanCadaCampo() {
        const CorreoEnviado base{"1", "jos\u00e9@b.c", "cambio", QStringLiteral("m"),
                                 QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())};
        QList<CorreoEnviado> cambios(5, base);
        cambios[0].id = "2";
        cambios[1].correo = "x";
        cambios[2].tipo = "anuncio";
        cambios[3].miembroID.reset();
        cambios[4].enviado = cambios[4].enviado.addSecs(1);
        for (const CorreoEnviado& c : cambios)
            QVERIFY(!(c == base));
        CorreoEnviado descompuesto = base;
        descompuesto.correo = QStringLiteral("jose\u0301@b.c");
        QVERIFY(descompuesto == base);
        QCOMPARE(qHash(descompuesto), qHash(base));
    }
};

QTEST_GUILESS_MAIN(PruebaArchivos)
#include "tst_archivos.moc"
