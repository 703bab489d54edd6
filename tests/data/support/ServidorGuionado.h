#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A tiny HTTP/1.1 server on loopback that answers by script, for what a real backend cannot be
// made to do: malformed bodies, hangs, bare 5xx, dropped connections, fixed delays. Each
// answer is chosen by the last segment of the request path (the table name).
class ServidorGuionado : public QObject {
    Q_OBJECT
public:
    struct Guion {
        int status = 200;
        QByteArray body = "[]";
        int demoraMs = 0;     // answer after this delay
        bool colgar = false;  // never answer
        bool cortar = false;  // close the connection without answering
        QByteArray cabeceras; // extra header lines, each ending in "\r\n"

        static Guion respuesta(int status, QByteArray body, int demoraMs = 0) {
            Guion g;
            g.status = status;
            g.body = std::move(body);
            g.demoraMs = demoraMs;
            return g;
        }
        static Guion colgado() {
            Guion g;
            g.colgar = true;
            return g;
        }
        static Guion cortado(int demoraMs = 0) {
            Guion g;
            g.cortar = true;
            g.demoraMs = demoraMs;
            return g;
        }
    };
    struct Peticion {
        QByteArray metodo;
        QByteArray ruta;                         // path and query as sent
        QHash<QByteArray, QByteArray> cabeceras; // lower-case names
        QByteArray cuerpo;
    };

    explicit ServidorGuionado(QObject* padre = nullptr);
    // On a fixed port (a stand-in the local backend calls at an address it was given); check
    // escuchando().
    ServidorGuionado(quint16 puerto, QObject* padre = nullptr);
    bool escuchando() const { return servidor_.isListening(); }
    QUrl url() const;

    void guion(const QString& segmento, Guion g) { guiones_.insert(segmento, {g}); }
    // Answers in turn, the last one for every later request. `segmento` may name the method
    // too ("PUT user"), which goes before the segment alone.
    void guion(const QString& segmento, QList<Guion> enTurno) {
        guiones_.insert(segmento, std::move(enTurno));
    }
    // The answer for segments without a script of their own.
    void porOmision(Guion g) { porOmision_ = g; }

    const QList<Peticion>& peticiones() const { return peticiones_; }
    // Hung requests whose connection the client has not closed yet (an aborted reply closes
    // its connection).
    int colgadasAbiertas() const;
    // Order in which the answers were sent, by segment.
    const QStringList& respondidas() const { return respondidas_; }

private:
    void leer(QTcpSocket* s);
    Guion siguiente(const QByteArray& metodo, const QString& segmento);
    void responder(QPointer<QTcpSocket> s, const QString& segmento, const Guion& g);

    QTcpServer servidor_;
    QHash<QString, QList<Guion>> guiones_;
    Guion porOmision_;
    QList<Peticion> peticiones_;
    QList<QPointer<QTcpSocket>> colgadas_;
    QHash<QTcpSocket*, QByteArray> pendiente_;
    QStringList respondidas_;
};

// A stored session as the service would have given it to the user `id` (address
// "ana@ejemplo.test", Google and Apple identities, access token "llave"), its access token
// valid for `segundos`: a scripted backend's signed-in user.
QByteArray sesionGuardada(qint64 segundos, const QString& id);
