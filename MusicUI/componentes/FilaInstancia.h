#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Instancia.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class Store;

// The signed-in member's role names on a date: the role of each of misAsignaciones, in order,
// joined with ", "; assignments without a role, or whose role is gone, add nothing.
QString misRoles(const Store& store, const Instancia& instancia);

// The row of one event date: its tile, title (with "Borrador" and a repeat mark), kind, time and
// place, then either the serving teams or, with mostrarMiRol, the member's roles and answer. The
// whole row is clickable and emits pulsada(); the row itself does nothing.
class FilaInstancia : public QWidget {
    Q_OBJECT
public:
    FilaInstancia(Store& store, const Instancia& instancia, bool mostrarMiRol,
                  bool compacto = false, QWidget* padre = nullptr);

    const Instancia& instancia() const { return instancia_; }
    bool mostrarMiRol() const { return mostrarMiRol_; }
    bool compacto() const { return compacto_; }

    // What the row shows, for its callers and tests.
    QString titulo() const;
    bool esBorrador() const;
    bool repite() const;
    QString detalle() const; // "10:00 · Templo principal"
    QString roles() const;   // with mostrarMiRol
    // The answer the badge shows: the first sent assignment's; absent without one.
    std::optional<Asignacion::Estado> respuesta() const;
    // The serving teams' ids as shown, without mostrarMiRol.
    QStringList equiposMostrados() const;

signals:
    void pulsada();

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    Store& store_;
    Instancia instancia_;
    bool mostrarMiRol_;
    bool compacto_;
    QString roles_;
    std::optional<Asignacion::Estado> respuesta_;
    QStringList equipos_;
    bool pulsando_ = false;
};
