#pragma once

#include "MusicCore/Equipo.h"
#include "MusicCore/Miembro.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Store;

// The sheet that adds several people to a team at once: a search, the active people not yet
// in the team as choices, and "Agregar (N)". Chosen people hidden by the search stay chosen.
class HojaAgregarIntegrantes : public HojaFormulario {
    Q_OBJECT
public:
    HojaAgregarIntegrantes(Store& store, const Equipo& equipo, QWidget* padre);

    // Active members not in the team whose name contains the search, ignoring case and
    // accents, in member-list order.
    static QList<Miembro> candidatos(const Store& store, const QString& equipo,
                                     const QString& buscar);
    // "Agregar", or "Agregar (3)".
    static QString textoAgregar(qsizetype elegidos);

    const QSet<QString>& elegidos() const { return elegidos_; }
    QLineEdit* campoBuscar() const { return buscar_; }
    QList<FilaEleccion*> filas() const { return filas_; }
    QLabel* textoVacio() const { return vacio_; }

private:
    void mostrarCandidatos();
    // The save button's text and state for the current choice.
    void contar();

    Store& store_;
    Equipo equipo_;
    QSet<QString> elegidos_;
    QLineEdit* buscar_;
    SeccionFormulario* lista_;
    QList<FilaEleccion*> filas_;
    QLabel* vacio_;
};

// One member in a team: face and name, the team's roles as choices that apply at once, the
// leader switch (organizers and admins only), the way to their profile and out of the team.
// Follows the store while open.
class HojaIntegrante : public QDialog {
    Q_OBJECT
public:
    HojaIntegrante(Store& store, const Miembro& miembro, const Equipo& equipo, QWidget* padre);
    ~HojaIntegrante() override;

    const Miembro& miembro() const { return miembro_; }
    QList<FilaEleccion*> filasRoles() const { return filas_; }
    QLabel* textoSinRoles() const { return sinRoles_; }
    QCheckBox* interruptorLider() const { return lider_; }
    QLabel* pieLider() const { return pieLider_; }
    QPushButton* botonPerfil() const { return perfil_; }
    QPushButton* botonQuitar() const { return quitar_; }
    QPushButton* botonListo() const { return listo_; }

    // Opens window-modal over the parent's window without blocking; deletes itself once closed.
    void mostrar();

    QSize sizeHint() const override { return {500, 520}; }

private:
    void programar();
    void actualizar();

    Store& store_;
    Miembro miembro_;
    Equipo equipo_;
    QVBoxLayout* listaRoles_;
    QList<FilaEleccion*> filas_;
    QStringList idsRoles_;
    QLabel* sinRoles_;
    QCheckBox* lider_;
    QLabel* pieLider_;
    QPushButton* perfil_;
    QPushButton* quitar_;
    QPushButton* listo_;
    RefrescoAgrupado refresco_{this, &HojaIntegrante::actualizar};
};
