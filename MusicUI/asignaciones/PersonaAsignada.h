#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/RolEquipo.h"

#include <QDateTime>
#include <QWidget>

class QMenu;
class QToolButton;
class Store;

// One person assigned to a role on a date, as a chip: avatar, name, the answer (or "Sin
// enviar" while the invitation has not gone out), a red mark when the person blocked that day
// and, for those who may change the role's people, a button and a context-menu entry that
// remove the assignment at once.
class PersonaAsignada : public QWidget {
    Q_OBJECT
public:
    PersonaAsignada(Store& store, const Asignacion& asignacion, const RolEquipo& rol,
                    const QDateTime& fecha, bool puedeQuitar, QWidget* padre = nullptr);

    const Asignacion& asignacion() const { return asignacion_; }
    // The context menu as the chip would show it; nullptr without entries. The caller owns it.
    QMenu* crearMenu(QWidget* padre);
    QToolButton* botonQuitar() const { return quitar_; }

protected:
    void paintEvent(QPaintEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;

private:
    void quitarla();

    Store& store_;
    Asignacion asignacion_;
    RolEquipo rol_;
    bool puedeQuitar_;
    QToolButton* quitar_ = nullptr;
};
