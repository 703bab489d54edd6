#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpSocket;

// Stands between the application and the local backend on a port of its own, and fails as a
// server does: it goes away (open connections drop, new ones are refused), comes back on the
// same port, answers 503 to chosen requests, dies around one chosen request (before the
// database ran it, or after it committed and before the answer left), or stalls. Everything
// else passes unchanged, the realtime websocket included.
class Intermediario : public QObject {
    Q_OBJECT
public:
    explicit Intermediario(const QUrl& destino, QObject* padre = nullptr);
    ~Intermediario() override;

    // The address to give the application.
    QUrl url() const;

    // The server is gone: connections drop, new ones are refused.
    void caer();
    // Listening again on the same port.
    void volver();
    // Requests whose path starts with `prefijo` (every request for an empty one) get "503
    // Service Unavailable", until called with nothing.
    void fallar(std::optional<QString> prefijo);
    // Requests answered with 503 so far.
    int fallidas() const { return fallidas_; }

    // Where the server dies around the next request whose method and path start with a
    // prefix ("POST /rest/v1/eventos").
    enum class Muerte {
        antesDeLaBase, // the request never reaches the database
        sinRespuesta,  // the database runs it; the answer is lost
    };
    void morirEn(Muerte muerte, const QString& prefijo);
    // Whether that request came (and the server died with it).
    bool murio() const { return murio_; }

    // Once a request whose method and path start with `prefijo` has passed, `accion` runs as
    // the next request comes, before that one passes on: what someone else does between two
    // requests of the application.
    void entreDos(const QString& prefijo, std::function<void()> accion);

    // Requests whose method and path start with `prefijo` ("POST /auth/v1/logout") are left
    // unanswered: with `pasan` they reach the server and its answer is lost, otherwise they
    // never leave here. Their client waits until it gives up. Until called with nothing.
    void sinRespuesta(std::optional<QString> prefijo, bool pasan);

    // Stalls: requests wait here, unanswered, until it goes on. A request whose client gives
    // up meanwhile is dropped, never run.
    void detener();
    void seguir();

private:
    struct Tramo {
        QTcpSocket* cliente = nullptr;
        QTcpSocket* servidor = nullptr;
        QByteArray pendiente;   // the client's bytes not yet looked at
        qint64 faltaCuerpo = 0; // body bytes of the current request still to pass
        bool transparente = false;
        bool sinRespuesta = false; // the server's answer is lost, and the server with it
        bool mudo = false;         // the server's answers are lost, the server lives on
        bool colgado = false;      // nothing more of the client's passes
    };

    void aceptar();
    void leerCliente(Tramo* tramo);
    void cerrar(Tramo* tramo);

    QTcpServer escucha_;
    quint16 puerto_ = 0;
    QUrl destino_;
    std::optional<QString> fallo_;
    int fallidas_ = 0;
    std::optional<std::pair<Muerte, QString>> muerte_;
    bool murio_ = false;
    bool detenido_ = false;
    std::optional<QString> sinRespuesta_;
    bool sinRespuestaPasan_ = false;
    QString prefijoAccion_;
    std::function<void()> accion_;
    bool accionArmada_ = false;
    QList<Tramo*> tramos_;
};
