#pragma once

#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/FormPersona.h"
#include "MusicUI/personas/HojaLiga.h"

#include <QList>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SeccionFormulario;
class Store;

// One person on the people list: avatar, name with the role's badge and "Sin cuenta", the
// request's reason (pending) or the team roles held, and the team icons. Opens the person's
// page; organizers and admins answer a join request from the row.
class FilaPersona : public FilaPulsable {
    Q_OBJECT
public:
    FilaPersona(Store& store, const Miembro& miembro, bool responde, QWidget* padre = nullptr);

    const Miembro& miembro() const { return miembro_; }
    QPushButton* botonAprobar() const { return aprobar_; }   // nullptr unless answering
    QPushButton* botonRechazar() const { return rechazar_; } // nullptr unless answering

private:
    Store& store_;
    Miembro miembro_;
    QPushButton* aprobar_ = nullptr;
    QPushButton* rechazar_ = nullptr;
};

// The root page of the people section: join requests, active and inactive people, found by
// name or e-mail and filtered by team; organizers and admins answer requests, invite by link,
// add people by hand and, with no filter, see the church's settings below the people.
class ListaPersonas : public Pagina {
    Q_OBJECT
public:
    explicit ListaPersonas(Store& store, QWidget* padre = nullptr);
    ~ListaPersonas() override;

    QString titulo() const override { return QStringLiteral("Personas"); }
    QList<QWidget*> barra() override;

    // The members shown: the name, or else the e-mail, holds the search (case and accents
    // ignored, the text as typed); in the team when one is chosen; stably sorted by name.
    static QList<Miembro> listadas(const Store& store, const QString& busqueda,
                                   const QString& equipo);

    QLineEdit* busqueda() const { return busqueda_; }
    QComboBox* filtroEquipo() const { return equipos_; }
    QToolButton* botonLiga() const { return liga_; }
    QToolButton* botonAgregar() const { return agregar_; }
    // The sections shown, in order, and the rows of each.
    QList<SeccionFormulario*> secciones() const;
    QList<FilaPersona*> filas(SeccionFormulario* seccion) const;
    AjustesIglesia* ajustes() const { return ajustes_; }
    FormPersona* hojaPersona() const { return hojaPersona_; }
    HojaLiga* hojaLiga() const { return hojaLiga_; }

    void abrirNueva();
    void abrirLiga();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void programar();
    void reconstruir();
    void ordenarTab();
    void llenarEquipos();

    Store& store_;
    QString equipo_;
    QLineEdit* busqueda_;
    QComboBox* equipos_;
    QToolButton* liga_;
    QToolButton* agregar_;
    QWidget* contenido_;
    QVBoxLayout* columna_;
    QList<QPointer<SeccionFormulario>> secciones_;
    QPointer<AjustesIglesia> ajustes_;
    bool ajustesDeAdmin_ = false;
    bool organiza_ = false;
    RefrescoAgrupado refresco_{this, &ListaPersonas::reconstruir};
    QPointer<FormPersona> hojaPersona_;
    QPointer<HojaLiga> hojaLiga_;
};
