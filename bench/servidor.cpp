// The local backend serving requests side by side. Measurements against a running backend:
//  1. 50 small reads sent together against one read alone (goal: within 10 times);
//  2. a small read sent while a 20,000-row insert runs against the same read alone (goal:
//     within 2 times);
//  3. a small read sent right after one request with a filter nested 20,000 levels deep, and
//     right after one realtime socket sent 20,000 joins (goal: each well under a second).
// Start a backend (its server built in Release), then run this program:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench
//   export VELKARO_BACKEND_SERVER=build/bench/backend/server/velkaro-backend
//   backend/local/start /tmp/banco.env
//   build/bench/bench/bench_servidor /tmp/banco.env
//   backend/local/stop /tmp/banco.env
// VELKARO_POOL_SIZE in the env file (or the environment of start) sets the server's pool.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Ajustes {
    QString url, clave;
};

Ajustes leer(const QString& archivo) {
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no puedo leer %s\n", qPrintable(archivo));
        std::exit(2);
    }
    Ajustes a;
    for (const QByteArray& linea : f.readAll().split('\n')) {
        const qsizetype igual = linea.indexOf('=');
        if (igual <= 0) continue;
        const QString nombre = QString::fromUtf8(linea.left(igual)).trimmed();
        const QString valor = QString::fromUtf8(linea.mid(igual + 1)).trimmed();
        if (nombre == "VELKARO_URL") a.url = valor;
        if (nombre == "VELKARO_SECRET_KEY") a.clave = valor;
    }
    return a;
}

QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One client with its own connection pool, so every request can travel on its own socket.
class Cliente {
public:
    explicit Cliente(const Ajustes& a)
        : a_(a) {}

    QNetworkReply* enviar(const QByteArray& metodo, const QString& ruta,
                          const QByteArray& cuerpo = {}) {
        QNetworkRequest r(QUrl(a_.url + ruta));
        r.setRawHeader("apikey", a_.clave.toUtf8());
        r.setRawHeader("Authorization", "Bearer " + a_.clave.toUtf8());
        if (!cuerpo.isEmpty()) r.setRawHeader("Content-Type", "application/json");
        r.setTransferTimeout(120000);
        return red_.sendCustomRequest(r, metodo, cuerpo);
    }

private:
    Ajustes a_;
    QNetworkAccessManager red_;
};

void esperar(const std::vector<QNetworkReply*>& respuestas) {
    QEventLoop ciclo;
    auto pendientes = std::make_shared<int>(0);
    for (QNetworkReply* r : respuestas) {
        if (r->isFinished()) continue;
        ++*pendientes;
        QObject::connect(r, &QNetworkReply::finished, &ciclo, [pendientes, &ciclo] {
            if (--*pendientes == 0) ciclo.quit();
        });
    }
    if (*pendientes > 0) ciclo.exec();
    for (QNetworkReply* r : respuestas) {
        const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (estado / 100 != 2) {
            std::fprintf(stderr, "%s: %d %s\n", qPrintable(r->url().path()), estado,
                         r->readAll().left(300).constData());
            std::exit(1);
        }
        r->deleteLater();
    }
}

double milisegundos(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s <archivo env del backend local>\n", argv[0]);
        return 2;
    }
    const Ajustes a = leer(QString::fromLocal8Bit(argv[1]));

    // A church with a few genres to read and an event for the big insert.
    const QString ig = uuid();
    Cliente uno(a);
    esperar(
        {uno.enviar("POST", "/rest/v1/iglesias",
                    QJsonDocument(QJsonObject{{"id", ig},
                                              {"nombre", "Banco"},
                                              {"codigo_solicitud", "S" + uuid().left(8).toUpper()}})
                        .toJson())});
    QJsonArray generos;
    for (int i = 0; i < 10; ++i)
        generos.append(QJsonObject{{"iglesia_id", ig}, {"nombre", QString("Género %1").arg(i)}});
    esperar({uno.enviar("POST", "/rest/v1/generos", QJsonDocument(generos).toJson())});
    const QString lectura = "/rest/v1/generos?select=id,nombre&iglesia_id=eq." + ig + "&limit=10";

    // 1. One read alone, then 50 together, each on its own warm connection.
    std::vector<std::unique_ptr<Cliente>> clientes;
    std::vector<QNetworkReply*> calentar;
    for (int i = 0; i < 50; ++i) {
        clientes.push_back(std::make_unique<Cliente>(a));
        calentar.push_back(clientes.back()->enviar("GET", lectura));
    }
    esperar(calentar);
    std::vector<double> sola, juntas;
    for (int ronda = 0; ronda < 15; ++ronda) {
        QElapsedTimer t;
        t.start();
        esperar({uno.enviar("GET", lectura)});
        sola.push_back(milisegundos(t));
    }
    for (int ronda = 0; ronda < 7; ++ronda) {
        std::vector<QNetworkReply*> todas;
        QElapsedTimer t;
        t.start();
        for (auto& c : clientes)
            todas.push_back(c->enviar("GET", lectura));
        esperar(todas);
        juntas.push_back(milisegundos(t));
    }
    const double t1 = mediana(sola), t50 = mediana(juntas);
    std::printf("una lectura sola:              %8.2f ms (mediana de %zu)\n", t1, sola.size());
    std::printf("50 lecturas juntas:            %8.2f ms (mediana de %zu)  = %.1f veces una\n", t50,
                juntas.size(), t50 / t1);

    // 2. The same read while 20,000 rows go in with one request.
    const QString evento = uuid();
    esperar({uno.enviar("POST", "/rest/v1/eventos",
                        QJsonDocument(QJsonObject{{"id", evento},
                                                  {"iglesia_id", ig},
                                                  {"titulo", "Banco"},
                                                  {"inicio", "2025-03-02T16:00:00Z"}})
                            .toJson())});
    Cliente carga(a), lector(a);
    esperar({lector.enviar("GET", lectura)});
    std::vector<double> durante;
    double insercion = 0;
    for (int ronda = 0; ronda < 3; ++ronda) {
        QJsonArray filas;
        for (int i = 0; i < 20000; ++i)
            filas.append(
                QJsonObject{{"iglesia_id", ig},
                            {"evento_id", evento},
                            {"orden", i},
                            {"titulo", QString("Elemento %1 de la ronda %2").arg(i).arg(ronda)},
                            {"notas", "Entrada, alabanza y bienvenida."}});
        const QByteArray cuerpo = QJsonDocument(filas).toJson(QJsonDocument::Compact);
        QElapsedTimer total;
        total.start();
        QNetworkReply* grande = carga.enviar("POST", "/rest/v1/itinerario", cuerpo);
        // Let the insert reach the database before the read goes out.
        QEventLoop pausa;
        QTimer::singleShot(150, &pausa, &QEventLoop::quit);
        pausa.exec();
        QElapsedTimer t;
        t.start();
        QNetworkReply* chica = lector.enviar("GET", lectura);
        esperar({chica});
        durante.push_back(milisegundos(t));
        const bool terminada = grande->isFinished();
        esperar({grande});
        insercion = milisegundos(total);
        if (terminada)
            std::fprintf(stderr, "aviso: la inserción terminó antes que la lectura (ronda %d)\n",
                         ronda);
    }
    const double td = mediana(durante);
    std::printf("la inserción de 20.000 filas:  %8.2f ms (la última)\n", insercion);
    std::printf("una lectura durante ella:      %8.2f ms (mediana de %zu)  = %.1f veces sola\n", td,
                durante.size(), td / t1);

    // 3. The same read after a request or a socket that tries to hold the server.
    const QString hondo = "/rest/v1/generos?or=(" + QString("or(").repeated(19999) + "nombre.eq.x" +
                          QString(")").repeated(19999) + ")";
    std::vector<double> trasFiltro, trasUniones;
    for (int ronda = 0; ronda < 5; ++ronda) {
        QNetworkReply* malo = carga.enviar("GET", hondo);
        QElapsedTimer t;
        t.start();
        QNetworkReply* chica = lector.enviar("GET", lectura);
        QEventLoop ciclo;
        QObject::connect(chica, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
        ciclo.exec();
        trasFiltro.push_back(milisegundos(t));
        chica->deleteLater();
        if (!malo->isFinished()) {
            QObject::connect(malo, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
            ciclo.exec();
        }
        malo->deleteLater();
    }
    QString ws = a.url + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + a.clave;
    ws.replace(QLatin1String("http://"), QLatin1String("ws://"));
    for (int ronda = 0; ronda < 5; ++ronda) {
        QWebSocket socket;
        QEventLoop abierto;
        QObject::connect(&socket, &QWebSocket::connected, &abierto, &QEventLoop::quit);
        socket.open(QUrl(ws));
        abierto.exec();
        for (int i = 1; i <= 20000; ++i) {
            const QString n = QString::number(i);
            socket.sendTextMessage(QJsonDocument(QJsonObject{{"topic", "realtime:banco-" + n},
                                                             {"event", "phx_join"},
                                                             {"payload", QJsonObject()},
                                                             {"ref", n},
                                                             {"join_ref", n}})
                                       .toJson(QJsonDocument::Compact));
        }
        socket.flush();
        QElapsedTimer t;
        t.start();
        esperar({lector.enviar("GET", lectura)});
        trasUniones.push_back(milisegundos(t));
    }
    std::printf("tras un filtro de 20.000 niveles: %8.2f ms (mediana de %zu)\n",
                mediana(trasFiltro), trasFiltro.size());
    std::printf("tras 20.000 uniones a realtime:   %8.2f ms (mediana de %zu)\n",
                mediana(trasUniones), trasUniones.size());
    return 0;
}
