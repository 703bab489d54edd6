#pragma once

#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AvisoCerrable;
class HojaAsignarRol;
class HojaAutoAsignar;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Store;

// One date as a column: its header (a link to the date), its order of service, and each team
// of the event with its roles and who serves in them; an empty role is a click away from the
// role sheet for those who may assign in its team. Follows the store in place.
class ColumnaEvento : public QWidget {
    Q_OBJECT
public:
    ColumnaEvento(Store& store, const Instancia& instancia, QWidget* padre = nullptr);

    const Instancia& instancia() const { return instancia_; }
    void setInstancia(const Instancia& instancia);
    HojaAsignarRol* hojaAsignar() const;

private:
    void programar();
    void refrescar();
    QWidget* itinerario(QWidget* padre);
    QWidget* equipo(const QString& id, QWidget* padre);

    Store& store_;
    Instancia instancia_;
    QScrollArea* desplazable_;
    QPointer<QWidget> contenido_;
    QPointer<HojaAsignarRol> hoja_;
    RefrescoAgrupado refresco_{this, &ColumnaEvento::refrescar};
};

// The events screen's columns: one column per date side by side, scrolled sideways. Columns
// are built only when they come near the visible part, so a year of dates stays quick; the
// built ones follow the store. The automatic fill of several dates starts from the toolbar.
class ColumnasEventos : public QWidget {
    Q_OBJECT
public:
    explicit ColumnasEventos(Store& store, QWidget* padre = nullptr);

    // The dates to show, in order; the columns are laid out again only when their ids change.
    void setInstancias(const QList<Instancia>& instancias);
    const QList<Instancia>& instancias() const { return instancias_; }
    // The built columns, in date order (those not built yet are left out).
    QList<ColumnaEvento*> columnas() const;
    // The toolbar's "Auto-asignar": shown to whoever may assign in some team.
    QToolButton* botonAuto() const { return auto_; }
    bool muestraAuto() const;
    void autoAsignar();
    HojaAutoAsignar* hojaAuto() const;
    const std::optional<QString>& mensaje() const { return mensaje_; }
    // The view is left (the screen switched to the list): the fill's message goes with it.
    void dejar();

protected:
    void showEvent(QShowEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void construirVisibles();
    void mostrarMensaje();

    Store& store_;
    QList<Instancia> instancias_;
    QStringList ids_;
    QList<QWidget*> huecos_;
    QScrollArea* desplazable_;
    QHBoxLayout* fila_;
    AvisoCerrable* banner_;
    QToolButton* auto_;
    QPointer<HojaAutoAsignar> hoja_;
    std::optional<QString> mensaje_;
};
