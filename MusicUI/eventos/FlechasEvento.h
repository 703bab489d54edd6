#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Instancia.h"

#include <QFrame>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class EstadoAsignacion;
class Store;

// The two round arrows of a date's page: the previous and the next date of the events the
// member may see, with Ctrl+[ and Ctrl+]. Without a neighbour an arrow is disabled and its
// shortcut does nothing. A click moves the page to that date in place.
class FlechasEvento : public QWidget {
    Q_OBJECT
public:
    FlechasEvento(Store& store, const Instancia& instancia, QWidget* padre = nullptr);

    // The date shown changed (or its data did): neighbours and tooltips again.
    void setInstancia(const Instancia& instancia);

    QToolButton* anterior() const { return anterior_; }
    QToolButton* siguiente() const { return siguiente_; }
    // "Siguiente evento: Culto, Domingo, 8 de marzo"; the name alone without a neighbour.
    static QString ayuda(const QString& nombre, const std::optional<Instancia>& vecino,
                         const QTimeZone& zona);

private:
    void ir(int paso);

    Store& store_;
    Instancia instancia_;
    QToolButton* anterior_;
    QToolButton* siguiente_;
};

// The member's own answer on a date's page: "Estás asignado como …", the answer badge, and the
// buttons that change it. Shown only while the member has sent assignments on that date.
class MiRespuesta : public QFrame {
    Q_OBJECT
public:
    MiRespuesta(Store& store, const Instancia& instancia, QWidget* padre = nullptr);

    // Reads the member's assignments again; hides the card without any.
    void setInstancia(const Instancia& instancia);

    // "Estás asignado como Voz y Guitarra": role names joined with " y ", gone roles skipped.
    QString texto() const;
    Asignacion::Estado estado() const { return estado_; }
    QPushButton* botonNoPuedo() const { return noPuedo_; }
    QPushButton* botonConfirmar() const { return confirmar_; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Store& store_;
    Instancia instancia_;
    Asignacion::Estado estado_ = Asignacion::Estado::pendiente;
    QLabel* texto_;
    EstadoAsignacion* insignia_;
    QPushButton* noPuedo_;
    QPushButton* confirmar_;
};
