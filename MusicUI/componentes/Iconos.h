#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Symbols: the data and the screens name icons by system symbol names ("music.mic",
// "calendar.badge.clock"). One table maps each name to an icon of the freedesktop theme we
// install (Breeze), or to one of our own drawings in the resources where the theme lacks one;
// unknown names get a fallback icon. Glyphs are drawn as one-colour shapes
// from the theme's 22-pixel set, so they stay crisp at any size and take any colour.

// Sets the icon theme and its search path explicitly (so icons also show under the offscreen
// platform). Idempotent; the functions below call it themselves.
void prepararIconos();

// The theme icon name a symbol maps to; the fallback icon's name for an unknown symbol.
QString nombreTemaSimbolo(const QString& simbolo);

// Whether the table knows the symbol.
bool simboloConocido(const QString& simbolo);

// Every symbol of the table, in table order.
QStringList simbolosConocidos();

// The SVG file drawn for a symbol (the fallback's file for an unknown one; a resource path for
// our own drawings); empty only when the theme is not installed.
QString archivoSimbolo(const QString& simbolo);

// The symbol drawn in one colour, lado × lado logical pixels. Symbols ending in ".circle.fill"
// are a filled circle in the colour with the glyph cut out in white.
QPixmap pixmapSimbolo(const QString& simbolo, int lado, const QColor& color,
                      qreal escalaPantalla = 1.0);

// An icon for buttons, menus and toolbars. Without a colour it takes the palette's text colour
// when drawn, so it follows light and dark appearance; disabled icons are drawn faded.
QIcon iconoSimbolo(const QString& simbolo, const QColor& color = QColor());
