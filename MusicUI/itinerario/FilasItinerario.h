#pragma once

#include "MusicCore/ElementoItinerario.h"

#include <QFrame>
#include <QPoint>
#include <QString>

#include <functional>

class QDrag;
class QMenu;
class Store;

// Says when a drag of a row has ended, dropped or not: every editor that held its rebuild
// meanwhile refreshes then.
class AvisoArrastre : public QObject {
    Q_OBJECT
public:
    static AvisoArrastre& instancia();

signals:
    void terminado();

private:
    AvisoArrastre() = default;
};

// A row of the order of service that is at once a click target, a drag source and a drop
// target. Press, move and release are handled here: a drag starts only past the platform's
// drag distance and then swallows the click. A drag offers the item's id as plain text and in
// our own type; a drop hands the first dropped string to the store as a move onto this row.
// Dragging and dropping are off until the editor allows them.
class Arrastrable : public QFrame {
    Q_OBJECT
public:
    // The type our drags carry besides plain text.
    static QString tipoMime();
    // Whether a drag of a row is running anywhere (the editor holds its rebuilds meanwhile).
    static bool arrastrando();
    // Runs a drag to its end: the platform's own loop (QDrag::exec) unless tests stand in.
    using Arrastre = std::function<Qt::DropAction(QDrag&)>;
    static void setArrastre(Arrastre arrastre);

    Arrastrable(Store& store, const QString& id, QWidget* padre = nullptr);

    QString id() const { return id_; }
    void setArrastrable(bool activo);
    bool arrastrable() const { return activo_; }
    // A drag hovers over the row.
    bool encima() const { return encima_; }

    void setAlPulsar(std::function<void()> alPulsar);
    bool pulsable() const { return bool(alPulsar_); }
    void pulsar();
    // Makes the row's context menu (right click, the Menu key); none without it.
    void setMenu(std::function<QMenu*()> menu) { menu_ = std::move(menu); }
    // Alt+Up and Alt+Down move the row one place (-1, +1); nothing without it.
    void setAlMover(std::function<void(int)> alMover) { alMover_ = std::move(alMover); }

    // A drop of `texto` on this row: false, and nothing changes, when it is empty or this
    // row's own id; else the store moves that item onto this one.
    bool soltar(const QString& texto);

protected:
    // The row's fill, drawn under its content (none by default).
    virtual QColor fondo() const { return {}; }

    void mousePressEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void enterEvent(QEnterEvent* evento) override;
    void leaveEvent(QEvent* evento) override;
    void dragEnterEvent(QDragEnterEvent* evento) override;
    void dragMoveEvent(QDragMoveEvent* evento) override;
    void dragLeaveEvent(QDragLeaveEvent* evento) override;
    void dropEvent(QDropEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

    Store& store_;

private:
    void arrastrar();
    void abrirMenu(const QPoint& donde);
    void setEncima(bool encima);

    QString id_;
    bool activo_ = false;
    bool encima_ = false;
    bool bajo_ = false;
    bool presionado_ = false;
    QPoint inicio_;
    std::function<void()> alPulsar_;
    std::function<QMenu*()> menu_;
    std::function<void(int)> alMover_;
};

// A section's header: its folder, its name, the person in charge with the full name, and its
// minutes; on a light brand-coloured band.
class FilaSeccion : public Arrastrable {
    Q_OBJECT
public:
    FilaSeccion(Store& store, const ElementoItinerario& elemento, QWidget* padre = nullptr);

protected:
    QColor fondo() const override;
};

// An item of the order that is not a section. A row whose song is in the library opens the
// song in the item's key; any other row calls alEditar when given. Shows the kind's symbol,
// the title (the song's), the artist, the notes, the attachment, the singers (else the person
// in charge), the key, the minutes and, for a song, a chevron. Compact rows show faces only.
class FilaElemento : public Arrastrable {
    Q_OBJECT
public:
    FilaElemento(Store& store, const ElementoItinerario& elemento, bool sangria,
                 std::function<void()> alEditar, bool compacto = false, QWidget* padre = nullptr);

    bool tieneCancion() const { return tieneCancion_; }

    // "45 min"; empty below 1.
    static QString minutos(const std::optional<qint64>& duracion);

private:
    bool tieneCancion_ = false;
};
