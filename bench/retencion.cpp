// What the local backend's server holds for clients that send and do not read: its resident
// memory (VmRSS) against a running backend while
//  1. 4 connections each pipeline 16 GETs of a 20 MB file in the public bucket "descargas"
//     and read nothing, and meanwhile how long another client's /auth/v1/settings takes
//     (goal: a few hundred MB at most, and each answer well under a second);
//  2. 50 REST bodies of 4 MiB stop one byte short, and after their connections close (goal:
//     the memory goes back);
//  3. 8 storage uploads of 50 MB without a key stop one byte short (goal: refused before
//     their bodies, nothing held).
// Start a backend (its server built in Release), then run this program:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench --target velkaro-backend bench_retencion
//   export VELKARO_BACKEND_SERVER=build/bench/backend/server/velkaro-backend
//   backend/local/start /tmp/banco.env
//   build/bench/bench/bench_retencion /tmp/banco.env
//   backend/local/stop /tmp/banco.env
#include "backend/server/Config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Ajustes {
    QUrl url;
    QByteArray secreta, publica;
    QString pid;
};

// The backend named on the command line, whose server process must be found.
Ajustes leer(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s <archivo env del backend local>\n", argv[0]);
        std::exit(2);
    }
    try {
        const QMap<QString, QString> env =
            backend::Config::readEnvFile(QString::fromLocal8Bit(argv[1]));
        return {QUrl(env.value("VELKARO_URL")), env.value("VELKARO_SECRET_KEY").toUtf8(),
                env.value("VELKARO_PUBLISHABLE_KEY").toUtf8(), env.value("VELKARO_SERVER_PID")};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(2);
    }
}

// The server's resident memory in MB.
double residente(const Ajustes& a) {
    QFile f("/proc/" + a.pid + "/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith("VmRSS:"))
            return linea.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// A blocking connection with a small receive buffer that this program never reads.
int conectar(const Ajustes& a) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int poco = 4096;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &poco, sizeof poco);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(quint16(a.url.port()));
    ::inet_pton(AF_INET, "127.0.0.1", &dir.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return s;
}

// Sends all of `bytes`; false once the server closed the connection.
bool enviar(int s, const QByteArray& bytes) {
    qsizetype hecho = 0;
    while (hecho < bytes.size()) {
        const ssize_t n =
            ::send(s, bytes.constData() + hecho, size_t(bytes.size() - hecho), MSG_NOSIGNAL);
        if (n <= 0) return false;
        hecho += n;
    }
    return true;
}

// One request read to its end on a connection of its own; its status.
int pedir(const Ajustes& a, const QByteArray& solicitud) {
    QTcpSocket s;
    s.connectToHost(a.url.host(), quint16(a.url.port()));
    if (!s.waitForConnected(20000)) return 0;
    s.write(solicitud);
    QByteArray llegado;
    while (s.waitForReadyRead(120000) || s.bytesAvailable() > 0) {
        llegado += s.readAll();
        const qsizetype fin = llegado.indexOf("\r\n\r\n");
        const qsizetype campo = llegado.toLower().indexOf("content-length:");
        if (fin < 0 || campo < 0) continue;
        const qint64 largo = llegado.mid(campo + 15).split('\r').first().trimmed().toLongLong();
        if (llegado.size() >= fin + 4 + largo) break;
    }
    return llegado.mid(9, 3).toInt();
}

// Asks for /auth/v1/settings again and again from a thread of its own: the slowest answer, ms.
class Sondeo {
public:
    explicit Sondeo(const Ajustes& a)
        : a_(a)
        , hilo_([this] { correr(); }) {}
    double parar() {
        alto_ = true;
        hilo_.join();
        return peor_;
    }

private:
    void correr() {
        const QByteArray pregunta = "GET /auth/v1/settings HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\napikey: " +
                                    a_.publica + "\r\n\r\n";
        while (!alto_) {
            QElapsedTimer t;
            t.start();
            if (pedir(a_, pregunta) != 200) std::fprintf(stderr, "aviso: sondeo sin 200\n");
            peor_ = std::max(peor_, double(t.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const Ajustes a_;
    std::atomic<bool> alto_{false};
    double peor_ = 0;
    std::thread hilo_;
};

// The highest resident memory over `segundos`, sampled every 100 ms.
double pico(const Ajustes& a, double segundos) {
    double alto = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < segundos * 1000) {
        alto = std::max(alto, residente(a));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return alto;
}

// The resident memory after `segundos`.
double tras(const Ajustes& a, double segundos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(segundos * 1000)));
    return residente(a);
}

void cerrar(std::vector<int>& conexiones) {
    for (const int s : conexiones)
        ::close(s);
    conexiones.clear();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Ajustes a = leer(argc, argv);
    if (residente(a) < 0) {
        std::fprintf(stderr, "no encuentro el proceso del servidor (VELKARO_SERVER_PID)\n");
        return 2;
    }
    const QByteArray anfitrion = "Host: 127.0.0.1\r\n";

    // The file, as a release is published.
    const QByteArray ruta =
        "descargas/banco-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + ".bin";
    const QByteArray archivo(20 * 1024 * 1024, 'v');
    const int subida =
        pedir(a, "POST /storage/v1/object/" + ruta + " HTTP/1.1\r\n" + anfitrion +
                     "apikey: " + a.secreta + "\r\nAuthorization: Bearer " + a.secreta +
                     "\r\nContent-Type: application/octet-stream\r\n"
                     "Content-Length: " +
                     QByteArray::number(archivo.size()) + "\r\n\r\n" + archivo);
    if (subida != 200) {
        std::fprintf(stderr, "la subida del archivo respondió %d\n", subida);
        return 1;
    }
    std::printf("al empezar:                                    %7.0f MB\n", residente(a));

    // 1. Downloads nobody reads.
    std::vector<int> conexiones;
    {
        Sondeo sondeo(a);
        const QByteArray bajada =
            "GET /storage/v1/object/public/" + ruta + " HTTP/1.1\r\n" + anfitrion + "\r\n";
        for (int c = 0; c < 4; ++c) {
            conexiones.push_back(conectar(a));
            enviar(conexiones.back(), bajada.repeated(16));
        }
        const double alto = pico(a, 8);
        std::printf("4 × 16 descargas de 20 MB sin leer:            %7.0f MB (pico en 8 s)\n",
                    alto);
        std::printf("  /auth/v1/settings mientras tanto:            %7.1f ms la peor\n",
                    sondeo.parar());
        cerrar(conexiones);
        std::printf("  cerradas, 2 s después:                       %7.0f MB\n", tras(a, 2));
    }

    // 2. REST bodies stopped one byte short.
    {
        const QByteArray cuerpo(4 * 1024 * 1024 - 1, ' ');
        for (int c = 0; c < 50; ++c) {
            conexiones.push_back(conectar(a));
            enviar(conexiones.back(),
                   "POST /rest/v1/canciones HTTP/1.1\r\n" + anfitrion + "apikey: " + a.publica +
                       "\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(cuerpo.size() + 1) + "\r\n\r\n" + cuerpo);
        }
        std::printf("50 cuerpos de 4 MiB a un byte del final:       %7.0f MB (pico en 3 s)\n",
                    pico(a, 3));
        cerrar(conexiones);
        std::printf("  cerradas, 3 s después:                       %7.0f MB\n", tras(a, 3));
    }

    // 3. Uploads without a key stopped one byte short.
    {
        const QByteArray cuerpo(50 * 1024 * 1024 - 1, 'u');
        int cortadas = 0;
        for (int c = 0; c < 8; ++c) {
            conexiones.push_back(conectar(a));
            if (!enviar(conexiones.back(),
                        "POST /storage/v1/object/descargas/x" + QByteArray::number(c) +
                            ".bin HTTP/1.1\r\n" + anfitrion +
                            "Content-Type: application/octet-stream\r\nContent-Length: " +
                            QByteArray::number(cuerpo.size() + 1) + "\r\n\r\n" + cuerpo))
                ++cortadas;
        }
        std::printf("8 subidas de 50 MB sin clave, sin terminar:    %7.0f MB (pico en 3 s; "
                    "%d cortadas por el servidor)\n",
                    pico(a, 3), cortadas);
        cerrar(conexiones);
    }
    return 0;
}
