#pragma once

#include "MusicStore/Destino.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QVBoxLayout;
class Store;

// A sidebar row: an icon, a name and an optional badge at the trailing end. "Active" is drawn
// from what it is told (the store's state), never from a click.
class FilaBarra : public QAbstractButton {
    Q_OBJECT
public:
    using Icono = std::function<void(QPainter&, const QRectF&)>;

    FilaBarra(const QString& texto, Icono icono, QWidget* padre = nullptr);

    // The name shown. Kept apart from the button's text, where an "&" of a team's name would
    // become a keyboard shortcut.
    QString nombre() const { return nombre_; }
    bool activa() const { return activa_; }
    void setActiva(bool activa);
    QString insignia() const { return insignia_; }
    void setInsignia(const QString& insignia);

    QSize sizeHint() const override;

signals:
    // A key that moves among the rows (Up, Down, Home or End), pressed on this row.
    void flecha(int tecla);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    QString nombre_;
    Icono icono_;
    bool activa_ = false;
    QString insignia_;
};

// The church card at the foot of the sidebar: the member's photo or the application mark, the
// church's name, the member's name and role. A click opens the church menu.
class EtiquetaElidida;

class TarjetaIglesia : public QToolButton {
    Q_OBJECT
public:
    explicit TarjetaIglesia(QWidget* padre = nullptr);

    // Shows the picture (null: the application mark), the name and the second line.
    void mostrar(QWidget* foto, const QString& iglesia, const QString& detalle);
    QString iglesia() const;
    QString detalle() const;
    QWidget* foto() const { return foto_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    // The card's tooltip shows both lines whole while either is cut.
    void actualizarAyuda();

    QWidget* foto_ = nullptr;
    EtiquetaElidida* iglesia_;
    EtiquetaElidida* detalle_;
};

// The sidebar: the six sections in three groups, the member's own teams, and the church card
// with its menu. Everything it shows is read from the store; it keeps no state of its own.
// `alElegir` runs after every navigation click made here (not after the menu shortcuts).
class BarraLateral : public QWidget {
    Q_OBJECT
public:
    BarraLateral(Store& store, std::function<void()> alElegir, QWidget* padre = nullptr);

    FilaBarra* fila(Seccion seccion) const { return filas_.value(seccion); }
    // One row per team of "Mis equipos", in the store's order.
    QList<FilaBarra*> filasEquipo() const { return filasEquipo_; }
    TarjetaIglesia* tarjeta() const { return tarjeta_; }
    QMenu* menu() const { return menu_; }

    // Whether the target is the page of one of the signed-in member's own teams.
    bool esMiEquipo(const std::optional<Destino>& destino) const;
    // Fills the church menu from the store as it is now (the menu does it when it opens).
    void construirMenu(QMenu* menu);
    // Follows the store at once (its signals do it, the team rows queued).
    void refrescar();

private:
    // Every row from top to bottom: the sections, then the member's teams.
    QList<FilaBarra*> filasEnOrden() const;
    // The arrow keys choose the row above or below the focused one, as a click would.
    void moverDesde(FilaBarra* fila, int tecla);
    void actualizarActivas();
    void actualizarDatos();
    void reconstruirEquipos();
    void abrirMenu();

    Store& store_;
    std::function<void()> alElegir_;
    QMap<Seccion, FilaBarra*> filas_;
    QList<FilaBarra*> filasEquipo_;
    QList<QString> idsEquipo_;
    QLabel* encabezadoEquipos_;
    QVBoxLayout* listaEquipos_;
    TarjetaIglesia* tarjeta_;
    QMenu* menu_;
    RefrescoAgrupado refresco_{this, &BarraLateral::refrescar};
};
