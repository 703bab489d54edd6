#pragma once

#include "MusicCore/Avisos.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SeccionFormulario;
class Store;

// The signed-in member's own sections: the days they cannot serve, the e-mail notices and the
// desktop notifications. Everything is read from the store and written through its actions;
// switches write only on the user's click, so a refresh never writes back.
class SeccionesMiPerfil : public QWidget {
    Q_OBJECT
public:
    explicit SeccionesMiPerfil(Store& store, QWidget* padre = nullptr);

    QDateEdit* campoFecha() const { return fecha_; }
    QPushButton* botonBloquear() const { return bloquear_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void actualizar();
    void actualizarBloqueos();
    void actualizarAvisos();
    void actualizarPermiso();
    void actualizarMinimo();
    // The member's preferences, or the defaults without a member.
    Avisos avisos() const;
    void cambiar(bool Avisos::*campo, bool valor);
    QCheckBox* interruptor(const QString& nombre, const QString& texto, bool Avisos::*campo);

    Store& store_;
    SeccionFormulario* bloqueos_;
    QWidget* listaBloqueos_;
    QVBoxLayout* filasBloqueos_;
    QList<QDateTime> mostrados_;
    bool primeraVez_ = true;
    QDateEdit* fecha_;
    QPushButton* bloquear_;
    QTimer* medianoche_;

    SeccionFormulario* correo_;
    SeccionFormulario* push_;
    QList<std::pair<QCheckBox*, bool Avisos::*>> interruptores_;
    QWidget* grupoCorreo_;
    QWidget* grupoPush_;
    QPushButton* ajustes_;
    std::optional<bool> permitidas_;
    RefrescoAgrupado refresco_{this, &SeccionesMiPerfil::actualizar};
};
