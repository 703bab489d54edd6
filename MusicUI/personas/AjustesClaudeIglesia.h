#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class SeccionFormulario;
class Store;

// The church's Claude key, for admins: with a key, its last characters, the completions made
// and the backend's last error, and "Quitar clave"; without one, a password field and
// "Activar Claude". The key lives only in that field and in the one request that sets it: it
// is never kept, logged, shown, put in a message or a tooltip, and the field is emptied (its
// undo history too) once the backend took it. Reloads the settings each time it is shown.
class AjustesClaudeIglesia : public QWidget {
    Q_OBJECT
public:
    explicit AjustesClaudeIglesia(Store& store, QWidget* padre = nullptr);

    bool guardando() const { return guardando_; }
    const std::optional<QString>& error() const { return error_; }
    // Sends the key, or removes it with none. Nothing on the demo church.
    QCoro::Task<> guardar(std::optional<QString> clave);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar();

    Store& store_;
    bool guardando_ = false;
    std::optional<QString> error_;
    SeccionFormulario* seccion_;
    QWidget* conClave_;
    QLabel* claveFin_;
    QLabel* usos_;
    QLabel* errorGuardado_;
    QPushButton* quitar_;
    QWidget* sinClave_;
    QLineEdit* campo_;
    QPushButton* activar_;
    QLabel* errorEnvio_;
};
