#pragma once

#include "MusicCore/Equipo.h"
#include "MusicCore/Instancia.h"
#include "MusicUI/componentes/Formularios.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Store;

// The automatic fill of several dates and teams at once. With two dates or more the user
// picks which; then the teams of those dates the user may fill. The dates are filled in
// order, so each one weighs what the earlier ones got. The result sentence goes to the opener.
class HojaAutoAsignar : public HojaFormulario {
    Q_OBJECT
public:
    HojaAutoAsignar(Store& store, QList<Instancia> instancias,
                    std::function<void(const QString&)> alTerminar, QWidget* padre);

    // What a fill of `total` places over `eventos` dates reports.
    static QString frase(int total, qsizetype eventos);
    // Every team the signed-in member may fill: all for organizers, else the teams they lead;
    // in church order.
    static QList<Equipo> equiposPropios(const Store& store);

    // The chosen dates, in the order given.
    QList<Instancia> elegidas() const;
    // The teams of the chosen dates the signed-in member may fill, in church order.
    QList<Equipo> equiposPosibles() const;
    const QSet<QString>& equipos() const { return equipos_; }
    const QSet<QString>& eventos() const { return eventos_; }
    bool valida() const;
    // Picks the first n dates (all when there are fewer).
    void proximos(int n);
    void alternarEvento(const QString& id);
    void alternarEquipo(const QString& id);
    // Fills the chosen dates and teams, reports and closes.
    void hacer();

private:
    void actualizar();
    void mostrarEquipos();

    Store& store_;
    QList<Instancia> instancias_;
    std::function<void(const QString&)> alTerminar_;
    QSet<QString> eventos_;
    QSet<QString> equipos_;
    SeccionFormulario* seccionEventos_ = nullptr;
    QList<FilaEleccion*> filasEventos_;
    SeccionFormulario* seccionEquipos_;
    QVBoxLayout* lineasEquipos_;
    QList<FilaEleccion*> filasEquipos_;
    QLabel* sinEquipos_;
};
