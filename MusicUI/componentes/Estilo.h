#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QList>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

// Colours and text styles shared by every screen.

// The brand colour: sRGB 0.12, 0.42, 1.0. Close to, but not the same as, 0x1E6BFF.
QColor colorVelkaro();

// The system colours for destructive actions and errors, warnings and pins, and confirmations.
QColor colorRojo();
QColor colorNaranja();
QColor colorVerde();

// The RGB value of a stored colour text ("#1E6BFF"): "#" stripped from both ends only, then a
// signed 64-bit hexadecimal number (optional sign, nothing else), low 24 bits kept. Empty or
// unreadable text gives 0x1E6BFF.
quint32 valorHex(const QString& texto);

// The colour of a stored colour text, as valorHex reads it, fully opaque.
QColor colorHex(const QString& texto);

// The soft top-to-bottom gradient a colour fill gets on team icons and avatars.
QLinearGradient degradado(const QColor& color, const QRectF& rect);

class QPainter;

namespace Estilo {

// The platform's named text styles.
enum class Texto {
    largeTitle,
    title,
    title2,
    title3,
    headline, // bold body
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

// Hierarchical levels of foreground, fill and background.
enum class Nivel { primario, secundario, terciario, cuaternario };

// The font of a named style, scaled to the application font.
QFont fuente(Texto estilo);
QFont fuente(Texto estilo, QFont::Weight peso);

// The application font at an explicit size in points (one point is one pixel at scale 1).
QFont fuente(qreal puntos, QFont::Weight peso = QFont::Normal);

// The same font in the system's fixed-pitch family (codes, keys, links, chord sheets). A desktop
// may name a proportional family as its fixed font: then a monospace face is taken instead.
QFont mono(const QFont& base);
// The same, from a given system fixed font.
QFont mono(const QFont& base, const QFont& fijaDelSistema);

// Text colour of a level: the palette's text colour at 85 / 55 / 30 / 18 % opacity; the secondary
// level a little more opaque where it would read under 4.5:1 on one of the scheme's fills (a
// grouped fill in light).
QColor color(Nivel nivel, const QPalette& paleta);
QColor color(Nivel nivel);

// Fill of a level (row highlights, bubbles): the text colour at a low opacity.
QColor relleno(Nivel nivel, const QPalette& paleta);
QColor relleno(Nivel nivel);

// Background of a level: the window colour, then a little further from it for each level.
QColor fondo(Nivel nivel, const QPalette& paleta);
QColor fondo(Nivel nivel);

// A colour worked out from the palette a widget inherits.
using Tinta = std::function<QColor(const QPalette&)>;

// Every colour the screens give a widget goes this one way: it is worked out from the palette
// the widget inherits, and again whenever that palette changes or the widget's own is replaced
// (a desktop switching between light and dark; a theme handing every widget the new palette, as
// qt6ct does), so a screen shown during a switch reads as one built in the new scheme. A later
// call for the same widget and roles replaces the colour.

// Gives a widget's text (labels, buttons) a level of the palette's text colour, a fixed colour,
// or the colour `tinta` works out; while the widget is disabled, the palette's own disabled
// colour, as any disabled control.
void colorear(QWidget* widget, Nivel nivel);
void colorear(QWidget* widget, const QColor& color);
void colorearSiguiendo(QWidget* widget, Tinta tinta);
// The same for other roles of a widget's own palette (a background, the selection colour), in
// every state; an invalid colour from `tinta` leaves the role to the inherited palette.
void colorearRoles(QWidget* widget, const QList<QPalette::ColorRole>& roles, Tinta tinta);
// A widget's style sheet, written from the palette it inherits (colours the palette cannot
// carry: a capsule's fill).
void hojaSiguiendo(QWidget* widget, std::function<QString(const QPalette&)> hoja);
// A label's symbol, drawn in the colour `tinta` works out, turned `grados` clockwise.
void simboloSiguiendo(QLabel* etiqueta, const QString& simbolo, int lado, Tinta tinta,
                      int grados = 0);
void simboloSiguiendo(QLabel* etiqueta, const QString& simbolo, int lado, Nivel nivel);
// A button's symbol, drawn in the colour `tinta` works out.
void iconoSiguiendo(QAbstractButton* boton, const QString& simbolo, Tinta tinta);
void iconoSiguiendo(QAbstractButton* boton, const QString& simbolo, Nivel nivel);

// A small capsule's look (a member's role, a draft): bold caption text in the secondary level on
// a faint fill, in either scheme, deepened (in dark, lightened) where it would read under 4.5:1
// on the capsule over one of the scheme's fills.
void estiloCapsula(QLabel* etiqueta);

// A colour with its alpha laid over an opaque one: what shows of a text or fill of a level.
QColor sobre(const QColor& arriba, const QColor& abajo);

// A colour as a style-sheet value, alpha included: "rgba(30, 107, 255, 0.4)".
QString css(const QColor& color);

// The filled brand look of a screen's main action (white on the brand colour, lighter on hover,
// darker when pressed, faded when disabled). Only the look: whether Enter presses it stays the
// caller's choice.
void estiloPrincipal(QPushButton* boton);
// The white line inside the focus ring of a style-sheet button filled with the brand colour
// (estiloPrincipal's, a chosen segment), where the ring alone hardly shows.
void anilloSobreMarca(QWidget* boton);

// The keyboard focus ring: a 2 px line in the brand blue, in the dark appearance a light tint of
// it, in the shade that stands out (3:1) from every fill of the palette it is drawn on or beside
// (window, fields, cards, grouped fills, a button's face); on brand-filled buttons a white line
// inside sets it off. Painted widgets draw it with pintarFoco, from the palette they paint with;
// style-sheet buttons add reglaFoco(), a ":focus" rule for the given selector, to a sheet that
// follows the palette (hojaSiguiendo).
QColor colorFoco(const QPalette& paleta);
void pintarFoco(QPainter& pintor, const QRectF& caja, qreal radio, const QPalette& paleta);
QString reglaFoco(const QString& selector, const QPalette& paleta);

// Dark appearance: the window colour is darker than middle grey.
bool oscuro(const QPalette& paleta);
bool oscuro();
// The brand colour for small text and marks on the palette's background: in the dark
// appearance a lighter tint (sRGB 0.42, 0.68, 1.0), since the brand blue on dark grey is faint.
QColor marca(const QPalette& paleta);

// The red of text (destructive actions, errors, a date tile's weekday), reading at 4.5:1 on the
// palette's background, cards and grouped fills: a deeper red (#C40012) in the light appearance
// and a lighter tint (#FF6961) in the dark one, since the system red reads near 3:1 on light
// grey and under 2:1 on dark buttons; lighter still (in light, deeper) where the scheme's fills
// ask for it (a dark desktop's #3D3D3D cards).
QColor rojo(const QPalette& paleta);
// The orange of text ("Sin cuenta", "Líder", a draft, a role taken twice): the system orange where
// it reads at 4.5:1 on the palette's fills, as in dark; deepened towards black (a burnt orange)
// in light, where it read near 2:1 on white.
QColor naranja(const QPalette& paleta);
// The shade of `tono` that reads at `minimo` on every fill of the palette (window, fields, cards
// and grouped fills): `tono` itself where it does, else moved step by step towards black in the
// light appearance (white in the dark one), its alpha towards opaque; its hue stays.
QColor legible(const QColor& tono, const QPalette& paleta, qreal minimo = 4.5);
// Gives a destructive button ("Rechazar", "Quitar…") its red text, in light and dark and as the
// desktop switches between them. In dark a framed button's face is the window's colour: on the
// style's lighter grey face even the tint read near 2:1.
void colorearDestructivo(QPushButton* boton);

// Whether fades and other animations run: on by default, off when the desktop's style asks
// for no widget animations (an animation duration of 0, as KDE's "instant" setting gives).
// Tests turn them off: nothing waits on an animation, and a state change never depends on one.
bool animaciones();
void setAnimaciones(bool activas);

} // namespace Estilo
