// The local backend serving requests side by side. Measurements against a running backend:
//  1. 50 small reads sent together against one read alone (goal: within 10 times);
//  2. a small read sent while a 20,000-row insert runs against the same read alone (goal:
//     within 2 times);
//  3. a small read sent right after one request with a filter nested 20,000 levels deep, and
//     right after one realtime socket sent 20,000 joins (goal: each well under a second);
//  4. /auth/v1/settings asked again and again while one insert of 2,000 rows reaches 10
//     members on 2 realtime sockets each (goal: every answer well under a second);
//  5. a member's one-row inserts and small reads per second, from one client and from 16, each
//     sending its next request as soon as its answer comes, and the server's processor time
//     for each (when the env file names its VELKARO_SERVER_PID), to compare servers: no goal.
// With "--ritmo [seconds]" after the env file, only the fifth. With "sesiones" instead: 8
// sign-ins of one account at once, 20 rounds (goal: none fails), and a new password for an
// account 16 clients keep signing in to (goal: done within 2 s, no sign-in failing). With
// "inicios": a member's read, "Confirmar" and sign-in from addresses of her own while 8 other
// addresses keep 64 sign-ins with a wrong password under way (goal: the read's median within
// 0.1 s, none over 1 s, "Confirmar" within 2 s).
// Start a backend (its server built in Release), then run this program:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench
//   export VELKARO_BACKEND_SERVER=build/bench/backend/server/velkaro-backend
//   VELKARO_AUTH_SIGNIN_RATE=100000 backend/local/start /tmp/banco.env
//   build/bench/bench/bench_servidor /tmp/banco.env
//   backend/local/stop /tmp/banco.env
// `bench_servidor /tmp/banco.env --ritmo [seconds]` measures only 5 (10 s each by default):
// run it against two servers in turn on one database, several times, and compare medians.
// VELKARO_POOL_SIZE in the env file (or the environment of start) sets the server's pool.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Ajustes {
    QString url, clave, publica;
    qint64 pid = 0; // the server's process, when the env file names it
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
        if (nombre == "VELKARO_PUBLISHABLE_KEY") a.publica = valor;
        if (nombre == "VELKARO_SERVER_PID") a.pid = valor.toLongLong();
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

    // With the secret key, or as the user whose access token is given.
    QNetworkReply* enviar(const QByteArray& metodo, const QString& ruta,
                          const QByteArray& cuerpo = {}, const QString& token = {}) {
        QNetworkRequest r(QUrl(a_.url + ruta));
        r.setRawHeader("apikey", (token.isEmpty() ? a_.clave : a_.publica).toUtf8());
        r.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? a_.clave : token).toUtf8());
        if (!cuerpo.isEmpty()) r.setRawHeader("Content-Type", "application/json");
        r.setTransferTimeout(120000);
        return red_.sendCustomRequest(r, metodo, cuerpo);
    }

private:
    Ajustes a_;
    QNetworkAccessManager red_;
};

// Lets go of a finished answer; the program ends when it failed.
void terminar(QNetworkReply* r) {
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (estado / 100 != 2) {
        std::fprintf(stderr, "%s: %d %s\n", qPrintable(r->url().path()), estado,
                     r->readAll().left(300).constData());
        std::exit(1);
    }
    r->deleteLater();
}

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
    for (QNetworkReply* r : respuestas)
        terminar(r);
}

double milisegundos(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// One request whose answer is needed; the program ends when it fails.
QJsonValue pedir(Cliente& c, const QByteArray& metodo, const QString& ruta,
                 const QJsonValue& cuerpo = {}, const QString& token = {}) {
    QByteArray texto;
    if (cuerpo.isObject()) texto = QJsonDocument(cuerpo.toObject()).toJson();
    if (cuerpo.isArray()) texto = QJsonDocument(cuerpo.toArray()).toJson();
    QNetworkReply* r = c.enviar(metodo, ruta, texto, token);
    esperar({r});
    // Wrapped, so that a bare string or number reads too.
    return QJsonDocument::fromJson("[" + r->readAll() + "]").array().first();
}

struct Cuenta {
    QString id, token, correo;
};

const QString claveDeCuenta = QStringLiteral("clave-segura-1");

// A confirmed account: signed up, with the code read back from the local outbox.
Cuenta nuevaCuenta(Cliente& c) {
    const QString correo = "banco-" + uuid().left(12) + "@ejemplo.com";
    pedir(c, "POST", "/auth/v1/signup",
          QJsonObject{{"email", correo},
                      {"password", claveDeCuenta},
                      {"data", QJsonObject{{"nombre", "Banco"}}}});
    const QString codigo = pedir(c, "GET", "/_local/mail?to=" + QUrl::toPercentEncoding(correo))
                               .toArray()
                               .first()
                               .toObject()
                               .value("code")
                               .toString();
    const QJsonObject sesion =
        pedir(c, "POST", "/auth/v1/verify",
              QJsonObject{{"type", "signup"}, {"email", correo}, {"token", codigo}})
            .toObject();
    return {sesion.value("user").toObject().value("id").toString(),
            sesion.value("access_token").toString(), correo};
}

// A church of its own for the account, which is its owner: its id.
QString nuevaIglesia(Cliente& c, const Cuenta& duena, const QString& nombre) {
    return pedir(c, "POST", "/rest/v1/rpc/crear_iglesia",
                 QJsonObject{{"nombre", nombre}, {"zona_horaria", "America/Monterrey"}},
                 duena.token)
        .toString();
}

// One connection kept open from a loopback address of its own (each 127.0.0.x is a client of
// its own to the server), as a client's would be: each answer is read to its length. Blocking,
// so that it can serve a thread of its own.
class Directa {
public:
    Directa(const Ajustes& a, const QString& desde)
        : url_(a.url)
        , publica_(a.publica.toUtf8()) {
        if (!s_.bind(QHostAddress(desde))) fallar("no puedo usar la dirección " + desde);
        s_.connectToHost(url_.host(), quint16(url_.port()));
        if (!s_.waitForConnected(20000)) fallar("no puedo conectar desde " + desde);
    }

    // The answer's status, with the publishable key and the token when given.
    int pedir(const QByteArray& metodo, const QString& ruta, const QByteArray& cuerpo = {},
              const QString& token = {}) {
        QByteArray pregunta = metodo + " " + ruta.toUtf8() +
                              " HTTP/1.1\r\nHost: " + url_.host().toUtf8() +
                              "\r\napikey: " + publica_ + "\r\n";
        if (!token.isEmpty()) pregunta += "Authorization: Bearer " + token.toUtf8() + "\r\n";
        if (!cuerpo.isEmpty())
            pregunta += "Content-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(cuerpo.size()) + "\r\n";
        s_.write(pregunta + "\r\n" + cuerpo);
        for (;;) {
            const qsizetype fin = llegado_.indexOf("\r\n\r\n");
            if (fin >= 0) {
                const QByteArray cabeza = llegado_.left(fin).toLower();
                const qsizetype campo = cabeza.indexOf("content-length:");
                const qsizetype largo =
                    campo < 0 ? 0
                              : cabeza.mid(campo + 15).split('\r').first().trimmed().toLongLong();
                if (llegado_.size() >= fin + 4 + largo) {
                    llegado_.remove(0, fin + 4 + largo);
                    return cabeza.mid(9, 3).toInt();
                }
            }
            if (!s_.waitForReadyRead(120000)) fallar("sin respuesta a " + ruta);
            llegado_ += s_.readAll();
        }
    }

private:
    [[noreturn]] static void fallar(const QString& por) {
        std::fprintf(stderr, "%s\n", qPrintable(por));
        std::exit(1);
    }

    const QUrl url_;
    const QByteArray publica_;
    QTcpSocket s_;
    QByteArray llegado_;
};

// Asks for /auth/v1/settings again and again from a thread of its own, so that the frames this
// program reads meanwhile never count: how long each answer took, in ms.
class Sondeo {
public:
    explicit Sondeo(const Ajustes& a)
        : a_(a)
        , hilo_([this] { correr(); }) {}
    std::vector<double> parar() {
        alto_ = true;
        hilo_.join();
        return tiempos_;
    }

private:
    void correr() {
        Directa d(a_, QStringLiteral("127.0.0.1"));
        while (!alto_) {
            QElapsedTimer t;
            t.start();
            if (d.pedir("GET", "/auth/v1/settings") != 200) {
                std::fprintf(stderr, "/auth/v1/settings no respondió 200\n");
                std::exit(1);
            }
            tiempos_.push_back(milisegundos(t));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const Ajustes a_;
    std::atomic<bool> alto_{false};
    std::vector<double> tiempos_;
    std::thread hilo_;
};

// The processor time (user and system) the server has used, in ms; -1 when it is not known.
double cpuServidor(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return -1;
    // After the name's closing parenthesis come the state (field 3), ..., utime and stime (14
    // and 15).
    const QByteArray texto = f.readAll();
    const QList<QByteArray> campos = texto.mid(texto.lastIndexOf(')') + 2).split(' ');
    if (campos.size() < 13) return -1;
    return (campos[11].toDouble() + campos[12].toDouble()) * 1000 / double(sysconf(_SC_CLK_TCK));
}

struct Ritmo {
    double porSegundo = 0;
    double cpu = -1; // the server's processor time per answer, in µs: less swayed by a busy machine
};

// Requests sent by `n` clients for `segundos` seconds after one of warming up, each client
// sending its next request as soon as its answer comes.
Ritmo porSegundo(const Ajustes& a, int n, double segundos,
                 const std::function<QNetworkReply*(Cliente&, int)>& enviar) {
    std::vector<std::unique_ptr<Cliente>> clientes;
    for (int i = 0; i < n; ++i)
        clientes.push_back(std::make_unique<Cliente>(a));
    QEventLoop ciclo;
    QElapsedTimer reloj;
    reloj.start();
    const qint64 desde = 1000, hasta = desde + qint64(segundos * 1000);
    int contadas = 0, serie = 0, activos = int(clientes.size());
    double cpuDesde = -1, cpuHasta = -1;
    std::function<void(Cliente&)> siguiente = [&](Cliente& c) {
        QNetworkReply* r = enviar(c, serie++);
        QObject::connect(r, &QNetworkReply::finished, &ciclo, [&, r, cliente = &c] {
            terminar(r);
            const qint64 ahora = reloj.elapsed();
            if (ahora >= desde && cpuDesde < 0) cpuDesde = cpuServidor(a.pid);
            if (ahora >= hasta && cpuHasta < 0) cpuHasta = cpuServidor(a.pid);
            if (ahora >= desde && ahora < hasta) ++contadas;
            if (ahora < hasta)
                siguiente(*cliente);
            else if (--activos == 0)
                ciclo.quit();
        });
    };
    for (auto& c : clientes)
        siguiente(*c);
    ciclo.exec();
    Ritmo r{contadas / segundos};
    if (cpuDesde >= 0 && cpuHasta >= 0 && contadas > 0)
        r.cpu = (cpuHasta - cpuDesde) * 1000 / contadas;
    return r;
}

// 5. A member's one-row inserts, then small reads of the same rows, per second.
void ritmo(const Ajustes& a, double segundos) {
    Cliente uno(a);
    const Cuenta duena = nuevaCuenta(uno);
    const QString ig = nuevaIglesia(uno, duena, "Banco de ritmo");
    const QString lectura = "/rest/v1/canciones?select=id,titulo,artista&iglesia_id=eq." + ig +
                            "&order=titulo&limit=10";
    for (const int n : {1, 16}) {
        const QString prefijo = uuid().left(8);
        const Ritmo altas = porSegundo(a, n, segundos, [&](Cliente& c, int i) {
            const QJsonObject fila{{"iglesia_id", ig},
                                   {"titulo", QString("Canción %1 %2").arg(prefijo).arg(i)},
                                   {"artista", "Banco"}};
            return c.enviar("POST", "/rest/v1/canciones", QJsonDocument(fila).toJson(),
                            duena.token);
        });
        const Ritmo lecturas = porSegundo(a, n, segundos, [&](Cliente& c, int) {
            return c.enviar("GET", lectura, {}, duena.token);
        });
        std::printf("inserciones de una fila, %2d clientes: %8.1f por segundo (%.0f s), %6.0f µs "
                    "del servidor cada una\n",
                    n, altas.porSegundo, segundos, altas.cpu);
        std::printf("lecturas de 10 filas, %2d clientes:    %8.1f por segundo (%.0f s), %6.0f µs "
                    "del servidor cada una\n",
                    n, lecturas.porSegundo, segundos, lecturas.cpu);
    }
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

int estadoDe(QNetworkReply* r) {
    if (!r->isFinished()) {
        QEventLoop ciclo;
        QObject::connect(r, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
        ciclo.exec();
    }
    r->deleteLater();
    return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// 5. Sign-ins of one account side by side, and a password change among them.
int sesiones(const Ajustes& a) {
    Cliente uno(a);
    std::vector<std::unique_ptr<Cliente>> clientes;
    for (int i = 0; i < 16; ++i)
        clientes.push_back(std::make_unique<Cliente>(a));
    const auto entrar = [](Cliente& c, const Cuenta& cuenta) {
        return c.enviar(
            "POST", "/auth/v1/token?grant_type=password",
            QJsonDocument(QJsonObject{{"email", cuenta.correo}, {"password", claveDeCuenta}})
                .toJson());
    };

    const Cuenta una = nuevaCuenta(uno);
    int fallidas = 0, rondasConFallas = 0;
    for (int ronda = 0; ronda < 20; ++ronda) {
        std::vector<QNetworkReply*> juntas;
        for (int i = 0; i < 8; ++i)
            juntas.push_back(entrar(*clientes[size_t(i)], una));
        int aqui = 0;
        for (QNetworkReply* r : juntas)
            aqui += estadoDe(r) != 200;
        fallidas += aqui;
        rondasConFallas += aqui > 0;
    }
    std::printf("8 inicios de sesión juntos, 20 rondas: %d de 160 fallaron (en %d rondas)\n",
                fallidas, rondasConFallas);

    // Each client signs in again as soon as its answer comes (with the earlier password: after
    // the change the answer is a refusal, 400); the change goes out once all are under way.
    std::vector<double> cambios;
    int fallos = 0, cambiosFallidos = 0, inicios = 0;
    for (int ronda = 0; ronda < 5; ++ronda) {
        const Cuenta cuenta = nuevaCuenta(uno);
        bool seguir = true;
        int enCamino = 0;
        std::function<void(Cliente*)> otraVez = [&](Cliente* c) {
            QNetworkReply* r = entrar(*c, cuenta);
            ++enCamino;
            QObject::connect(r, &QNetworkReply::finished, r, [&, r, c] {
                const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                ++inicios;
                if (estado != 200 && estado != 400) ++fallos;
                r->deleteLater();
                --enCamino;
                if (seguir) otraVez(c);
            });
        };
        for (auto& c : clientes)
            otraVez(c.get());
        QEventLoop pausa;
        QTimer::singleShot(1000, &pausa, &QEventLoop::quit);
        pausa.exec();
        QElapsedTimer t;
        t.start();
        const int estado = estadoDe(uno.enviar(
            "PUT", "/auth/v1/user",
            QJsonDocument(QJsonObject{{"password", QString("clave-nueva-%1").arg(ronda)}}).toJson(),
            cuenta.token));
        cambios.push_back(milisegundos(t));
        cambiosFallidos += estado != 200;
        seguir = false;
        while (enCamino > 0) {
            QEventLoop ciclo;
            QTimer::singleShot(10, &ciclo, &QEventLoop::quit);
            ciclo.exec();
        }
    }
    std::printf("cambio de contraseña entre 16 clientes que inician sesión: %8.2f ms (mediana "
                "de %zu), %8.2f ms el peor; %d cambios fallaron; %d de %d inicios fallaron\n",
                mediana(cambios), cambios.size(), *std::max_element(cambios.begin(), cambios.end()),
                cambiosFallidos, fallos, inicios);
    return fallidas + fallos + cambiosFallidos > 0 ? 1 : 0;
}

struct Cifras {
    double mediana = 0, peor = 0;
    int sobre = 0; // over the bound given to medir
};

// `veces` times `pedir` (which must answer `esperado`) with a pause between, and how many took
// longer than `limite` ms.
Cifras medir(int veces, double limite, int esperado, const std::function<int()>& pedir) {
    std::vector<double> t;
    Cifras c;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        const int estado = pedir();
        t.push_back(milisegundos(reloj));
        if (estado != esperado) {
            std::fprintf(stderr, "respuesta %d, no %d\n", estado, esperado);
            std::exit(1);
        }
        c.sobre += t.back() > limite;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    c.mediana = mediana(t);
    c.peor = *std::max_element(t.begin(), t.end());
    return c;
}

// 6. A member's read, her "Confirmar" (the procedure that answers an assignment) and her
// sign-in from addresses of her own, first on a quiet server, then while 8 other addresses keep
// 64 sign-ins with a wrong password under way (goal: the read's median within 0.1 s and none
// over 1 s; "Confirmar" within 2 s). Start the backend with VELKARO_AUTH_SIGNIN_RATE raised, so
// that the wrong passwords are hashed rather than refused for their rate.
int inicios(const Ajustes& a) {
    Cliente uno(a);
    const Cuenta duena = nuevaCuenta(uno);
    const QString ig = nuevaIglesia(uno, duena, "Banco de inicios");
    const QString miembro = pedir(uno, "GET", "/rest/v1/miembros?select=id&iglesia_id=eq." + ig)
                                .toArray()
                                .first()
                                .toObject()
                                .value("id")
                                .toString();
    const QString evento = uuid(), asignacion = uuid();
    pedir(uno, "POST", "/rest/v1/eventos",
          QJsonObject{{"id", evento},
                      {"iglesia_id", ig},
                      {"titulo", "Banco"},
                      {"inicio", "2030-03-02T16:00:00Z"}});
    pedir(uno, "POST", "/rest/v1/asignaciones",
          QJsonObject{{"id", asignacion},
                      {"iglesia_id", ig},
                      {"evento_id", evento},
                      {"miembro_id", miembro}});
    const QString lectura = "/rest/v1/miembros?select=id,nombre,correo&iglesia_id=eq." + ig;
    Directa suya(a, QStringLiteral("127.0.0.50")), otra(a, QStringLiteral("127.0.0.51"));
    int vuelta = 0;
    const auto leer = [&] { return suya.pedir("GET", lectura, {}, duena.token); };
    const auto confirmar = [&] {
        const QJsonObject cuerpo{{"asignacion", asignacion},
                                 {"estado_nuevo", ++vuelta % 2 ? "confirmado" : "pendiente"}};
        return suya.pedir("POST", "/rest/v1/rpc/responder_asignacion",
                          QJsonDocument(cuerpo).toJson(QJsonDocument::Compact), duena.token);
    };
    const QByteArray suClave =
        QJsonDocument(QJsonObject{{"email", duena.correo}, {"password", claveDeCuenta}})
            .toJson(QJsonDocument::Compact);
    const auto entrar = [&] {
        return otra.pedir("POST", "/auth/v1/token?grant_type=password", suClave);
    };
    const auto informe = [](const char* que, const Cifras& c, const char* limite) {
        std::printf("%-34s %8.2f ms (mediana), %8.2f ms el peor, %d sobre %s\n", que, c.mediana,
                    c.peor, c.sobre, limite);
    };

    informe("lectura, servidor en calma:", medir(20, 1000, 200, leer), "1 s");
    informe("\"Confirmar\", servidor en calma:", medir(10, 2000, 204, confirmar), "2 s");
    informe("su inicio de sesión, en calma:", medir(5, 2000, 200, entrar), "2 s");

    // 8 addresses, 8 connections each, each sending its next wrong password as soon as its
    // answer comes.
    std::atomic<bool> alto{false};
    std::atomic<int> rechazos{0}, porRitmo{0}, otras{0};
    const QByteArray mala =
        QJsonDocument(QJsonObject{{"email", duena.correo}, {"password", "clave-equivocada"}})
            .toJson(QJsonDocument::Compact);
    std::vector<std::thread> inundacion;
    for (int dir = 0; dir < 8; ++dir)
        for (int k = 0; k < 8; ++k)
            inundacion.emplace_back([&, dir] {
                Directa d(a, QStringLiteral("127.0.0.%1").arg(11 + dir));
                while (!alto) {
                    const int estado = d.pedir("POST", "/auth/v1/token?grant_type=password", mala);
                    (estado == 400 ? rechazos : estado == 429 ? porRitmo : otras)++;
                }
            });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    QElapsedTimer duracion;
    duracion.start();
    const int antes = rechazos;
    const Cifras lecturas = medir(40, 1000, 200, leer);
    const Cifras confirmadas = medir(21, 2000, 204, confirmar);
    const Cifras entradas = medir(10, 2000, 200, entrar);
    const double segundos = milisegundos(duracion) / 1000;
    const int hechas = rechazos - antes;
    alto = true;
    for (std::thread& t : inundacion)
        t.join();
    informe("lectura, 64 inicios en camino:", lecturas, "1 s");
    informe("\"Confirmar\", 64 inicios en camino:", confirmadas, "2 s");
    informe("su inicio de sesión, 64 en camino:", entradas, "2 s");
    std::printf("inicios con la clave equivocada: %.1f por segundo; %d rechazados (400), %d por "
                "ritmo (429), %d otros\n",
                hechas / segundos, int(rechazos), int(porRitmo), int(otras));
    return lecturas.mediana <= 100 && lecturas.sobre == 0 && confirmadas.sobre == 0 && otras == 0
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "uso: %s <archivo env del backend local> [--ritmo [segundos] | sesiones | "
                     "inicios]\n",
                     argv[0]);
        return 2;
    }
    const Ajustes a = leer(QString::fromLocal8Bit(argv[1]));
    if (argc > 2 && QByteArrayView(argv[2]) == "--ritmo") {
        ritmo(a, argc > 3 ? std::max(1.0, QByteArray(argv[3]).toDouble()) : 10.0);
        return 0;
    }
    if (argc > 2 && QByteArrayView(argv[2]) == "sesiones") return sesiones(a);
    if (argc > 2 && QByteArrayView(argv[2]) == "inicios") return inicios(a);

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

    // 4. Answers while a burst of changes goes out to many members.
    const Cuenta duena = nuevaCuenta(uno);
    const QString iglesia = nuevaIglesia(uno, duena, "Banco en vivo");
    std::vector<Cuenta> miembros{duena};
    for (int i = 1; i < 10; ++i) {
        const QString codigo = pedir(uno, "POST", "/rest/v1/rpc/enlace_invitacion",
                                     QJsonObject{{"ig", iglesia}, {"renovar", false}}, duena.token)
                                   .toObject()
                                   .value("codigo")
                                   .toString();
        miembros.push_back(nuevaCuenta(uno));
        pedir(uno, "POST", "/rest/v1/rpc/unirse_con_codigo",
              QJsonObject{{"codigo_invitacion", codigo}}, miembros.back().token);
    }
    const QString tema = "realtime:iglesia-" + iglesia;
    QString vivo = a.url + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + a.publica;
    vivo.replace(QLatin1String("http://"), QLatin1String("ws://"));
    std::vector<std::unique_ptr<QWebSocket>> oyentes;
    std::vector<int> oidos;
    int unidos = 0;
    for (const Cuenta& m : miembros)
        for (int k = 0; k < 2; ++k) {
            oyentes.push_back(std::make_unique<QWebSocket>());
            oidos.push_back(0);
            QWebSocket* s = oyentes.back().get();
            const size_t cual = oidos.size() - 1;
            QObject::connect(s, &QWebSocket::textMessageReceived, s,
                             [&oidos, &unidos, cual](const QString& texto) {
                                 if (texto.contains("\"postgres_changes\",")) ++oidos[cual];
                                 if (texto.contains("\"phx_reply\"")) ++unidos;
                             });
            const QString token = m.token;
            QObject::connect(s, &QWebSocket::connected, s, [s, tema, token] {
                const QJsonObject config{
                    {"postgres_changes",
                     QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}}}}};
                s->sendTextMessage(
                    QJsonDocument(QJsonObject{{"topic", tema},
                                              {"event", "phx_join"},
                                              {"payload", QJsonObject{{"config", config},
                                                                      {"access_token", token}}},
                                              {"ref", "1"},
                                              {"join_ref", "1"}})
                        .toJson(QJsonDocument::Compact));
            });
            s->open(QUrl(vivo));
        }
    const auto hasta = [](const std::function<bool()>& listo) {
        QElapsedTimer t;
        t.start();
        while (!listo() && t.elapsed() < 120000) {
            QEventLoop pausa;
            QTimer::singleShot(10, &pausa, &QEventLoop::quit);
            pausa.exec();
        }
        return listo();
    };
    if (!hasta([&] { return unidos == int(oyentes.size()); })) {
        std::fprintf(stderr, "no se unieron todos los sockets\n");
        return 1;
    }
    QJsonArray rafaga;
    for (int i = 0; i < 2000; ++i)
        rafaga.append(
            QJsonObject{{"iglesia_id", iglesia}, {"nombre", QString("Ráfaga %1").arg(i)}});
    Sondeo sondeo(a);
    QElapsedTimer entrega;
    entrega.start();
    pedir(uno, "POST", "/rest/v1/generos", rafaga);
    const double tInsercion = milisegundos(entrega);
    const bool completa = hasta(
        [&] { return std::all_of(oidos.begin(), oidos.end(), [](int n) { return n >= 2000; }); });
    const double tEntrega = milisegundos(entrega);
    const std::vector<double> respuestas = sondeo.parar();
    if (!completa) std::fprintf(stderr, "aviso: no todos los sockets oyeron los 2.000 cambios\n");
    std::printf(
        "2.000 cambios a 20 sockets:       %8.2f ms hasta el último (la inserción: %.2f ms)\n",
        tEntrega, tInsercion);
    std::printf("/auth/v1/settings mientras tanto: %8.2f ms (mediana de %zu), %8.2f ms la peor\n",
                mediana(respuestas), respuestas.size(),
                *std::max_element(respuestas.begin(), respuestas.end()));

    ritmo(a, 10);
    return 0;
}
