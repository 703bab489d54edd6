/*
 * Test helpers that work the server from the client's side: a websocket that queues what it
 * receives until a test asks for it, and a probe thread that times HTTP answers. Both wait through
 * the same static function, which keeps the caller's event loop turning, so that frames still
 * arrive and a server living in the same thread can still answer. A test opens a socket, waits for
 * the connection, pushes a message and then takes the matching frame from the shared queue.
 */
#pragma once

#include "Backend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// One realtime socket that keeps every frame it receives, in either protocol form.
class Socket : public QObject {
    Q_OBJECT
public:
    struct Frame {
        QJsonValue joinRef, ref;
        QString topic, event;
        QJsonObject payload;
    };

    explicit Socket(bool arrays, const QString& key = Backend::get().publishableKey,
                    const QString& server = Backend::get().url);

    bool waitOpen() {
        return waitUntil([this] { return ws_.state() == QAbstractSocket::ConnectedState; });
    }
    bool closed(int ms = 5000) {
        return waitUntil([this] { return ws_.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    QString closeReason() const { return ws_.closeReason(); }
    QWebSocketProtocol::CloseCode closeCode() const { return ws_.closeCode(); }

    // Sends one message in array or object form, as arrays_ says. A joinRef of 0 stands for none
    // and travels as JSON null; the numbers go as text. In array form, ref 2 with joinRef 1 gives
    // ["1","2",topic,event,payload].
    void push(const QString& topic, const QString& event, const QJsonObject& payload, int ref,
              int joinRef = 0) {
        const QJsonValue j = joinRef ? QJsonValue(QString::number(joinRef)) : QJsonValue();
        const QString r = QString::number(ref);
        const QByteArray text = arrays_ ? QJsonDocument(QJsonArray{j, r, topic, event, payload})
                                              .toJson(QJsonDocument::Compact)
                                        : QJsonDocument(QJsonObject{{"topic", topic},
                                                                    {"event", event},
                                                                    {"payload", payload},
                                                                    {"ref", r},
                                                                    {"join_ref", j}})
                                              .toJson(QJsonDocument::Compact);
        ws_.sendTextMessage(QString::fromUtf8(text));
    }

    // Waits for a frame of that topic and event; gives it, or an empty topic on time-out.
    Frame next(const QString& topic, const QString& event, int ms = 5000) {
        // Frames that came before the call count too. The match is taken out of the queue, so one
        // frame cannot answer two calls, and the others keep their order.
        Frame out;
        waitUntil(
            [&] {
                for (qsizetype i = 0; i < frames.size(); ++i)
                    if (frames[i].topic == topic && frames[i].event == event) {
                        out = frames.takeAt(i);
                        return true;
                    }
                return false;
            },
            ms);
        return out;
    }

    // The condition is tested before the clock, so it gets a try even with ms at 0. Between tries
    // a local loop runs for about 20 ms, which delivers socket events, so a time-out can come a
    // little late.
    static bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    // Refused joins (or other requests) among the frames, whose reason contains `text`.
    qsizetype refusals(const QString& text) const {
        qsizetype n = 0;
        for (const Frame& f : frames)
            if (f.event == "phx_reply" && f.payload.value("status").toString() == "error" &&
                f.payload.value("response").toObject().value("reason").toString().contains(text))
                ++n;
        return n;
    }

    QList<Frame> frames;

private:
    bool arrays_;
    QWebSocket ws_;
};

// Asks for /auth/v1/settings over and over from a thread of its own, so that what keeps the
// test's event loop busy (reading frames) never counts: how long the server took to answer.
class Sondeo {
public:
    explicit Sondeo(const QString& url = Backend::get().url)
        : url_(url)
        , clave_(Backend::get().publishableKey.toUtf8())
        , hilo_([this] { correr(); }) {}
    ~Sondeo() { parar(); }
    // May run twice, by hand and then from the destructor: terminado_ stays true and a joined
    // thread is no longer joinable.
    void parar() {
        alto_ = true;
        // The server may run in this very thread: it answers the last probe meanwhile.
        Socket::waitUntil([this] { return terminado_.load(); }, 60000);
        if (hilo_.joinable()) hilo_.join();
    }
    qint64 peor() const { return peor_; }
    int respuestas() const { return respuestas_; }
    int fallas() const { return fallas_; }

private:
    void correr() {
        while (!alto_) {
            QElapsedTimer t;
            t.start();
            QTcpSocket s;
            s.connectToHost(url_.host(), quint16(url_.port()));
            QByteArray respuesta;
            if (s.waitForConnected(20000)) {
                s.write("GET /auth/v1/settings HTTP/1.1\r\nHost: " + url_.host().toUtf8() +
                        "\r\napikey: " + clave_ + "\r\nConnection: close\r\n\r\n");
                // The server closes the connection after its answer.
                while (s.waitForReadyRead(20000))
                    respuesta += s.readAll();
                respuesta += s.readAll();
            }
            // Failed probes count towards the worst time too. Only this thread writes peor_, so
            // reading it and then storing it loses no update.
            peor_ = std::max<qint64>(peor_, t.elapsed());
            // A connection that was not made leaves the text empty and counts as a failure.
            if (respuesta.startsWith("HTTP/1.1 200"))
                ++respuestas_;
            else
                ++fallas_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        terminado_ = true;
    }

    const QUrl url_;
    const QByteArray clave_;
    std::atomic<bool> alto_{false};
    std::atomic<bool> terminado_{false};
    std::atomic<qint64> peor_{0};
    std::atomic<int> respuestas_{0};
    std::atomic<int> fallas_{0};
    // Declared last so that the flags and counters exist before the constructor starts the thread
    // that uses them.
    std::thread hilo_;
};
