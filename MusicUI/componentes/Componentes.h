#pragma once

#include "MusicCore/Asignacion.h"
#include "MusicCore/Equipo.h"
#include "MusicCore/Miembro.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QTimeZone>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;

// Small views that many screens reuse. They show the values given to them and keep no state
// of their own beyond those values.

// A musical key on a capsule in the palette's brand colour (Estilo::marca); hidden when empty.
class Tono : public QWidget {
    Q_OBJECT
public:
    explicit Tono(const QString& tono = QString(), QWidget* padre = nullptr);

    QString tono() const { return tono_; }
    void setTono(const QString& tono);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The capsule of a key, for lists that paint their rows: its size and its drawing, in the
    // application palette's brand colour unless `tinta` is given (a selected row's text colour).
    static QSize medida(const QString& tono);
    static void pintar(QPainter& painter, const QRectF& caja, const QString& tono,
                       const QColor& tinta = QColor());

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    static QFont fuente();
    QString tono_;
};

// A 42 × 42 date tile: the abbreviated weekday upper-cased in red over the day of the month.
class FechaMosaico : public QWidget {
    Q_OBJECT
public:
    explicit FechaMosaico(const QDateTime& fecha,
                          const QTimeZone& zona = QTimeZone::systemTimeZone(),
                          QWidget* padre = nullptr);

    void setFecha(const QDateTime& fecha);
    QString diaSemana() const; // "DOM"
    QString diaMes() const;    // "4"

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QDateTime fecha_;
    QTimeZone zona_;
};

// A section header: the title in the title-3 font, semibold, then an optional detail in the
// secondary colour, both at the leading edge and on one baseline.
class Encabezado : public QWidget {
    Q_OBJECT
public:
    explicit Encabezado(const QString& titulo, const std::optional<QString>& detalle = std::nullopt,
                        QWidget* padre = nullptr);

    void setTitulo(const QString& titulo);
    void setDetalle(const std::optional<QString>& detalle);
    QLabel* etiquetaTitulo() const { return titulo_; }
    QLabel* etiquetaDetalle() const { return detalle_; }

protected:
    void changeEvent(QEvent* evento) override;

private:
    void ajustarLinea();
    QLabel* titulo_;
    QLabel* detalle_;
};

// Where avatars get member photos. The store installs a source (photo path → loaded picture,
// a null pixmap while loading or when there is none) and calls avisar() when pictures arrive;
// every avatar then repaints. Without a source avatars show initials.
class FotosAvatar : public QObject {
    Q_OBJECT
public:
    using Fuente = std::function<QPixmap(const QString& ruta)>;

    static FotosAvatar& instancia();

    void setFuente(Fuente fuente);
    QPixmap foto(const QString& ruta) const;
    void avisar() { emit cambiadas(); }

signals:
    void cambiadas();

private:
    FotosAvatar() = default;
    Fuente fuente_;
};

// A member's round picture: the photo when one is loaded, else the initials on a colour
// chosen from the name. Faded for a member without a user account.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const std::optional<Miembro>& miembro, qreal tamano, QWidget* padre = nullptr);

    // The nine avatar colours: blue, purple, pink, orange, teal, indigo, green, mint, cyan.
    static const std::array<QColor, 9>& colores();
    // |sum of the name's Unicode scalar values| mod 9 ("?" → 0, "abc" → 6).
    static int indiceColor(const QString& nombre);

    const std::optional<Miembro>& miembro() const { return miembro_; }
    void setMiembro(const std::optional<Miembro>& miembro);
    qreal tamano() const { return tamano_; }

    QString iniciales() const; // "?" without a member
    QColor colorFondo() const; // from the name, "?" without a member
    qreal opacidad() const;    // 0.55 for a member without an account
    QPixmap foto() const;      // null when initials show
    // A ring in the window colour around the picture, separating overlapping avatars.
    void setAnillo(bool anillo);
    // The share of its width that the avatar after it leaves uncovered: the initials are
    // centred there, so that none is hidden ("DO" would read "DC").
    void setParteVisible(qreal parte);
    qreal parteVisible() const { return parteVisible_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    std::optional<Miembro> miembro_;
    qreal tamano_;
    bool anillo_ = false;
    qreal parteVisible_ = 1.0;
};

// The first members' avatars in a row, each overlapping the one before by 30 %. More than
// kMaximo members would run their initials together: then the first kMaximo − 1 and a round
// "+N" bubble after them, with every name in the tooltip.
class Avatares : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximo = 4;

    Avatares(const QList<Miembro>& miembros, qreal tamano, QWidget* padre = nullptr);

    QList<Avatar*> avatares() const { return avatares_; }
    // How many members the bubble counts (0: no bubble), and its text ("+3").
    int resto() const { return resto_; }
    QString textoResto() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kSeparacion = 3;
    // The width of the overlapping faces.
    int anchoCaras() const;

    QList<Avatar*> avatares_;
    QWidget* burbuja_ = nullptr;
    int resto_ = 0;
    qreal tamano_;
};

// An assignment's answer: its symbol and, in the ConTexto mode, its name, in the state colour.
class EstadoAsignacion : public QWidget {
    Q_OBJECT
public:
    enum class Modo { ConTexto, SoloIcono };

    explicit EstadoAsignacion(Asignacion::Estado estado, Modo modo = Modo::ConTexto,
                              QWidget* padre = nullptr);

    Asignacion::Estado estado() const { return estado_; }
    void setEstado(Asignacion::Estado estado);
    Modo modo() const { return modo_; }
    void setModo(Modo modo);

    QString titulo() const; // empty in the SoloIcono mode
    QString simbolo() const;
    QColor color() const; // orange, green or red

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QFont fuente() const;
    int ladoIcono() const;
    Asignacion::Estado estado_;
    Modo modo_;
};

// A team's symbol in white on a rounded square filled with the team colour's gradient.
class IconoEquipo : public QWidget {
    Q_OBJECT
public:
    IconoEquipo(const Equipo& equipo, qreal tamano, QWidget* padre = nullptr);

    const Equipo& equipo() const { return equipo_; }
    void setEquipo(const Equipo& equipo);
    QSize sizeHint() const override;

    // Draws the icon into a square (also used where a painted list shows teams).
    static void pintar(QPainter& painter, const QRectF& cuadro, const Equipo& equipo);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    Equipo equipo_;
    qreal tamano_;
};

// Team icons in a row; with more teams than `maximo`, the first maximo − 1 and a "+N" bubble.
// Its accessible name and tooltip name every team.
class PilaEquipos : public QWidget {
    Q_OBJECT
public:
    PilaEquipos(const QList<Equipo>& equipos, int maximo, qreal tamano, QWidget* padre = nullptr);

    // How many icons show and how many teams the bubble counts (0: no bubble).
    static int cuantosVisibles(int equipos, int maximo);
    int visibles() const { return int(iconos_.size()); }
    int resto() const { return resto_; }
    QString textoResto() const; // "+2", empty without a bubble
    QString nombres() const;    // every team name, joined with ", "
    QList<IconoEquipo*> iconos() const { return iconos_; }

private:
    QList<Equipo> equipos_;
    QList<IconoEquipo*> iconos_;
    QWidget* burbuja_ = nullptr;
    int resto_ = 0;
};
