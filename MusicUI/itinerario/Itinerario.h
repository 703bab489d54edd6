#pragma once

#include "MusicCore/ElementoItinerario.h"
#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Arrastrable;
class FormElemento;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Store;

// The order of service of one event date: a summary of songs and minutes, then the sections
// with their items and the items outside any section, or an empty state that offers to copy
// the latest earlier date's order. Members who direct (lider and above) add items from
// "Agregar", open any item in its form, drag rows (onto a section to put them in it), and
// move or remove them from each row's context menu (Alt+Up/Alt+Down move the focused row);
// everybody else reads. The rows follow the store; a rebuild waits while a drag runs.
class Itinerario : public QWidget {
    Q_OBJECT
public:
    Itinerario(Store& store, const Instancia& instancia, QWidget* padre = nullptr);

    const Instancia& instancia() const { return instancia_; }
    // "0 canciones", "1 canción · 45 min".
    static QString resumen(qsizetype canciones, qint64 minutos);
    QString textoResumen() const;

    // Opens the item form for an item (nothing while one is open, nor for members who do
    // not direct).
    void editar(const ElementoItinerario& elemento, bool nuevo);
    // A new item of that kind at the end of the date (or of the section), in its form.
    void agregar(ElementoItinerario::Tipo tipo, std::optional<QString> dentroDe = std::nullopt);
    FormElemento* hoja() const;

    // The context menu of a row, as the row shows it; the caller owns it. Its actions name
    // the item by id and find it again when triggered.
    QMenu* menuPara(const QString& id, bool seccion, QWidget* padre = nullptr);
    // The rows shown now, in display order.
    QList<Arrastrable*> filas() const;
    // Compact rows show faces without names.
    void setCompacto(bool compacto);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void refrescar();
    void copiar();
    void mover(const QString& id, int paso);

    Store& store_;
    Instancia instancia_;
    QPointer<FormElemento> hoja_;
    RefrescoAgrupado refresco_{this, &Itinerario::refrescar};
    bool pendiente_ = false;
    bool compacto_ = false;

    QLabel* resumen_;
    QToolButton* agregar_;
    QWidget* caja_;
    QVBoxLayout* filas_;
    QLabel* ayuda_;
    QWidget* vacio_;
    QPushButton* copiar_;
};
