#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Instancia.h"
#include "MusicCore/RolEquipo.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class AvisoCerrable;
class HojaAsignarRol;
class HojaAutoAsignar;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Store;

// The "Equipo" tab of an event date: how many people are pending, confirmed and declined, the
// automatic fill and the invitations' send button, then each team of the event with its roles
// and the people assigned to them. Teams fold (a choice every date and window shares). Leaders
// and organizers assign people through the role sheet and the automatic-fill sheet; the new
// assignments stay a draft nobody sees until the invitations go out.
class EquipoDelEvento : public QWidget {
    Q_OBJECT
public:
    // `compacto` stacks the summary and each role's name above its people.
    EquipoDelEvento(Store& store, const Instancia& instancia, bool compacto = false,
                    QWidget* padre = nullptr);
    ~EquipoDelEvento() override;

    // "0 pendientes", "1 confirmado", "3 declinados": one text per state, in state order.
    static QStringList conteos(const QList<Asignacion>& asignaciones);
    // The folded team ids of the stored text: split at ",", empty pieces dropped.
    static QSet<QString> cerrados(const QString& texto);
    // The stored text of a set of folded ids: sorted in plain order, joined with ",".
    static QString textoCerrados(const QSet<QString>& ids);
    // People with a notice still due that the signed-in member may send.
    static qsizetype porInvitar(const Store& store, const Instancia& instancia);
    // People whose assignment is still a draft, in teams the signed-in member may assign in.
    static qsizetype enBorrador(const Store& store, const Instancia& instancia);
    // "Auto-asignar" needs a team on the event that the signed-in member may fill.
    static bool puedeAutoAsignar(const Store& store, const Instancia& instancia);
    static QString textoBorrador(qsizetype personas);
    // "2 de 5 roles".
    static QString textoPlegado(qsizetype llenos, qsizetype total);

    const Instancia& instancia() const { return instancia_; }
    QSet<QString> cerrados() const;
    // Folds an open team, opens a folded one.
    void alternar(const QString& equipo);
    // Sends the date's invitations; nothing while a send of this tab runs.
    void enviar();
    bool avisando() const { return avisando_; }
    const std::optional<QString>& mensaje() const { return mensaje_; }
    // The role sheet for a role, the automatic-fill sheet; nothing while one is open.
    void asignar(const RolEquipo& rol);
    void autoAsignar();
    HojaAsignarRol* hojaAsignar() const;
    HojaAutoAsignar* hojaAuto() const;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QCoro::Task<> avisarAhora();
    void programar();
    void refrescar();
    void construirEquipos(const QList<Asignacion>& lista);
    QWidget* filaRol(const RolEquipo& rol, const QList<Asignacion>& lista, bool puede,
                     QWidget* padre);

    Store& store_;
    Instancia instancia_;
    bool compacto_;
    bool avisando_ = false;
    std::optional<QString> mensaje_;
    QPointer<HojaAsignarRol> hojaAsignar_;
    QPointer<HojaAutoAsignar> hojaAuto_;
    RefrescoAgrupado refresco_{this, &EquipoDelEvento::refrescar};

    QList<QLabel*> conteos_;
    QPushButton* autoBoton_;
    QPushButton* enviarBoton_;
    QWidget* borrador_;
    QLabel* textoBorrador_;
    AvisoCerrable* mensajeCaja_;
    QVBoxLayout* equipos_;
};
