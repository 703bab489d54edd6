#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace supabase {
class Cancellation;
}

class AccesoSocial;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;
class Store;

// The text-field look of the sign-in and no-church screens: no frame, 12 × 9 padding, the
// secondary background on a 9-radius rounded rectangle with a 1 px quaternary outline.
void campoMac(QLineEdit* campo);
void campoMac(QPlainTextEdit* campo);
// A flat button drawn as a link in the accent colour; never disabled by the screens.
void estiloEnlace(QPushButton* boton);

// The prominent button of these screens; while `trabajando` it shows a spinner instead of its
// text, keeping its size.
class BotonPrincipal : public QPushButton {
    Q_OBJECT
public:
    explicit BotonPrincipal(QWidget* padre = nullptr);
    void setTrabajando(bool trabajando);
    bool trabajando() const { return trabajando_; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    bool trabajando_ = false;
    int paso_ = 0;
    QTimer* giro_;
};

// The sign-in screen shown while nobody is signed in: e-mail and password, a new account, the
// e-mailed confirmation code, and password recovery. Every sign-in ends in Store::entrar; the
// root view then replaces this screen, possibly while its task still runs.
class VistaAcceso : public QWidget {
    Q_OBJECT
public:
    enum class Modo { entrar, crear, codigo, olvide, restablecer };
    Q_ENUM(Modo)

    explicit VistaAcceso(Store& store, QWidget* padre = nullptr);

    Modo modo() const { return modo_; }
    QString titulo() const;
    QString subtitulo() const;
    bool listo() const;
    bool trabajando() const { return trabajando_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& aviso() const { return aviso_; }

    // Submits the shown form; does nothing unless it is ready and idle, or without a gateway.
    void continuar();
    // Asks for the code again; one request per call, unguarded.
    QCoro::Task<> reenviar();
    // Leaving the code mode cancels a confirmation under way: the button is free again as
    // soon as its requests have ended.
    void cambiar(Modo modo);

    // The numeric characters of a text, in order.
    static QString digitos(const QString& texto);

signals:
    // Any of modo, trabajando, error or aviso changed.
    void estadoCambiado();

protected:
    void paintEvent(QPaintEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    // The first field the mode shows gets the focus.
    void enfocarPrimerCampo();
    QCoro::Task<> enviar(Modo modo, QString email);
    void setError(std::optional<QString> error);
    void actualizar();
    void armarEnlaces();
    QPushButton* enlace(const QString& texto);

    QPointer<Store> store_;
    Modo modo_ = Modo::entrar;
    bool trabajando_ = false;
    // The confirmation under way, cancelled when the code mode is left.
    std::shared_ptr<supabase::Cancellation> confirmacion_;
    std::optional<QString> error_;
    std::optional<QString> aviso_;

    QLabel* titulo_;
    QLabel* subtitulo_;
    QLineEdit* nombre_;
    QLineEdit* correo_;
    QLineEdit* codigo_;
    QLineEdit* contrasena_;
    QLabel* pistaContrasena_;
    QLabel* lineaError_;
    QLabel* lineaAviso_;
    BotonPrincipal* boton_;
    QVBoxLayout* columna_;
    QPointer<QWidget> enlaces_;
};

// The screen of a signed-in user without a church to open: join by code (or ask to join), create
// a church, or sign out.
class VistaSinIglesia : public QWidget {
    Q_OBJECT
public:
    explicit VistaSinIglesia(Store& store, QWidget* padre = nullptr);

    // The sample code of the code field's placeholder.
    static QString codigoMuestra();

    bool trabajando() const { return trabajando_; }
    bool enviada() const { return enviada_; }
    const std::optional<QString>& error() const { return error_; }
    bool notaVisible() const;

    // Each returns at once; the work runs in a task that may outlive the screen.
    void unirse();
    void crear();
    void cerrarSesion();

    // The name of the church still shown behind this screen, when the user may go back to it.
    std::optional<QString> iglesiaMostrada() const;

signals:
    void estadoCambiado();

protected:
    bool event(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    QCoro::Task<> unirseTarea(QString codigo, QString motivo);
    QCoro::Task<> crearTarea(QString nombre);
    // While a request waits: its church opens once approved (see revisarSolicitudes).
    void revisar();
    QCoro::Task<> revisarTarea();
    void seguirRevision();
    void setTrabajando(bool trabajando);
    void actualizar();

    QPointer<Store> store_;
    bool trabajando_ = false;
    bool enviada_ = false;
    // The church of the request sent from here, and how many were sent: a check that began
    // before the latest request cannot know of it.
    QString solicitada_;
    quint64 envios_ = 0;
    bool revisando_ = false;
    std::optional<QString> error_;

    // The periodic check while the note shows ("revision", every 30 s).
    QTimer* revision_;
    QWidget* nota_;
    QLineEdit* codigo_;
    QPlainTextEdit* motivo_;
    QPushButton* unirme_;
    QLineEdit* nombre_;
    QPushButton* crear_;
    QPushButton* volver_;
    QLabel* lineaError_;
};
