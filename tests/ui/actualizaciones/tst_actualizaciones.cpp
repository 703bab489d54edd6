// The updater without a backend: the version record and build numbers, the progress rule, the
// checks of a release's tar headers, the install script on a stand-in install folder, the
// states and their actions, overlapping checks and the periodic check against a stand-in web
// server, the menu's alerts, and the notice at the foot of the sidebar in every state.

#include "ArchivosPrueba.h"
#include "ProgramasFalsos.h"

#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/actualizaciones/AvisoActualizacion.h"
#include "MusicUI/actualizaciones/Descarga.h"
#include "MusicUI/actualizaciones/PaqueteActualizacion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Navegador.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

#include <unistd.h>

namespace {

using Estado = Actualizaciones::Estado;
using Resultado = Actualizaciones::Resultado;

const VersionPublicada kVersion{"2.0.0", 6, "Cantos nuevos y arreglos",
                                "https://descargas.example/velkaro-music-2.0.0-6.tar.gz"};

// Runs a task to its end in a nested event loop (these tasks never throw).
template <class T> T esperar(QCoro::Task<T> tarea) {
    std::optional<T> resultado;
    QEventLoop ciclo;
    auto envoltura = [](QCoro::Task<T>& t, std::optional<T>& r, QEventLoop& c) -> QCoro::Task<> {
        r = co_await t;
        c.quit();
    }(tarea, resultado, ciclo);
    if (!resultado) ciclo.exec();
    return *resultado;
}

// A web server on loopback that answers every request with one status and body, and counts
// the requests; while `retener` is set the answers wait until it is cleared.
class ServidorWeb : public QObject {
public:
    ServidorWeb() {
        servidor_.listen(QHostAddress::LocalHost);
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    pedido_[s] += s->readAll();
                    if (!pedido_[s].contains("\r\n\r\n") || atendidos_.contains(s)) return;
                    atendidos_.insert(s);
                    ++pedidos;
                    pendientes_.append(s);
                    if (!retener) soltar();
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/version.json").arg(servidor_.serverPort()));
    }
    void soltar() {
        retener = false;
        for (QTcpSocket* s : std::exchange(pendientes_, {})) {
            s->write("HTTP/1.1 " + QByteArray::number(estado) +
                     " X\r\nContent-Length: " + QByteArray::number(cuerpo.size()) +
                     "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + cuerpo);
            s->disconnectFromHost();
        }
    }

    int estado = 200;
    QByteArray cuerpo;
    bool retener = false;
    int pedidos = 0;

private:
    QTcpServer servidor_;
    QHash<QTcpSocket*, QByteArray> pedido_;
    QSet<QTcpSocket*> atendidos_;
    QList<QTcpSocket*> pendientes_;
};

// A web server on loopback whose answers never end: a 200 without a length, then data for as
// long as the client takes it. No real server can be made to answer so.
class ServidorSinFin : public QObject {
public:
    ServidorSinFin() {
        servidor_.listen(QHostAddress::LocalHost);
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor_.nextPendingConnection()) {
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Connection: close\r\n\r\n");
                // The next part follows the last one out, at the reader's pace.
                connect(s, &QTcpSocket::bytesWritten, s, [this, s] {
                    if (s->bytesToWrite() < kParte) enviar(*s);
                });
                enviar(*s);
            }
        });
    }
    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/paquete.tar.gz").arg(servidor_.serverPort()));
    }

    qint64 enviados = 0;

private:
    static constexpr qint64 kParte = 64 * 1024;
    void enviar(QTcpSocket& s) {
        s.write(QByteArray(kParte, 'x'));
        enviados += kParte;
    }
    QTcpServer servidor_;
};

// A web server on loopback that announces a large answer and then sends one byte every
// `pausaMs`, for as long as it is kept: each byte restarts a stall timeout. Closed with
// `cortar`. No real server can be made to answer so.
class ServidorGoteo : public QObject {
public:
    explicit ServidorGoteo(int pausaMs) {
        servidor_.listen(QHostAddress::LocalHost);
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor_.nextPendingConnection()) {
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Length: 1000000\r\nConnection: close\r\n\r\n");
                conexiones_.append(s);
            }
        });
        connect(&goteo_, &QTimer::timeout, this, [this] {
            for (QTcpSocket* s : std::as_const(conexiones_))
                s->write("x");
        });
        goteo_.start(pausaMs);
    }
    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/paquete.tar.gz").arg(servidor_.serverPort()));
    }
    void cortar() {
        goteo_.stop();
        for (QTcpSocket* s : std::exchange(conexiones_, {}))
            s->disconnectFromHost();
    }

private:
    QTcpServer servidor_;
    QTimer goteo_;
    QList<QTcpSocket*> conexiones_;
};

// How a task ended: the message it threw, or nothing.
template <class T> QCoro::Task<QString> motivo(QCoro::Task<T> tarea) {
    try {
        co_await tarea;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

QByteArray registroJson(const VersionPublicada& v) {
    return QJsonDocument(QJsonObject{{"version", v.version},
                                     {"compilacion", v.compilacion},
                                     {"notas", v.notas},
                                     {"url", v.url}})
        .toJson();
}

// Writes a tar header's checksum, counting its own field as spaces.
void sellar(QByteArray& cabecera) {
    cabecera.replace(148, 8, "        ");
    int suma = 0;
    for (const char c : cabecera.left(512))
        suma += static_cast<unsigned char>(c);
    cabecera.replace(148, 8,
                     QByteArray::number(suma, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
}

// The entry with its size written in base 256, as GNU tar writes sizes too large for octal.
QByteArray conTamanoBase256(QByteArray entrada, quint64 tamano) {
    QByteArray campo(12, '\0');
    campo[0] = char(0x80);
    for (int i = 0; i < 8; ++i)
        campo[11 - i] = char((tamano >> (8 * i)) & 0xff);
    entrada.replace(124, 12, campo);
    sellar(entrada);
    return entrada;
}

// One tar entry in the POSIX ustar layout: its header and its data padded to whole blocks.
QByteArray entrada(const QByteArray& nombre, char tipo, const QByteArray& datos = {},
                   const QByteArray& enlace = {}, int modo = 0644) {
    QByteArray cabecera(512, '\0');
    const auto poner = [&cabecera](int en, const QByteArray& valor) {
        cabecera.replace(en, valor.size(), valor);
    };
    poner(0, nombre.left(100));
    poner(100, QByteArray::number(modo, 8).rightJustified(7, '0'));
    poner(108, "0000000");
    poner(116, "0000000");
    poner(124, QByteArray::number(datos.size(), 8).rightJustified(11, '0'));
    poner(136, "00000000000");
    poner(148, "        ");
    cabecera[156] = tipo;
    poner(157, enlace.left(100));
    poner(257, QByteArray("ustar\0"
                          "00",
                          8));
    sellar(cabecera);
    QByteArray relleno = datos;
    relleno.append(QByteArray((512 - datos.size() % 512) % 512, '\0'));
    return cabecera + relleno;
}

QByteArray pax(const QByteArray& clave, const QByteArray& valor) {
    const QByteArray registro = " " + clave + "=" + valor + "\n";
    int largo = registro.size() + 1;
    while (QByteArray::number(largo).size() + registro.size() != largo)
        ++largo;
    return entrada("PaxHeader", 'x', QByteArray::number(largo) + registro);
}

// A GNU long name ('L') or long link ('K') for the next entry.
QByteArray largoGnu(char tipo, const QByteArray& nombre) {
    return entrada("././@LongLink", tipo, nombre + '\0');
}

const QByteArray kManifiestoBueno =
    "{\"id\": \"app.velkaro.music\", \"version\": \"2\", \"compilacion\": 6}";

QByteArray paqueteBueno() {
    return entrada("./", '5', {}, {}, 0755) + entrada("./bin/", '5', {}, {}, 0755) +
           entrada("./bin/velkaro-music", '0', "#!/bin/sh\n", {}, 0755) +
           entrada("./manifest.json", '0', kManifiestoBueno);
}

// The foot of a sidebar: the notice under a stretch, 260 wide, on screen.
struct PieDeBarra {
    explicit PieDeBarra(Actualizaciones& act)
        : aviso(new AvisoActualizacion(act, &barra)) {
        auto* diseno = new QVBoxLayout(&barra);
        diseno->addStretch();
        diseno->addWidget(aviso);
        barra.resize(260, 400);
        barra.show();
    }
    QWidget barra;
    AvisoActualizacion* aviso;
};

template <class T> T* hijo(QWidget* padre, const char* nombre) {
    return padre->findChild<T*>(QString::fromLatin1(nombre));
}

} // namespace

class PruebaActualizaciones : public QObject {
    Q_OBJECT

private:
    QTemporaryDir carpeta_;
    // The addresses the updaters opened in the browser.
    QList<QUrl> abiertas_;

    Actualizaciones::Ajustes ajustes(const QUrl& registro = {}, qint64 compilacion = 5) {
        Actualizaciones::Ajustes a;
        a.registro = registro;
        a.actual = {QStringLiteral("1.0.0"), compilacion};
        a.version = QStringLiteral("1.0.0");
        // A build tree: never replaceable, so nothing is downloaded.
        a.ejecutable = QCoreApplication::applicationFilePath();
        a.preparacion = carpeta_.filePath("cache");
        a.esperaReinicio = std::chrono::milliseconds(10);
        a.salir = [] {};
        a.abrir = [this](const QUrl& url, const std::function<void()>&) { abiertas_.append(url); };
        return a;
    }

private slots:
    void init() {
        abiertas_.clear();
        Estilo::setAnimaciones(false);
    }

    void initTestCase() {
        QVERIFY(carpeta_.isValid());
        Estilo::setAnimaciones(false);
    }

    void registro_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valido");
        QTest::newRow("completo") << registroJson(kVersion) << true;
        QJsonObject o = QJsonDocument::fromJson(registroJson(kVersion)).object();
        QJsonObject extra = o;
        extra["canal"] = "estable";
        QTest::newRow("clave de más") << QJsonDocument(extra).toJson() << true;
        for (const char* clave : {"version", "compilacion", "notas", "url"}) {
            QJsonObject sin = o;
            sin.remove(clave);
            QTest::addRow("sin %s", clave) << QJsonDocument(sin).toJson() << false;
            QJsonObject nulo = o;
            nulo[clave] = QJsonValue::Null;
            QTest::addRow("%s nulo", clave) << QJsonDocument(nulo).toJson() << false;
        }
        QJsonObject texto = o;
        texto["compilacion"] = "6";
        QTest::newRow("compilación en texto") << QJsonDocument(texto).toJson() << false;
        QJsonObject fraccion = o;
        fraccion["compilacion"] = 6.5;
        QTest::newRow("compilación con fracción") << QJsonDocument(fraccion).toJson() << false;
        QJsonObject numero = o;
        numero["version"] = 2;
        QTest::newRow("versión numérica") << QJsonDocument(numero).toJson() << false;
        QTest::newRow("lista") << QByteArray("[]") << false;
        QTest::newRow("no es JSON") << QByteArray("<html>") << false;
        const std::pair<const char*, QJsonValue> tamanos[] = {
            {"con tamaño", 1234},    {"tamaño cero", 0},          {"tamaño nulo", QJsonValue::Null},
            {"tamaño negativo", -1}, {"tamaño en texto", "1234"}, {"tamaño con fracción", 1.5}};
        for (const auto& [fila, tamano] : tamanos) {
            QJsonObject conTamano = o;
            conTamano["tamano"] = tamano;
            QTest::newRow(fila) << QJsonDocument(conTamano).toJson()
                                << (tamano.isNull() || tamano.toInteger(-1) >= 0);
        }
    }

    void registro() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valido);
        const std::optional<VersionPublicada> leido = leerVersionPublicada(json);
        QCOMPARE(leido.has_value(), valido);
        VersionPublicada esperada = kVersion;
        const QJsonValue tamano = QJsonDocument::fromJson(json).object().value("tamano");
        if (tamano.isDouble()) esperada.tamano = tamano.toInteger();
        if (valido) QCOMPARE(*leido, esperada);
    }

    void igualdad() {
        QCOMPARE(kVersion, kVersion);
        VersionPublicada v = kVersion;
        v.version += "1";
        QVERIFY(!(v == kVersion));
        v = kVersion;
        ++v.compilacion;
        QVERIFY(!(v == kVersion));
        v = kVersion;
        v.notas += "!";
        QVERIFY(!(v == kVersion));
        v = kVersion;
        v.url += "x";
        QVERIFY(!(v == kVersion));
        v = kVersion;
        v.tamano = 0;
        QVERIFY(!(v == kVersion));
        QVERIFY(!(Estado::manual(kVersion) == Estado::lista(kVersion)));
        QVERIFY(!(Estado::manual(kVersion) == Estado::manual(v)));
    }

    void compilacion_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<qint64>("numero");
        QTest::newRow("vacío") << "" << qint64(0);
        QTest::newRow("cero") << "0" << qint64(0);
        QTest::newRow("doce") << "12" << qint64(12);
        QTest::newRow("con +") << "+12" << qint64(12);
        QTest::newRow("negativo") << "-3" << qint64(-3);
        QTest::newRow("solo signo") << "+" << qint64(0);
        QTest::newRow("espacio delante") << " 12" << qint64(0);
        QTest::newRow("espacio detrás") << "12 " << qint64(0);
        QTest::newRow("hexadecimal") << "0x1F" << qint64(0);
        QTest::newRow("fracción") << "1.0" << qint64(0);
        QTest::newRow("dígitos árabes") << QString::fromUtf8("١٢") << qint64(0);
        QTest::newRow("máximo") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("uno más que el máximo") << "9223372036854775808" << qint64(0);
        QTest::newRow("mínimo") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
        QTest::newRow("uno menos que el mínimo") << "-9223372036854775809" << qint64(0);
    }

    void compilacion() {
        QFETCH(QString, texto);
        QFETCH(qint64, numero);
        QCOMPARE(numeroDeCompilacion(texto), numero);
    }

    void direccionDelRegistro_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("registro");
        QTest::newRow("sin barra") << "https://p.supabase.co"
                                   << "https://p.supabase.co/storage/v1/object/public/descargas/"
                                      "version.json";
        QTest::newRow("con barra") << "http://127.0.0.1:54321/"
                                   << "http://127.0.0.1:54321/storage/v1/object/public/descargas/"
                                      "version.json";
        QTest::newRow("con ruta") << "https://h.example/api"
                                  << "https://h.example/api/storage/v1/object/public/descargas/"
                                     "version.json";
    }

    void direccionDelRegistro() {
        QFETCH(QString, base);
        QFETCH(QString, registro);
        QCOMPARE(Actualizaciones::direccionDelRegistro(QUrl(base)).toString(), registro);
    }

    // At most one report per percentage point; whole downloads always reported; nothing
    // without a total size.
    void avance() {
        QList<double> informados;
        Descarga descarga(
            carpeta_.filePath("x"), [&](double f) { informados.append(f); }, Descarga::kMaxPaquete);
        descarga.avanzar(5, -1);
        descarga.avanzar(5, 0);
        QVERIFY(informados.isEmpty());
        for (const qint64 recibidos : {4, 9, 15, 24, 1000, 1000})
            descarga.avanzar(recibidos, 1000);
        QCOMPARE(informados, (QList<double>{0.004, 0.015, 1.0, 1.0}));
    }

    // A download stops at its limit, whatever the server sends, and leaves nothing on disk.
    void descargaSinFin() {
        ServidorSinFin servidor;
        const QString destino = carpeta_.filePath("sin-fin.tar.gz");
        constexpr qint64 kLimite = 4 * 1024 * 1024;
        Descarga descarga(destino, {}, kLimite);
        QCOMPARE(esperar(motivo(descarga.bajar(servidor.url()))),
                 QStringLiteral("Descarga demasiado grande"));
        QVERIFY(servidor.enviados > kLimite);
        QVERIFY(!QFileInfo::exists(destino));
        QVERIFY(!QFileInfo::exists(destino + ".parcial"));
    }

    // A server that sends a byte now and then never trips the stall timeout: the whole
    // transfer's time runs out, and nothing is left on disk.
    void descargaLenta() {
        ServidorGoteo servidor(50);
        // Should the download not end by itself, the server ends it (as a failure).
        QTimer::singleShot(60000, &servidor, &ServidorGoteo::cortar);
        const QString destino = carpeta_.filePath("lenta.tar.gz");
        Descarga descarga(destino, {}, Descarga::kMaxPaquete, std::chrono::seconds(1));
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(esperar(motivo(descarga.bajar(servidor.url()))),
                 QStringLiteral("La descarga tardó demasiado"));
        QVERIFY(reloj.elapsed() < 30000);
        QVERIFY(!QFileInfo::exists(destino));
        QVERIFY(!QFileInfo::exists(destino + ".parcial"));
        // Left to itself, the time grows with the size it may take, from a few minutes.
        QCOMPARE(Descarga::plazoPara(1024), Descarga::kPlazoMinimo);
        QVERIFY(Descarga::plazoPara(100 * 1024 * 1024) > std::chrono::minutes(20));
        QVERIFY(Descarga::plazoPara(Descarga::kMaxPaquete) < std::chrono::hours(3));
    }

    // Keys and signature points of small order prove nothing: with them a signature made
    // without any private key would verify for a share of all files. Every encoding of the
    // eight such points is refused, as the key and as the signature's R; a real key still
    // verifies.
    void firmaDeOrdenPequeno() {
        const QByteArray p = QByteArray::fromHex("ed") + QByteArray(30, '\xff') + "\x7f";
        QList<QByteArray> puntos{
            QByteArray(32, '\0'),
            QByteArray::fromHex("01") + QByteArray(31, '\0'),
            QByteArray::fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
            QByteArray::fromHex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
            QByteArray::fromHex("ec") + p.mid(1),
            p,
            QByteArray::fromHex("ee") + p.mid(1)};
        for (qsizetype i = 0, n = puntos.size(); i < n; ++i) {
            QByteArray negativo = puntos[i];
            negativo[31] = char(negativo[31] | 0x80);
            puntos.append(negativo);
        }
        QList<QString> archivos;
        for (int i = 0; i < 8; ++i) {
            archivos.append(carpeta_.filePath(QStringLiteral("firmado-%1").arg(i)));
            QVERIFY(escribir(archivos.last(), QByteArray::number(i)));
        }
        // S = 0: R must then equal -h·A, a point of the small subgroup when A is one.
        for (const QByteArray& clave : std::as_const(puntos))
            for (const QString& archivo : std::as_const(archivos))
                for (const QByteArray& r : std::as_const(puntos))
                    if (PaqueteActualizacion::firmaValida(archivo, r + QByteArray(32, '\0'), clave))
                        QFAIL(qPrintable("verifica con la clave " + clave.toHex() + " y R " +
                                         r.toHex()));

        const Clave real = nuevaClave(carpeta_.path(), "real");
        QCOMPARE(real.publica.size(), 32);
        const QByteArray firma = firmar(archivos[0], real);
        QCOMPARE(firma.size(), 64);
        QVERIFY(PaqueteActualizacion::firmaValida(archivos[0], firma, real.publica));
        QVERIFY(!PaqueteActualizacion::firmaValida(archivos[1], firma, real.publica));
        // A real key with a small-order R is refused before any arithmetic.
        QVERIFY(!PaqueteActualizacion::firmaValida(archivos[0], puntos[0] + firma.mid(32),
                                                   real.publica));
    }

    // What scripts/release packs passes the check: long names and link targets, links,
    // hard links and non-ASCII names included.
    void paqueteDeRelease() {
        const QString base = carpeta_.filePath("release");
        const QString instalada = base + "/instalada";
        QVERIFY(escribir(instalada + "/bin/velkaro-music", "#!/bin/sh\n", true));
        const QString hondo =
            "share/" + QString(60, u'p') + "/" + QString(60, u'q') + "/canción ñandú.txt";
        QVERIFY(escribir(instalada + "/" + hondo, "hondo\n"));
        QVERIFY(escribir(instalada + "/lib/libvelkaro.so.1.0", "lib\n"));
        QVERIFY(QFile::link("libvelkaro.so.1.0", instalada + "/lib/libvelkaro.so.1"));
        QVERIFY(QFile::link("../" + hondo, instalada + "/lib/" + QString(110, u'l')));
        QCOMPARE(::link(QFile::encodeName(instalada + "/lib/libvelkaro.so.1.0").constData(),
                        QFile::encodeName(instalada + "/lib/duro").constData()),
                 0);
        const Clave clave = nuevaClave(base, "clave");
        QCOMPARE(clave.publica.size(), 32);
        QCOMPARE(correr(repositorio() + "/scripts/release",
                        {"--clave", clave.archivo, "--url", "http://127.0.0.1:9", "--salida",
                         base + "/salida", "--carpeta", instalada, "--version", "2.0.0",
                         "--compilacion", "6"}),
                 0);
        const QString tar = base + "/paquete.tar";
        QProcess gzip;
        gzip.setStandardOutputFile(tar);
        gzip.start("/bin/gzip", {"-d", "-c", base + "/salida/velkaro-music-2.0.0-6.tar.gz"});
        QVERIFY(gzip.waitForFinished(120000));
        QCOMPARE(gzip.exitCode(), 0);
        // The archive holds what the check must read: GNU long names.
        QVERIFY(leer(tar).contains("././@LongLink"));
        const PaqueteActualizacion::Contenido contenido =
            PaqueteActualizacion::revisarPaquete(tar, "velkaro-music");
        QCOMPARE(contenido.problema.value_or(QString()), QString());
        QVERIFY(contenido.manifiesto);
        QCOMPARE(PaqueteActualizacion::leerManifiesto(*contenido.manifiesto)->compilacion, 6);
        QVERIFY(contenido.programa);
    }

    // The record's size lowers the limit and must match what arrives; a size above the cap is
    // not even downloaded.
    void tamanoDelRegistro_data() {
        QTest::addColumn<qint64>("tamano");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<int>("pedidos");
        QTest::newRow("menor que lo enviado") << qint64(1000) << "Descarga demasiado grande" << 1;
        QTest::newRow("mayor que lo enviado") << qint64(200 * 1024) << "Descarga incompleta" << 1;
        QTest::newRow("mayor que el tope")
            << Descarga::kMaxPaquete + 1 << "Descarga demasiado grande" << 0;
    }
    void tamanoDelRegistro() {
        QFETCH(qint64, tamano);
        QFETCH(QString, motivo);
        QFETCH(int, pedidos);
        ServidorWeb web;
        web.cuerpo = QByteArray(100 * 1024, 'x');
        VersionPublicada v = kVersion;
        v.url = web.url().toString();
        v.tamano = tamano;
        Actualizaciones act(ajustes());
        QCOMPARE(esperar(::motivo(act.preparar(v, {}))), motivo);
        QCOMPARE(web.pedidos, pedidos);
        // Nothing past the limit reached the disk.
        const QFileInfo bajado(QDir(ajustes().preparacion).filePath("VelkaroMusic.tar.gz"));
        QVERIFY(bajado.size() <= std::min(tamano, Descarga::kMaxPaquete));
    }

    void paquete_data() {
        QTest::addColumn<QByteArray>("tar");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<bool>("conManifiesto");
        QTest::addColumn<bool>("conPrograma");
        const QByteArray bueno = paqueteBueno();
        const QByteArray fin(1024, '\0');
        QTest::newRow("bueno") << bueno + fin << true << true << true;
        QTest::newRow("enlace dentro")
            << bueno + entrada("./lib/", '5') +
                   entrada("./lib/programa", '2', {}, "../bin/velkaro-music") +
                   entrada("./bin/otro", '1', {}, "./bin/velkaro-music") + fin
            << true << true << true;
        QTest::newRow("programa sin permiso de ejecución")
            << entrada("./bin/velkaro-music", '0', "x", {}, 0644) +
                   entrada("manifest.json", '0', kManifiestoBueno) + fin
            << true << true << false;
        QTest::newRow("sin manifiesto")
            << entrada("./bin/velkaro-music", '0', "x", {}, 0755) + fin << true << false << true;
        QTest::newRow("manifiesto en una subcarpeta")
            << entrada("./bin/velkaro-music", '0', "x", {}, 0755) +
                   entrada("./lib/manifest.json", '0', kManifiestoBueno) + fin
            << true << false << true;
        QTest::newRow("ruta absoluta")
            << bueno + entrada("/etc/cron.d/x", '0', "x") + fin << false << true << true;
        QTest::newRow("..") << bueno + entrada("../x", '0', "x") + fin << false << true << true;
        QTest::newRow(".. en medio")
            << bueno + entrada("bin/../../x", '0', "x") + fin << false << true << true;
        QTest::newRow("enlace hacia fuera")
            << bueno + entrada("lib/l", '2', {}, "../../x") + fin << false << true << true;
        QTest::newRow("enlace absoluto")
            << bueno + entrada("l", '2', {}, "/etc") + fin << false << true << true;
        QTest::newRow("entrada bajo un enlace")
            << bueno + entrada("d", '2', {}, "bin") + entrada("d/x", '0', "x") + fin << false
            << true << true;
        QTest::newRow("enlace a través de otro enlace")
            << bueno + entrada("a", '2', {}, ".") + entrada("b", '2', {}, "a/../x") + fin << false
            << true << true;
        QTest::newRow("enlace repetido como carpeta")
            << bueno + entrada("s", '2', {}, "bin") + entrada("s/", '5') + fin << false << true
            << true;
        QTest::newRow("enlace duro hacia fuera")
            << bueno + entrada("h", '1', {}, "../x") + fin << false << true << true;
        QTest::newRow("enlace duro absoluto")
            << bueno + entrada("h", '1', {}, "/etc/passwd") + fin << false << true << true;
        QTest::newRow("dispositivo") << bueno + entrada("dev", '3') + fin << false << true << true;
        QTest::newRow("fifo") << bueno + entrada("fifo", '6') + fin << false << true << true;
        QTest::newRow("cabecera global")
            << bueno + entrada("g", 'g', "9 path=x\n") + fin << false << true << true;
        QTest::newRow("nombre largo GNU con ..")
            << bueno + entrada("././@LongLink", 'L', "a/../../x") + entrada("a", '0', "x") + fin
            << false << true << true;
        QTest::newRow("ruta pax absoluta")
            << bueno + pax("path", "/etc/passwd") + entrada("inocente", '0', "x") + fin << false
            << true << true;
        QTest::newRow("enlace pax hacia fuera")
            << bueno + pax("linkpath", "../../x") + entrada("l", '2', {}, "ok") + fin << false
            << true << true;
        // Extended headers: keys that tar obeys and this check would not read are refused.
        QTest::newRow("renombrada por GNU.sparse.name")
            << bueno + pax("GNU.sparse.name", "bin/velkaro-music") + entrada("inocente", '0', "x") +
                   fin
            << false << true << true;
        QTest::newRow("mapa disperso pax")
            << bueno + pax("GNU.sparse.map", "0,1") + entrada("d", '0', "x") + fin << false << true
            << true;
        QTest::newRow("atributo extendido")
            << bueno + pax("SCHILY.xattr.security.capability", "x") + entrada("c", '0', "x") + fin
            << false << true << true;
        QTest::newRow("disperso GNU")
            << bueno + entrada("s", 'S', "x") + fin << false << true << true;
        QTest::newRow("registro pax ilegible")
            << bueno + entrada("PaxHeader", 'x', "99 path=x\n") + entrada("c", '0', "x") + fin
            << false << true << true;
        QTest::newRow("fecha pax")
            << bueno + pax("mtime", "1700000000.25") + entrada("bin/otro", '0', "x") + fin << true
            << true << true;
        // tar reads an entry's data by its extended size: what lies past it is a header.
        QTest::newRow("tamaño pax que destapa una cabecera")
            << bueno + pax("size", "0") + entrada("a", '0', entrada("../../x", '0', "x")) + fin
            << false << true << true;
        QTest::newRow("tamaño pax que cubre una cabecera")
            << bueno + pax("size", "1024") + entrada("a", '0') + entrada("/etc/x", '0', "x") + fin
            << true << true << true;
        // Layouts tar reads otherwise than a check that takes them at face value: each hides
        // an entry, renames one or points a link out of the folder.
        const QByteArray oculta = entrada("bin/velkaro-music", '2', {}, "../../../fuera");
        QTest::newRow("ruta pax y nombre largo GNU")
            << bueno + pax("path", "bin/velkaro-music") + largoGnu('L', "inocente") +
                   entrada("x", '0', "otro") + fin
            << false << true << true;
        QTest::newRow("nombre largo GNU y ruta pax")
            << bueno + largoGnu('L', "inocente") + pax("path", "bin/velkaro-music") +
                   entrada("x", '0', "otro") + fin
            << false << true << true;
        QTest::newRow("enlace pax y enlace largo GNU")
            << bueno + pax("linkpath", "../../fuera") + largoGnu('K', "ok") +
                   entrada("l", '2', {}, "ok") + fin
            << false << true << true;
        QTest::newRow("dos cabeceras pax con ruta")
            << bueno + pax("path", "inocente") + pax("path", "bin/velkaro-music") +
                   entrada("x", '0', "otro") + fin
            << false << true << true;
        QTest::newRow("dos cabeceras pax, el tamaño en la primera")
            << bueno + pax("size", "1024") + pax("mtime", "1") + entrada("a", '0') + oculta + fin
            << false << true << true;
        QTest::newRow("dos nombres largos GNU")
            << bueno + largoGnu('L', "a") + largoGnu('L', "b") + entrada("x", '0', "x") + fin
            << false << true << true;
        QTest::newRow("ruta pax con NUL")
            << bueno + pax("path", QByteArray("bin/velkaro-music\0x", 19)) +
                   entrada("x", '0', "otro") + fin
            << false << true << true;
        QTest::newRow("cabecera pax sin entrada")
            << bueno + pax("path", "x") + fin << false << true << true;
        QTest::newRow("enlace con datos")
            << bueno + entrada("s", '2', oculta, "bin") + fin << false << true << true;
        QTest::newRow("enlace duro con datos")
            << bueno + entrada("h", '1', oculta, "manifest.json") + fin << false << true << true;
        QTest::newRow("carpeta con datos")
            << bueno + entrada("d/", '5', oculta) + fin << false << true << true;
        QTest::newRow("enlace con tamaño pax")
            << bueno + pax("size", "512") + entrada("s", '2', {}, "bin") + oculta + fin << false
            << true << true;
        QTest::newRow("archivo con nombre de carpeta")
            << bueno + entrada("d/", '0', oculta) + fin << false << true << true;
        // What GNU tar writes for long names: a long name and a long link for one entry.
        const QByteArray largo = "lib/" + QByteArray(150, 'a');
        QTest::newRow("nombre y enlace largos GNU")
            << bueno + entrada("lib/", '5') + largoGnu('L', largo) +
                   largoGnu('K', "../" + QByteArray(110, 'b')) +
                   entrada(largo.left(100), '2', {}, "x") + fin
            << true << true << true;
        // Sizes near the largest number: rounding them up to blocks, or adding them to the
        // position, would overflow.
        for (const quint64 tamano : {quint64(std::numeric_limits<qint64>::max()),
                                     quint64(std::numeric_limits<qint64>::max()) - 600})
            QTest::newRow(qPrintable(QStringLiteral("tamaño base 256 de %1").arg(tamano)))
                << bueno + conTamanoBase256(entrada("./bin/grande", '0', "x"), tamano) + fin
                << false << true << true;
        QByteArray danada = bueno + fin;
        danada[10] = 'Z';
        QTest::newRow("cabecera dañada") << danada << false << false << false;
        QTest::newRow("cortado") << bueno.left(bueno.size() - 100) << false << false << false;
    }

    void paquete() {
        QFETCH(QByteArray, tar);
        QFETCH(bool, aceptado);
        QFETCH(bool, conManifiesto);
        QFETCH(bool, conPrograma);
        const QString ruta = carpeta_.filePath("paquete.tar");
        QVERIFY(escribir(ruta, tar));
        const PaqueteActualizacion::Contenido contenido =
            PaqueteActualizacion::revisarPaquete(ruta, "velkaro-music");
        QCOMPARE(!contenido.problema.has_value(), aceptado);
        if (!aceptado) return;
        QCOMPARE(contenido.manifiesto.has_value(), conManifiesto);
        if (conManifiesto) {
            const auto manifiesto = PaqueteActualizacion::leerManifiesto(*contenido.manifiesto);
            QVERIFY(manifiesto);
            QCOMPARE(manifiesto->id, PaqueteActualizacion::kIdAplicacion);
            QCOMPARE(manifiesto->compilacion, 6);
        }
        QCOMPARE(contenido.programa, conPrograma);
    }

    // The install script on a stand-in install folder: the new copy replaces the old one, and
    // a failed move or copy leaves the old one in place (and reopens it).
    void guion_data() {
        QTest::addColumn<QString>("falla"); // the tool that fails, if any
        QTest::addColumn<bool>("reabrir");
        QTest::addColumn<QString>("carpeta");
        for (const bool reabrir : {true, false}) {
            const char* r = reabrir ? "reabre" : "no reabre";
            QTest::addRow("bien, %s", r) << "" << reabrir << "Velkaro Music";
            QTest::addRow("falla la copia, %s", r) << "cp" << reabrir << "Velkaro Music";
            QTest::addRow("falla el traslado, %s", r) << "mv" << reabrir << "Velkaro Music";
        }
        QTest::newRow("ruta con comillas y $()")
            << "" << true << "Velkaro \"Music\" $(touch pwned) `touch pwned2` ;x";
    }

    void guion() {
        QFETCH(QString, falla);
        QFETCH(bool, reabrir);
        QFETCH(QString, carpeta);
        QTemporaryDir raiz;
        QVERIFY(raiz.isValid());
        const QString d = raiz.filePath("inst/" + carpeta);
        const QString n = raiz.filePath("cache/nueva");
        const QString marca = raiz.filePath("abierto");
        const auto programa = [&](const QByteArray& quien) {
            return "#!/bin/sh\necho " + quien + " > '" + marca.toUtf8() + "'\n";
        };
        QVERIFY(escribir(d + "/bin/velkaro-music", programa("viejo"), true));
        QVERIFY(escribir(d + "/datos.txt", "viejo"));
        QVERIFY(escribir(n + "/bin/velkaro-music", programa("nuevo"), true));
        QVERIFY(escribir(n + "/datos.txt", "nuevo"));

        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        if (!falla.isEmpty()) {
            QVERIFY(escribir(raiz.filePath("falsas/" + falla), "#!/bin/sh\nexit 1\n", true));
            entorno.insert("PATH", raiz.filePath("falsas") + ":" + entorno.value("PATH"));
        }
        QProcess sh;
        sh.setProcessEnvironment(entorno);
        sh.setWorkingDirectory(raiz.path());
        sh.start("/bin/sh", {"-c", Actualizaciones::guion(pidTerminado(), reabrir), "actualizar", d,
                             n, "velkaro-music"});
        QVERIFY(sh.waitForFinished(60000));

        const QByteArray esperado = falla.isEmpty() ? "nuevo" : "viejo";
        QCOMPARE(leer(d + "/datos.txt"), esperado);
        QVERIFY(!QFileInfo::exists(d + ".anterior"));
        QCOMPARE(QFileInfo::exists(n), !falla.isEmpty());
        if (reabrir)
            QTRY_COMPARE_WITH_TIMEOUT(leer(marca).trimmed(), esperado, 30000);
        else
            QVERIFY(!QFileInfo::exists(marca));
        QVERIFY(!QFileInfo::exists(raiz.filePath("pwned")));
        QVERIFY(!QFileInfo::exists(raiz.filePath("pwned2")));
    }

    void ocupada_data() {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("ocupada");
        QTest::newRow("nada") << int(Estado::Tipo::nada) << false;
        QTest::newRow("buscando") << int(Estado::Tipo::buscando) << true;
        QTest::newRow("descargando") << int(Estado::Tipo::descargando) << true;
        QTest::newRow("lista") << int(Estado::Tipo::lista) << false;
        QTest::newRow("manual") << int(Estado::Tipo::manual) << false;
        QTest::newRow("instalando") << int(Estado::Tipo::instalando) << true;
    }

    // Busy flag, the actions' effect in each state, and signals only on real changes.
    void ocupada() {
        QFETCH(int, tipo);
        QFETCH(bool, ocupada);
        const Estado estado{Estado::Tipo(tipo), tipo == int(Estado::Tipo::descargando) ||
                                                        tipo == int(Estado::Tipo::lista) ||
                                                        tipo == int(Estado::Tipo::manual)
                                                    ? std::optional<VersionPublicada>(kVersion)
                                                    : std::nullopt};
        auto a = ajustes();
        int salidas = 0;
        a.salir = [&salidas] { ++salidas; };
        Actualizaciones act(a);
        QSignalSpy cambios(&act, &Actualizaciones::estadoCambiado);
        QSignalSpy avances(&act, &Actualizaciones::avanceCambiado);
        act.setEstado(estado);
        act.setEstado(estado);
        QCOMPARE(cambios.size(), tipo == int(Estado::Tipo::nada) ? 0 : 1);
        act.setAvance(0.5);
        act.setAvance(0.5);
        act.setAvance(std::nullopt);
        QCOMPARE(avances.size(), 2);
        QCOMPARE(act.ocupada(), ocupada);

        // A busy check answers at once, without a request.
        if (ocupada) QCOMPARE(esperar(act.revisar(true)), Resultado::nueva);
        // Nothing is prepared: neither a restart nor a quit installs or quits.
        act.reiniciar();
        act.instalarAlSalir();
        QTest::qWait(50);
        QCOMPARE(act.estado(), estado);
        QCOMPARE(salidas, 0);
        act.descargarManual();
        QCOMPARE(abiertas_, estado.version ? QList<QUrl>{QUrl(kVersion.url)} : QList<QUrl>{});
    }

    // Only web addresses are opened by hand.
    void descargaManualSoloWeb() {
        auto a = ajustes();
        Actualizaciones act(a);
        for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/x", "/x"}) {
            VersionPublicada v = kVersion;
            v.url = url;
            act.setEstado(Estado::manual(v));
            act.descargarManual();
        }
        QVERIFY(abiertas_.isEmpty());
    }

    // A periodic check that is still waiting for the record is joined by the menu's: one
    // request, one answer for both, and the searching row until it comes.
    void revisionesSolapadas() {
        ServidorWeb web;
        web.retener = true;
        web.estado = 500;
        Actualizaciones act(ajustes(web.url()));
        act.setEstado(Estado::manual(kVersion));
        std::optional<Resultado> periodica;
        std::optional<Resultado> aMano;
        auto t1 = [](Actualizaciones& a, std::optional<Resultado>& r) -> QCoro::Task<> {
            r = co_await a.revisar(false);
        }(act, periodica);
        QTRY_COMPARE_WITH_TIMEOUT(web.pedidos, 1, 30000);
        QCOMPARE(act.estado(), Estado::manual(kVersion));
        auto t2 = [](Actualizaciones& a, std::optional<Resultado>& r) -> QCoro::Task<> {
            r = co_await a.revisar(true);
        }(act, aMano);
        QCOMPARE(act.estado(), Estado::buscando());
        QTest::qWait(100);
        QVERIFY(!aMano);
        web.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(periodica && aMano, 30000);
        QCOMPARE(*periodica, Resultado::sinConexion);
        QCOMPARE(*aMano, Resultado::sinConexion);
        QCOMPARE(web.pedidos, 1);
        QCOMPARE(act.estado(), Estado::manual(kVersion));
    }

    // An updater that goes away while its check waits for the record ends that check as a
    // failed one.
    void destruidaConRevisionEnCurso() {
        ServidorWeb web;
        web.retener = true;
        std::optional<Resultado> resultado;
        auto act = std::make_unique<Actualizaciones>(ajustes(web.url()));
        auto tarea = [](Actualizaciones& a, std::optional<Resultado>& r) -> QCoro::Task<> {
            r = co_await a.revisar(true);
        }(*act, resultado);
        QTRY_COMPARE_WITH_TIMEOUT(web.pedidos, 1, 30000);
        QVERIFY(!resultado);
        act.reset();
        QTRY_VERIFY_WITH_TIMEOUT(resultado.has_value(), 30000);
        QCOMPARE(*resultado, Resultado::sinConexion);
    }

    // The periodic check: never in a development build, once however often it is started,
    // then again after each interval.
    void empezar() {
        ServidorWeb web;
        web.cuerpo = registroJson(kVersion);
        {
            Actualizaciones dev(ajustes(web.url(), 0));
            dev.empezar();
            QVERIFY(!dev.empezada());
            QTest::qWait(100);
            QCOMPARE(web.pedidos, 0);
            // The menu still checks in such a build: build 6 is newer than 0.
            QCOMPARE(esperar(dev.revisar(true)), Resultado::nueva);
            QCOMPARE(dev.estado(), Estado::manual(kVersion));
        }
        web.pedidos = 0;
        auto a = ajustes(web.url(), 6);
        a.intervalo = std::chrono::milliseconds(200);
        Actualizaciones act(a);
        act.empezar();
        act.empezar();
        QVERIFY(act.empezada());
        QTRY_COMPARE_WITH_TIMEOUT(web.pedidos, 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(web.pedidos >= 2, 30000);
        // A check that finds the running build not older changes nothing.
        QCOMPARE(act.estado(), Estado::nada());
    }

    // The periodic check goes by the wall clock, so time asleep counts; a clock that jumped
    // ahead between two looks (the computer woke up) checks at once; a clock set back starts
    // the count again.
    void relojDePared() {
        using namespace std::chrono_literals;
        ServidorWeb web;
        web.cuerpo = registroJson(kVersion);
        QDateTime ahora(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
        auto a = ajustes(web.url(), 6);
        a.reloj = [&ahora] { return ahora; };
        // A look a minute; the test moves the clock and looks itself (a tick of the real timer
        // finds the clock where it is).
        a.pulso = 1min;
        Actualizaciones act(a);
        act.empezar();
        QTRY_COMPARE_WITH_TIMEOUT(act.ultimaRevision(), ahora, 30000);
        QCOMPARE(web.pedidos, 1);
        const auto pasar = [&](std::chrono::minutes m, int veces) {
            for (int i = 0; i < veces; ++i) {
                ahora = ahora.addSecs(60 * m.count());
                act.pulsar();
            }
        };
        const auto sinRevisar = [&](int pedidos) {
            QTest::qWait(100);
            return web.pedidos == pedidos;
        };
        // Awake, a look every minute: nothing before six hours, a check at six.
        const QDateTime primera = act.ultimaRevision();
        pasar(1min, 6 * 60 - 1);
        QVERIFY(sinRevisar(1));
        QCOMPARE(act.ultimaRevision(), primera);
        pasar(1min, 1);
        QTRY_COMPARE_WITH_TIMEOUT(act.ultimaRevision(), ahora, 30000);
        QCOMPARE(web.pedidos, 2);
        // An hour asleep: checked on waking.
        pasar(60min, 1);
        QTRY_COMPARE_WITH_TIMEOUT(act.ultimaRevision(), ahora, 30000);
        QCOMPARE(web.pedidos, 3);
        // The clock set a day back: no check, and six hours from there.
        ahora = ahora.addDays(-1);
        act.pulsar();
        QVERIFY(sinRevisar(3));
        pasar(1min, 6 * 60 - 1);
        QVERIFY(sinRevisar(3));
        pasar(1min, 1);
        QTRY_COMPARE_WITH_TIMEOUT(web.pedidos, 4, 30000);
        QCOMPARE(act.estado(), Estado::nada());
    }

    // The menu's check: the alerts it opens, and the restart when a release is ready.
    void buscarActualizaciones_data() {
        QTest::addColumn<int>("estadoHttp");
        QTest::addColumn<qint64>("compilacion");
        QTest::addColumn<QString>("alerta");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<QString>("version");
        QTest::newRow("al día") << 200 << qint64(6) << "alertaAlDia"
                                << "Velkaro Music está al día"
                                << "Tienes la versión más reciente (1.0.0)."
                                << "1.0.0";
        // A build without a version says so with nothing between the brackets.
        QTest::newRow("al día sin versión") << 200 << qint64(6) << "alertaAlDia"
                                            << "Velkaro Music está al día"
                                            << "Tienes la versión más reciente ()."
                                            << "";
        QTest::newRow("sin conexión") << 503 << qint64(5) << "alertaSinConexion"
                                      << "No se pudo buscar actualizaciones"
                                      << "Revisa tu conexión a internet e inténtalo de nuevo."
                                      << "1.0.0";
    }

    void buscarActualizaciones() {
        QFETCH(int, estadoHttp);
        QFETCH(qint64, compilacion);
        QFETCH(QString, alerta);
        QFETCH(QString, titulo);
        QFETCH(QString, detalle);
        QFETCH(QString, version);
        ServidorWeb web;
        web.estado = estadoHttp;
        web.cuerpo = registroJson(kVersion);
        auto a = ajustes(web.url(), compilacion);
        a.version = version;
        // As a build without a version has it: "dev" is only the updater's own label.
        if (version.isEmpty()) a.actual.first = QStringLiteral("dev");
        Actualizaciones act(a);
        QWidget ventana;
        ventana.show();
        esperar([](Actualizaciones& a, QWidget* v) -> QCoro::Task<bool> {
            co_await ::buscarActualizaciones(&a, v);
            co_return true;
        }(act, &ventana));
        auto* caja = ventana.findChild<QMessageBox*>(alerta);
        QVERIFY(caja);
        QCOMPARE(caja->text(), titulo);
        QCOMPARE(caja->informativeText(), detalle);
        QCOMPARE(caja->icon(), estadoHttp == 200 ? QMessageBox::NoIcon : QMessageBox::Warning);
        QVERIFY(caja->isVisible());
        QCOMPARE(act.estado(), Estado::nada());
        caja->close();
    }

    void porcentaje_data() {
        QTest::addColumn<double>("avance");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0.125") << 0.125 << "13 %";
        QTest::newRow("0.004") << 0.004 << "0 %";
        QTest::newRow("0.005") << 0.005 << "1 %";
        QTest::newRow("0.995") << 0.995 << "100 %";
        QTest::newRow("1") << 1.0 << "100 %";
    }

    void porcentaje() {
        QFETCH(double, avance);
        QFETCH(QString, texto);
        QCOMPARE(AvisoActualizacion::porcentaje(avance), texto);
    }

    // The notice in every state: what it shows and what its button does.
    void aviso() {
        auto a = ajustes();
        Actualizaciones act(a);
        PieDeBarra pie(act);
        AvisoActualizacion* aviso = pie.aviso;
        const auto visibles = [&] {
            QStringList nombres;
            for (const char* n :
                 {"filaActualizacion", "progresoActualizacion", "tarjetaActualizacion"})
                if (hijo<QWidget>(aviso, n)->isVisible()) nombres << n;
            return nombres;
        };
        const auto texto = [&](const char* n) { return hijo<QLabel>(aviso, n)->text(); };

        QVERIFY(aviso->isHidden());

        act.setEstado(Estado::buscando());
        QVERIFY(aviso->isVisible());
        QCOMPARE(visibles(), QStringList{"filaActualizacion"});
        QCOMPARE(texto("textoFila"), "Buscando actualizaciones…");

        act.setEstado(Estado::descargando(kVersion));
        QCOMPARE(visibles(), QStringList{"progresoActualizacion"});
        QCOMPARE(texto("tituloProgreso"), "Descargando Velkaro Music 2.0.0…");
        QCOMPARE(texto("detalleProgreso"), "Preparando…");
        auto* barraDescarga = hijo<QProgressBar>(aviso, "barraDescarga");
        QCOMPARE(barraDescarga->maximum(), 0); // indeterminate
        act.setAvance(0.125);
        QCOMPARE(texto("detalleProgreso"), "13 %");
        QCOMPARE(barraDescarga->maximum(), 1000);
        QCOMPARE(barraDescarga->value(), 125);

        act.setEstado(Estado::manual(kVersion));
        QCOMPARE(visibles(), QStringList{"tarjetaActualizacion"});
        QCOMPARE(texto("tituloTarjeta"), "Velkaro Music 2.0.0");
        QCOMPARE(texto("textoTarjeta"), kVersion.notas);
        auto* boton = hijo<QPushButton>(aviso, "botonTarjeta");
        QCOMPARE(boton->text(), "Descargar");
        boton->click();
        QCOMPARE(abiertas_, QList<QUrl>{QUrl(kVersion.url)});
        QCOMPARE(act.estado(), Estado::manual(kVersion));
        QVERIFY(boton->isVisible());

        act.setEstado(Estado::lista(kVersion));
        QCOMPARE(texto("textoTarjeta"),
                 "Lista para instalar. Se instalará al cerrar Velkaro Music.");
        QCOMPARE(boton->text(), "Reiniciar ahora");

        act.setEstado(Estado::instalando());
        QCOMPARE(visibles(), QStringList{"filaActualizacion"});
        QCOMPARE(texto("textoFila"), "Instalando… Velkaro Music se volverá a abrir.");

        act.setEstado(Estado::nada());
        QVERIFY(aviso->isHidden());
    }

    // "Descargar" without a browser says so on the card, whether no launcher exists or the one
    // there fails; the line goes with the card's next state. A browser that opens says nothing.
    void descargarSinNavegador_data() { escritoriosParaAbrir(); }
    void descargarSinNavegador() {
        QFETCH(QStringList, programas);
        QFETCH(int, salida);
        QFETCH(bool, falla);
        auto a = ajustes();
        a.abrir = Actualizaciones::ajustesCompilados().abrir;
        Actualizaciones act(a);
        PieDeBarra pie(act);
        act.setEstado(Estado::manual(kVersion));
        auto* error = hijo<QLabel>(pie.aviso, "errorTarjeta");
        QVERIFY(error->isHidden());
        ProgramasFalsos sistema(programas, salida);
        hijo<QPushButton>(pie.aviso, "botonTarjeta")->click();
        if (!programas.isEmpty()) QTRY_COMPARE_WITH_TIMEOUT(sistema.argumentos().size(), 1, 30000);
        if (!falla) {
            QTest::qWait(200);
            QVERIFY(error->isHidden());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 30000);
        QCOMPARE(error->text(), Navegador::mensajeSinNavegador());
        act.setEstado(Estado::lista(kVersion));
        QVERIFY(error->isHidden());
    }

    // With animations on, the notice slides and fades in, and slides and fades out before it
    // hides; with them off (the desktop asks for less motion), it shows and hides at once.
    void avisoAnimado() {
        Estilo::setAnimaciones(true);
        Actualizaciones act(ajustes());
        PieDeBarra pie(act);
        AvisoActualizacion* aviso = pie.aviso;
        QVERIFY(QTest::qWaitForWindowExposed(&pie.barra));

        act.setEstado(Estado::buscando());
        QVERIFY(aviso->isVisible());
        QVERIFY(aviso->animacion());
        auto* fila = hijo<QWidget>(aviso, "filaActualizacion");
        QVERIFY(aviso->maximumHeight() < fila->sizeHint().height());
        QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(aviso->graphicsEffect()));
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->animacion(), 10000);
        QCOMPARE(aviso->maximumHeight(), QWIDGETSIZE_MAX);
        QVERIFY(!aviso->graphicsEffect());
        QTRY_VERIFY(aviso->height() >= fila->sizeHint().height());

        // Another state slides in again; nothing leaves it half shown.
        act.setEstado(Estado::manual(kVersion));
        QVERIFY(aviso->animacion());
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->animacion(), 10000);
        QCOMPARE(aviso->maximumHeight(), QWIDGETSIZE_MAX);

        act.setEstado(Estado::nada());
        QVERIFY(aviso->isVisible());
        QVERIFY(aviso->animacion());
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isHidden(), 10000);
        QCOMPARE(aviso->maximumHeight(), QWIDGETSIZE_MAX);

        Estilo::setAnimaciones(false);
        act.setEstado(Estado::buscando());
        QVERIFY(aviso->isVisible());
        QVERIFY(!aviso->animacion());
        QVERIFY(!aviso->graphicsEffect());
        act.setEstado(Estado::nada());
        QVERIFY(aviso->isHidden());
    }

    // Long notes show their first two lines, cut with "…", and the whole text as a tooltip.
    void notasLargas() {
        Actualizaciones act(ajustes());
        QWidget barra;
        auto* aviso = new AvisoActualizacion(act, &barra);
        auto* diseno = new QVBoxLayout(&barra);
        diseno->addWidget(aviso);
        diseno->addStretch();
        barra.resize(260, 600);
        barra.show();
        VersionPublicada v = kVersion;
        v.notas = QString("Alabanza y Adoración Dominical con María José de la Concepción "
                          "Hernández. ")
                      .repeated(6);
        act.setEstado(Estado::manual(v));
        QApplication::processEvents();
        auto* texto = hijo<QLabel>(aviso, "textoTarjeta");
        QTRY_VERIFY(texto->text().endsWith(u'…'));
        QVERIFY(texto->text().size() < v.notas.size());
        QVERIFY(texto->toolTip().contains("María José"));
        const int linea = texto->fontMetrics().lineSpacing();
        QVERIFY(texto->height() <= 2 * linea + 4);
    }
};

QTEST_MAIN(PruebaActualizaciones)
#include "tst_actualizaciones.moc"
