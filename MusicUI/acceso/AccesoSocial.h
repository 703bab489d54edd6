#pragma once

#include "MusicData/VentanaWeb.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPainter;
class QPushButton;
class Servidor;
class Store;

// The Google mark, drawn in whatever square the widget gets.
class LogoG : public QWidget {
    Q_OBJECT
public:
    explicit LogoG(QWidget* padre = nullptr);
    QSize sizeHint() const override { return {15, 15}; }
    // Draws the mark into `rect` (centred in it when it is not square).
    static void pintar(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* evento) override;
};

// The Apple and Google buttons under the e-mail form, each shown only when the backend enables
// its provider. Sign-ins run through the browser (the native Apple button needs a platform
// facility this system lacks). Failures go to the owning screen's error line.
class AccesoSocial : public QWidget {
    Q_OBJECT
public:
    using Operacion = std::function<QCoro::Task<QString>(Servidor&)>;

    explicit AccesoSocial(Store& store, QWidget* padre = nullptr);

    // The enabled providers among "apple" and "google"; empty until the backend answers.
    const QSet<QString>& proveedores() const { return proveedores_; }
    bool trabajando() const { return trabajando_; }
    QPushButton* botonApple() const { return apple_; }
    QPushButton* botonGoogle() const { return google_; }

    // One provider sign-in, ended on the common road: the profile, then the church.
    void trabajar(Operacion operacion);

    // Whether the native Apple button may be offered: never on this platform.
    static bool appleDisponible();
    // A fresh raw nonce: 32 characters of a 64-character alphabet from the system's CSPRNG.
    static QString nonceAleatorio();
    // SHA-256 of the text's UTF-8 bytes, lower-case hex.
    static QString sha256(const QString& texto);

signals:
    // The owning screen's error line: cleared when a sign-in starts, set when one fails.
    void errorCambiado(std::optional<QString> error);
    void proveedoresCambiados();
    void trabajandoCambiado();

protected:
    void changeEvent(QEvent* evento) override;

private:
    void colorear();
    QCoro::Task<> pedirProveedores();
    QCoro::Task<> tarea(Operacion operacion);
    void actualizar();

    QPointer<Store> store_;
    QSet<QString> proveedores_;
    bool trabajando_ = false;
    // The browser of the sign-in under way could not be opened.
    bool sinNavegador_ = false;

    QWidget* separador_;
    QPushButton* apple_;
    QPushButton* google_;
};

// The presenter of a web sign-in: a small window saying the browser is waiting, with
// "Cancelar".
class EsperaNavegador : public VentanaWeb {
public:
    ~EsperaNavegador() override;
    void mostrar(const QUrl& direccion, std::function<void()> cancelar) override;
    void cerrar() override;
    QDialog* dialogo() const { return dialogo_; }

    // Makes every later web sign-in show this presenter.
    static void instalar();

private:
    QPointer<QDialog> dialogo_;
};
