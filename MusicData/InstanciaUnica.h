#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>

// One running instance per user: a later start hands its address (the "velkaromusic://auth"
// callback the desktop entry's URL-scheme handler passes) to the running instance over a local
// socket and quits. The entry point calls reenviar() first and, when nobody took the address,
// escuchar(); addresses that arrive are announced by recibida().
class InstanciaUnica : public QObject {
    Q_OBJECT
public:
    // `nombre` names the local socket; the default is per user.
    explicit InstanciaUnica(QString nombre = nombrePorOmision(), QObject* padre = nullptr);
    ~InstanciaUnica() override;

    // Becomes the running instance. False when another instance already listens (or the
    // socket cannot be made).
    bool escuchar();

    // Hands `direccion` to the running instance; true once it confirmed. Blocks for at most
    // `esperaMs`: call it before the event loop runs (or from another thread).
    static bool reenviar(const QString& nombre, const QUrl& direccion, int esperaMs = 2000);

    static QString nombrePorOmision();

    // The longest address accepted; anything longer is dropped.
    static constexpr qsizetype largoMaximo = 16 * 1024;

Q_SIGNALS:
    void recibida(const QUrl& direccion);

private:
    void atender(class QLocalSocket* socket);

    QString nombre_;
    QLocalServer servidor_;
};
