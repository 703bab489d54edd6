#pragma once

#include "MusicCore/Instancia.h"
#include "MusicCore/Miembro.h"
#include "MusicCore/RolEquipo.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

class FilaEleccion;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SeccionFormulario;
class Store;

// Fills one role on one date: the people who hold the role (and those added for this date
// only), each a choice that assigns or unassigns at once, then a search of everybody else of
// the church, added for this date only or given the role for good. No save step: every click
// is a store action. The openers check the right to assign; the sheet checks nothing.
class HojaAsignarRol : public QDialog {
    Q_OBJECT
public:
    HojaAsignarRol(Store& store, const Instancia& instancia, const RolEquipo& rol, QWidget* padre);

    const RolEquipo& rol() const { return rol_; }

    // "Con este rol · 2 asignados", or with a maximum "Con este rol · 2 de 1 asignados".
    static QString encabezado(const Store& store, const Instancia& instancia, const RolEquipo& rol);
    // The search as compared: spaces and tabs trimmed from both ends, lower-cased.
    static QString textoBusqueda(const QString& buscar);
    // Active members without the role and without an assignment in it on the date whose name
    // contains the search; the team's members first, then by name in plain order.
    static QList<Miembro> candidatos(const Store& store, const Instancia& instancia,
                                     const RolEquipo& rol, const QString& buscar);
    // The caption under a person of the first section: the first that applies of a blocked
    // day, other roles on this date, added for this date only.
    struct Leyenda {
        enum class Tipo { ninguna, bloqueo, otrosRoles, ocasion };
        Tipo tipo = Tipo::ninguna;
        QString texto;
    };
    static Leyenda leyenda(const Store& store, const Instancia& instancia, const RolEquipo& rol,
                           const QString& miembro, bool ocasion);

    QLineEdit* campoBuscar() const { return buscar_; }
    // The rows of the first section, holders first, then date-only people.
    QList<FilaEleccion*> filas() const;
    // The candidate rows of the second section.
    QList<QWidget*> candidatosMostrados() const;
    // The adding dialog while it is open.
    QMessageBox* dialogo() const { return dialogo_; }
    // Opens the adding dialog for a member, as a click on their candidate row does.
    void sumar(const Miembro& miembro);

    // Opens window-modal over the parent's window without blocking; deletes itself once closed.
    void mostrar();
    QSize sizeHint() const override { return {520, 620}; }

private:
    void programar();
    void actualizar();
    void mostrarCandidatos();
    QWidget* fila(const Miembro& m, bool ocasion, bool lleno);
    // The adding dialog's first button and title, shortened to fit the application's window.
    void ajustarAlaVentana(QMessageBox* d, QPushButton* darRol, bool enEquipo,
                           const QString& equipoNombre);

    Store& store_;
    Instancia instancia_;
    RolEquipo rol_;
    QLabel* titulo_;
    SeccionFormulario* personas_;
    QVBoxLayout* lineas_;
    QLabel* nadie_;
    QLineEdit* buscar_;
    QPushButton* listo_;
    QVBoxLayout* lineasCandidatos_;
    QLabel* sinCandidatos_;
    QLabel* pista_;
    QPointer<QMessageBox> dialogo_;
    RefrescoAgrupado refresco_{this, &HojaAsignarRol::actualizar};
};
