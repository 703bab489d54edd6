#pragma once

#include "MusicCore/Instancia.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <optional>

class QMenu;
class QPainter;
class Store;

// One day of the month grid as it is drawn: its number, whether it is today, in the month
// shown, past or blocked by the member, and its first three dates (earliest first), each
// marked when the member was sent an assignment in it.
struct CeldaDia {
    QDate dia;
    bool hoy = false;
    bool enMes = true;
    bool pasado = false;
    bool bloqueado = false;
    QList<Instancia> instancias; // at most 3
    QList<bool> mias;            // one per instance
    QStringList horas;           // their start times, one per instance

    static constexpr int kMaximo = 3;
    static constexpr int kAltoPreferido = 92;

    // What entry k shows and where: its title cut to fit, and its start time.
    struct Renglon {
        QString titulo;
        QRectF zonaTitulo;
        QString hora;
        QRectF zonaHora;
    };

    // Where entry k lies inside a cell drawn in `caja`; empty when there is none.
    QRectF entrada(const QRectF& caja, const QFont& fuente, int k) const;
    // How entry k is laid out in its rectangle `r`.
    Renglon renglon(const QRectF& r, const QFont& fuente, int k) const;
    // Draws the cell; `bloqueando`: the blocking mode's look.
    void pintar(QPainter& p, const QRectF& caja, const QPalette& paleta, bool bloqueando) const;
};

// The 6 × 7 grid of days, painted in one widget. In blocking mode a click on a day today or
// later toggles it; otherwise a click on an entry opens that date. Each day not past offers a
// menu to block or unblock it (with a member). Arrow keys move a focused day; Space or Enter
// acts on it as a click on the day (or its first entry) would; the menu key opens its menu.
class CuadriculaMes : public QWidget {
    Q_OBJECT
public:
    explicit CuadriculaMes(Store& store, QWidget* padre = nullptr);

    void setCeldas(QList<CeldaDia> celdas);
    const QList<CeldaDia>& celdas() const { return celdas_; }
    void setBloqueando(bool bloqueando);
    bool bloqueando() const { return bloqueando_; }
    // The day the keyboard acts on.
    int foco() const { return foco_; }
    void setFoco(int indice);

    // The rectangle of a day (index 0 to 41) and of one of its entries, in widget coordinates.
    QRectF caja(int indice) const;
    QRectF entradaEn(int indice, int k) const;
    CeldaDia::Renglon renglonEn(int indice, int k) const;
    int indiceEn(const QPointF& punto) const; // -1 outside
    // The day's menu for the current rights; nullptr when it offers nothing. Caller owns it.
    QMenu* crearMenu(int indice, QWidget* padre);
    // What a click at a point does.
    void pulsar(const QPointF& punto);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    void accionar(int indice, std::optional<int> entrada);

    Store& store_;
    QList<CeldaDia> celdas_;
    bool bloqueando_ = false;
    int foco_ = 0;
    int pulsada_ = -1;
};
