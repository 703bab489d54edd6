// The updater against the local backend: a release published with scripts/release is found by
// an older build, downloaded with progress, verified, unpacked and installed into a stand-in
// install folder, which then starts the new program; every kind of tampered, mislabelled or
// unsafe release ends in the manual download with nothing unpacked or installed.

#include "ArchivosPrueba.h"
#include "Esperar.h"
#include "Local.h"

#include "MusicUI/actualizaciones/Actualizaciones.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

using Estado = Actualizaciones::Estado;
using Resultado = Actualizaciones::Resultado;

const QString kPrograma = QStringLiteral("velkaro-music");

QByteArray manifiesto(const QString& id, qint64 compilacion) {
    return QJsonDocument(QJsonObject{{"id", id}, {"version", "x"}, {"compilacion", compilacion}})
        .toJson();
}

qint64 compilacionDe(const QString& carpeta) {
    return QJsonDocument::fromJson(leer(carpeta + "/manifest.json"))
        .object()
        .value("compilacion")
        .toInteger(-1);
}

// Stores an object in the public "descargas" bucket as the service role.
bool subir(const QString& nombre, const QByteArray& bytes) {
    const Local& local = Local::get();
    QUrl url = local.url;
    url.setPath(url.path() + "/storage/v1/object/descargas/" + nombre);
    QNetworkRequest pedido(url);
    pedido.setRawHeader("apikey", local.claveSecreta.toUtf8());
    pedido.setRawHeader("Authorization", "Bearer " + local.claveSecreta.toUtf8());
    pedido.setRawHeader("x-upsert", "true");
    pedido.setRawHeader("Content-Type", "application/octet-stream");
    QNetworkAccessManager red;
    std::unique_ptr<QNetworkReply> respuesta(red.post(pedido, bytes));
    QEventLoop ciclo;
    QObject::connect(respuesta.get(), &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    ciclo.exec();
    return respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QString publico(const QString& nombre) {
    return Local::get().url.toString() + "/storage/v1/object/public/descargas/" + nombre;
}

// A folder with everything an installed copy has: the program and the manifest.
void copiaInstalada(const QString& carpeta, qint64 compilacion, const QByteArray& programa) {
    QVERIFY(escribir(carpeta + "/bin/" + kPrograma, programa, true));
    QVERIFY(escribir(carpeta + "/manifest.json", manifiesto("app.velkaro.music", compilacion)));
    QDir().mkpath(carpeta + "/lib");
}

// Every file under a folder, as paths relative to it.
QStringList archivosBajo(const QString& carpeta) {
    QStringList todos;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        todos.append(QDir(carpeta).relativeFilePath(it.next()));
    todos.sort();
    return todos;
}

enum class Caso {
    byteCambiado,
    otraClave,
    sinFirma,
    otroId,
    compilacionMenor,
    urlArchivo,
    urlFtp,
    rutaAbsoluta,
    puntoPunto,
    enlaceHaciaFuera,
    enlaceAbsoluto,
    sinPrograma,
};

} // namespace

class PruebaActualizaciones : public QObject {
    Q_OBJECT

private:
    QTemporaryDir raiz_;
    Clave clave_;
    Clave otraClave_;
    VersionPublicada registro_;
    // How often the updater under test ended the application, and its wall clock.
    int salidas_ = 0;
    QDateTime ahora_;

    // An updater for a copy of build 5 installed in <raiz>/<nombre>/VelkaroMusic (`d`), whose
    // process has already ended.
    Actualizaciones::Ajustes ajustes(const QString& nombre, const QUrl& registro, QString& d) {
        Actualizaciones::Ajustes a;
        a.registro = registro;
        a.clavePublica = clave_.publica;
        a.actual = {QStringLiteral("1.0.0"), 5};
        const QString base = raiz_.filePath(nombre);
        d = base + "/VelkaroMusic";
        copiaInstalada(d, 5, "#!/bin/sh\nexit 0\n");
        a.ejecutable = d + "/bin/" + kPrograma;
        a.preparacion = base + "/cache/VelkaroMusic/actualizacion";
        a.esperaReinicio = std::chrono::milliseconds(10);
        a.pid = pidTerminado();
        a.salir = [this] { ++salidas_; };
        ahora_ = QDateTime::currentDateTimeUtc();
        a.reloj = [this] { return ahora_; };
        return a;
    }

private slots:
    void init() { salidas_ = 0; }

    void initTestCase() {
        QVERIFY(raiz_.isValid());
        clave_ = nuevaClave(raiz_.path(), "clave");
        otraClave_ = nuevaClave(raiz_.path(), "otra");
        QCOMPARE(clave_.publica.size(), 32);
        QCOMPARE(otraClave_.publica.size(), 32);

        // Build 6: its program only says that it was started, and from where.
        const QString nueva = raiz_.filePath("nueva");
        QVERIFY(escribir(nueva + "/bin/" + kPrograma,
                         "#!/bin/sh\necho \"$0\" > \"$(dirname \"$0\")/../reabierto\"\n", true));
        QVERIFY(escribir(nueva + "/share/leeme.txt", "Velkaro Music 2.0.0\n"));
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert("VELKARO_CLAVE_SERVICIO", Local::get().claveSecreta);
        QCOMPARE(correr(repositorio() + "/scripts/release",
                        {"--clave", clave_.archivo, "--url", Local::get().url.toString(),
                         "--salida", raiz_.filePath("salida"), "--carpeta", nueva, "--version",
                         "2.0.0", "--compilacion", "6", "--notas", "Cantos nuevos", "--publicar"},
                        entorno),
                 0);
        registro_ = {"2.0.0", 6, "Cantos nuevos", publico("velkaro-music-2.0.0-6.tar.gz")};
        // The record states the archive's size, which the download may not pass.
        registro_.tamano = QFileInfo(raiz_.filePath("salida/velkaro-music-2.0.0-6.tar.gz")).size();
        QVERIFY(*registro_.tamano > 0);
        const auto leido = leerVersionPublicada(leer(raiz_.filePath("salida/version.json")));
        QVERIFY(leido);
        QCOMPARE(*leido, registro_);
    }

    // The main road: found at start, downloaded with progress, verified, unpacked, installed
    // after the process ended, and the new program started from the install folder.
    void instalaYReabre() {
        QString d;
        auto a = ajustes("reinicio", Actualizaciones::direccionDelRegistro(Local::get().url), d);
        // The running application: the install script waits until it ends.
        QProcess vivo;
        vivo.start("sleep", {"120"});
        QVERIFY(vivo.waitForStarted());
        a.pid = vivo.processId();
        Actualizaciones act(a);
        QVERIFY(act.sePuedeReemplazar());
        QList<double> avances;
        QList<Estado> estados;
        connect(&act, &Actualizaciones::avanceCambiado, this, [&] {
            if (act.avance()) avances.append(*act.avance());
        });
        connect(&act, &Actualizaciones::estadoCambiado, this,
                [&] { estados.append(act.estado()); });

        // Prepared 59 s after start: installed with a restart at once.
        ahora_ = act.inicio().addSecs(59);
        QCOMPARE(esperar(act.revisar(false)), Resultado::nueva);
        QCOMPARE(estados, (QList<Estado>{Estado::descargando(registro_), Estado::lista(registro_),
                                         Estado::instalando()}));
        QVERIFY(!avances.isEmpty());
        QCOMPARE(avances.last(), 1.0);

        QTRY_COMPARE_WITH_TIMEOUT(salidas_, 1, 30000);
        QVERIFY(!act.nueva());
        // Nothing is touched while the application still runs.
        QCOMPARE(compilacionDe(d), 5);
        vivo.kill();
        vivo.waitForFinished();

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(d + "/reabierto"), 60000);
        QCOMPARE(compilacionDe(d), 6);
        QCOMPARE(QString::fromUtf8(leer(d + "/reabierto")).trimmed(),
                 QDir::cleanPath(d) + "/bin/" + kPrograma);
        QCOMPARE(leer(d + "/share/leeme.txt"), QByteArray("Velkaro Music 2.0.0\n"));
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(d) + ".anterior"));
        // The staged copy is gone; the archive was removed once unpacked.
        QCOMPARE(archivosBajo(a.preparacion), QStringList());
        // A quit now installs nothing more.
        act.instalarAlSalir();
        QCOMPARE(salidas_, 1);
    }

    // Prepared more than a minute after start: it waits in "lista" and is installed at quit,
    // without reopening.
    void instalaAlSalir() {
        QString d;
        Actualizaciones act(
            ajustes("salir", Actualizaciones::direccionDelRegistro(Local::get().url), d));
        ahora_ = act.inicio().addSecs(61);

        QCOMPARE(esperar(act.revisar(false)), Resultado::nueva);
        QCOMPARE(act.estado(), Estado::lista(registro_));
        QVERIFY(act.nueva());
        QVERIFY(!act.ocupada());
        // Another check while one waits: answered at once.
        QCOMPARE(esperar(act.revisar(true)), Resultado::nueva);
        QCOMPARE(act.estado(), Estado::lista(registro_));

        act.instalarAlSalir();
        QVERIFY(!act.nueva());
        QTRY_COMPARE_WITH_TIMEOUT(compilacionDe(d), 6, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(d + ".anterior"), 30000);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(d + "/reabierto"));
        QCOMPARE(salidas_, 0);
    }

    // With a release waiting in "lista" the menu item is enabled, and choosing it restarts into
    // the release at once.
    void menuEnListaReinicia() {
        QString d;
        Actualizaciones act(
            ajustes("menu", Actualizaciones::direccionDelRegistro(Local::get().url), d));
        ahora_ = act.inicio().addSecs(120);
        QCOMPARE(esperar(act.revisar(false)), Resultado::nueva);
        QCOMPARE(act.estado(), Estado::lista(registro_));
        QVERIFY(!act.ocupada());

        // The check answers at once: nothing to wait for.
        buscarActualizaciones(&act, nullptr);
        QCOMPARE(act.estado(), Estado::instalando());
        QTRY_COMPARE_WITH_TIMEOUT(salidas_, 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(d + "/reabierto"), 60000);
        QCOMPARE(compilacionDe(d), 6);
    }

    // What a check answers for each kind of record, and the state it leaves.
    void resultados_data() {
        QTest::addColumn<QByteArray>("cuerpo"); // empty: no record at all (404)
        QTest::addColumn<bool>("reemplazable");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<bool>("manual");
        const QString url = publico("nada.tar.gz");
        const auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
        QJsonObject completo{{"version", "2"}, {"compilacion", 6}, {"notas", "n"}, {"url", url}};
        QJsonObject igual = completo;
        igual["compilacion"] = 5;
        QJsonObject vieja = completo;
        vieja["compilacion"] = 4;
        QJsonObject enTexto = completo;
        enTexto["compilacion"] = "6";
        QJsonObject sinNotas = completo;
        sinNotas.remove("notas");
        QJsonObject conOtra = completo;
        conOtra["otra"] = 1;
        QTest::newRow("igual a la que corre")
            << json(igual) << true << int(Resultado::alDia) << false;
        QTest::newRow("más vieja") << json(vieja) << true << int(Resultado::alDia) << false;
        QTest::newRow("sin registro")
            << QByteArray() << true << int(Resultado::sinConexion) << false;
        QTest::newRow("compilación en texto")
            << json(enTexto) << true << int(Resultado::sinConexion) << false;
        QTest::newRow("sin notas")
            << json(sinNotas) << true << int(Resultado::sinConexion) << false;
        QTest::newRow("copia no reemplazable, clave de más")
            << json(conOtra) << false << int(Resultado::nueva) << true;
    }

    void resultados() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, reemplazable);
        QFETCH(int, resultado);
        QFETCH(bool, manual);
        const QString prefijo = "prueba-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!cuerpo.isEmpty()) QVERIFY(subir(prefijo + "/version.json", cuerpo));
        QString d;
        const auto a = ajustes(prefijo, QUrl(publico(prefijo + "/version.json")), d);
        // Without its manifest a folder is not an install folder this copy may replace.
        if (!reemplazable) QFile::remove(d + "/manifest.json");

        // From the menu, over the manual card of an earlier check.
        const VersionPublicada anterior{"1.5", 5, "antes", publico("antes.tar.gz")};
        Actualizaciones act(a);
        act.setEstado(Estado::manual(anterior));
        QList<Estado> estados;
        connect(&act, &Actualizaciones::estadoCambiado, this,
                [&] { estados.append(act.estado()); });
        QCOMPARE(int(esperar(act.revisar(true))), resultado);
        QCOMPARE(estados.value(0), Estado::buscando());
        if (manual) {
            QCOMPARE(act.estado().tipo, Estado::Tipo::manual);
            QCOMPARE(act.estado().version->compilacion, 6);
            // Nothing was downloaded for a copy that cannot replace itself.
            QVERIFY(!QFileInfo::exists(a.preparacion));
        } else {
            QCOMPARE(act.estado(), Estado::manual(anterior));
        }
    }

    // Each refused release: the check ends in the manual download, nothing is unpacked, and
    // quitting installs nothing.
    void rechazos_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("un byte cambiado") << int(Caso::byteCambiado) << "Firma no válida";
        QTest::newRow("firmada con otra clave") << int(Caso::otraClave) << "Firma no válida";
        QTest::newRow("sin firma") << int(Caso::sinFirma) << "Descarga fallida";
        QTest::newRow("de otra aplicación") << int(Caso::otroId) << "Firma no válida";
        QTest::newRow("compilación menor que el registro")
            << int(Caso::compilacionMenor) << "Versión inesperada";
        QTest::newRow("dirección file:") << int(Caso::urlArchivo) << "URL no válida";
        QTest::newRow("dirección ftp:") << int(Caso::urlFtp) << "URL no válida";
        QTest::newRow("ruta absoluta") << int(Caso::rutaAbsoluta) << "Paquete no válido";
        QTest::newRow("ruta con ..") << int(Caso::puntoPunto) << "Paquete no válido";
        QTest::newRow("enlace hacia fuera") << int(Caso::enlaceHaciaFuera) << "Paquete no válido";
        QTest::newRow("enlace absoluto") << int(Caso::enlaceAbsoluto) << "Paquete no válido";
        QTest::newRow("sin el programa") << int(Caso::sinPrograma) << "Paquete no válido";
    }

    void rechazos() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        const Caso c = Caso(caso);
        const QString prefijo = "prueba-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString trabajo = raiz_.filePath(prefijo + "/paquete");
        const QString contenido = trabajo + "/contenido";
        const QString fuera = trabajo + "/fuera.txt";
        QVERIFY(escribir(fuera, "fuera\n"));
        if (c != Caso::sinPrograma)
            QVERIFY(escribir(contenido + "/bin/" + kPrograma, "#!/bin/sh\nexit 0\n", true));
        QVERIFY(escribir(contenido + "/manifest.json",
                         manifiesto(c == Caso::otroId ? "app.otra.musica" : "app.velkaro.music",
                                    c == Caso::compilacionMenor ? 5 : 6)));
        QStringList extras;
        if (c == Caso::rutaAbsoluta) extras << fuera;
        if (c == Caso::puntoPunto) extras << "../fuera.txt";
        if (c == Caso::enlaceHaciaFuera || c == Caso::enlaceAbsoluto) {
            QDir().mkpath(contenido + "/lib");
            QVERIFY(QFile::link(c == Caso::enlaceAbsoluto ? fuera : "../../fuera.txt",
                                contenido + "/lib/fuera"));
        }
        const QString archivo = trabajo + "/paquete.tar.gz";
        QCOMPARE(correr("tar", QStringList{"-P", "-czf", archivo, "-C", contenido, "."} + extras),
                 0);
        const QByteArray firma = firmar(archivo, c == Caso::otraClave ? otraClave_ : clave_);
        QCOMPARE(firma.size(), 64);
        QByteArray bytes = leer(archivo);
        if (c == Caso::byteCambiado) bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);

        QVERIFY(subir(prefijo + "/paquete.tar.gz", bytes));
        if (c != Caso::sinFirma) QVERIFY(subir(prefijo + "/paquete.tar.gz.sig", firma));
        QString url = publico(prefijo + "/paquete.tar.gz");
        if (c == Caso::urlArchivo) url = "file://" + archivo;
        if (c == Caso::urlFtp) url = "ftp://127.0.0.1/paquete.tar.gz";
        const VersionPublicada v{"2.0.0", 6, "Notas", url};
        QVERIFY(subir(prefijo + "/version.json",
                      QJsonDocument(QJsonObject{{"version", v.version},
                                                {"compilacion", v.compilacion},
                                                {"notas", v.notas},
                                                {"url", v.url}})
                          .toJson()));

        QString d;
        const auto a = ajustes(prefijo, QUrl(publico(prefijo + "/version.json")), d);
        const QStringList antes = archivosBajo(d);
        Actualizaciones act(a);

        QCOMPARE(esperar(act.revisar(false)), Resultado::nueva);
        QCOMPARE(act.estado(), Estado::manual(v));
        QVERIFY(!act.nueva());
        // Nothing of the release was unpacked anywhere, inside the staging folder or out.
        QVERIFY(!QFileInfo::exists(a.preparacion + "/VelkaroMusic"));
        QVERIFY(!archivosBajo(raiz_.filePath(prefijo + "/cache")).join('\n').contains("fuera"));
        QCOMPARE(mensajeDe(act.preparar(v, {})), mensaje);
        QVERIFY(!QFileInfo::exists(a.preparacion + "/VelkaroMusic"));

        act.instalarAlSalir();
        act.reiniciar();
        QTest::qWait(200);
        QCOMPARE(salidas_, 0);
        QCOMPARE(archivosBajo(d), antes);
        QCOMPARE(compilacionDe(d), 5);
        QCOMPARE(leer(fuera), QByteArray("fuera\n"));
    }
};

QTEST_MAIN(PruebaActualizaciones)
#include "tst_actualizaciones.moc"
