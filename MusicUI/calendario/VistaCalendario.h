#pragma once

#include "MusicUI/calendario/CeldaDia.h"
#include "MusicUI/componentes/Pagina.h"

#include <QDate>
#include <QList>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class Store;

// The "Calendario" section: one month as a 6 × 7 grid from the first weekday of the computer's
// calendar, with the dates of each day and the member's blocked days. In blocking mode a click
// on a day from today on blocks or unblocks it; the start-up request "bloquear" turns the
// mode on.
class VistaCalendario : public Pagina {
    Q_OBJECT
public:
    explicit VistaCalendario(Store& store, QWidget* padre = nullptr);

    QString titulo() const override { return QStringLiteral("Calendario"); }
    QList<QWidget*> barra() override;

    // The first weekday of the grid: the system locale's, unless a test pins one.
    static Qt::DayOfWeek primerDia();
    static void fijarPrimerDia(std::optional<Qt::DayOfWeek> dia);

    // The 42 days of the grid around the month of `mes`.
    static QList<QDate> dias(QDate mes, Qt::DayOfWeek primero);
    // "Marzo de 2026"
    static QString tituloMes(QDate mes);

    QDate mes() const { return mes_; }
    void setMes(QDate mes);
    void mesAnterior();
    void mesSiguiente();
    void irAHoy();
    bool bloqueando() const { return bloqueando_; }
    void setBloqueando(bool bloqueando);
    CuadriculaMes* cuadricula() const { return cuadricula_; }
    QStringList diasSemana() const;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void refrescar();

    Store& store_;
    QDate mes_;
    bool bloqueando_ = false;
    bool esperandoArranque_ = false;
    std::optional<bool> miembroMostrado_;

    QLabel* titulo_;
    QWidget* aviso_;
    QList<QLabel*> semana_;
    CuadriculaMes* cuadricula_;
    QToolButton* bloquear_;
};
