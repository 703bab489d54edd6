#pragma once

#include "MusicData/Procedimientos.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Indicador;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Servidor;
class Store;

// What the account's sheets share: one backend call at a time, its failure shown in red.
class HojaCuenta : public QDialog {
    Q_OBJECT
public:
    HojaCuenta(Store& store, QWidget* padre);
    bool trabajando() const { return trabajando_; }

protected:
    virtual void actualizar() = 0;
    // Runs the call with the sheet working; false (the message shown, work over) on failure.
    QCoro::Task<bool> intentar(std::function<QCoro::Task<>(Servidor&)> operacion);

    Store& store_;
    QLabel* error_ = nullptr;
    bool trabajando_ = false;
};

// Creating or changing the password. It closes only when the change succeeded; a failure shows
// the gateway's message and lets the user try again.
class HojaCambiarContrasena : public HojaCuenta {
    Q_OBJECT
public:
    HojaCambiarContrasena(Store& store, bool crear, QWidget* padre = nullptr);

    QSize sizeHint() const override { return {420, 260}; }
    // At least 6 characters and at most the bytes the accounts service takes, both fields
    // alike.
    bool listo() const;

public slots:
    void guardar();

private:
    void actualizar() override;
    QCoro::Task<> cambiar(QString nueva);

    QLineEdit* nueva_;
    QLineEdit* repetir_;
    QLabel* pie_;
    QPushButton* guardar_;
};

// Deleting the account: what happens to each church, then the word ELIMINAR to confirm.
// Success closes the sheet and signs out; a failure shows the message and keeps the sheet.
class HojaEliminarCuenta : public HojaCuenta {
    Q_OBJECT
public:
    explicit HojaEliminarCuenta(Store& store, QWidget* padre = nullptr);

    QSize sizeHint() const override { return {460, 420}; }
    // Whether the churches have been read (or failed to).
    bool cargada() const { return cargada_; }

public slots:
    void eliminar();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void actualizar() override;
    QCoro::Task<> cargar();
    QCoro::Task<> borrar();
    void mostrarIglesias(const QList<IglesiaAfectada>& iglesias, bool leidas);

    QVBoxLayout* filas_;
    Indicador* indicador_;
    QLineEdit* confirmacion_;
    QPushButton* eliminar_;
    bool cargada_ = false;
    bool pedida_ = false;
};

// The account section of the own profile: the sign-in e-mail, the password, signing out and
// deleting the account. Only with a gateway. At most one of its sheets is open at a time.
class SeccionCuenta : public QWidget {
    Q_OBJECT
public:
    explicit SeccionCuenta(Store& store, QWidget* padre = nullptr);

    QDialog* hoja() const { return hoja_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void abrir(QDialog* hoja);
    bool tieneContrasena() const;
    // "Cambiar contraseña" or "Crear contraseña", as the session says now.
    void mostrarContrasena();

    Store& store_;
    QPointer<QDialog> hoja_;
    QPushButton* contrasena_ = nullptr;
};
