#pragma once

#include "MusicCore/Equipo.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/componentes/TextoRecortado.h"
#include "MusicUI/equipos/FormEquipo.h"

#include <QFrame>
#include <QPointer>

#include <optional>

class QLabel;
class QToolButton;
class RejillaAdaptable;
class Store;

// One team on the team list: its icon, name, description, faces and counts. The whole card is
// one button that opens the team's page.
class TarjetaEquipo : public FilaPulsable {
    Q_OBJECT
public:
    TarjetaEquipo(Store& store, const Equipo& equipo, QWidget* padre = nullptr);

    const Equipo& equipo() const { return equipo_; }
    // "3 personas · 1 rol".
    static QString conteo(qsizetype personas, qsizetype roles);
    QString conteo() const;

private:
    Store& store_;
    Equipo equipo_;
    QLabel* conteo_;
};

// The root page of the teams section: every active team as a card in a grid whose column
// count follows the width; organizers and admins start a new team from the toolbar.
class ListaEquipos : public Pagina {
    Q_OBJECT
public:
    explicit ListaEquipos(Store& store, QWidget* padre = nullptr);
    ~ListaEquipos() override;

    QString titulo() const override { return QStringLiteral("Equipos"); }
    QList<QWidget*> barra() override;

    QList<TarjetaEquipo*> tarjetas() const;
    // Opens the form for a new team; nothing while one is open.
    void abrirNuevo();
    FormEquipo* hoja() const { return hoja_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void reconstruir();

    Store& store_;
    QToolButton* nuevo_;
    QWidget* vacio_;
    QWidget* grilla_;
    RejillaAdaptable* rejilla_;
    QPointer<FormEquipo> hoja_;
    RefrescoAgrupado refresco_{this, &ListaEquipos::reconstruir};
    bool organiza_ = false;
};
