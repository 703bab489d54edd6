#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

class QLabel;
class QWidget;

// Date texts and the safe way to put user data on screen.

// Short time of day in the default locale, hour without padding ("9:05"; "9:05 a. m." where the
// locale uses a 12-hour clock).
QString horaCorta(const QDateTime& instante, const QTimeZone& zona = QTimeZone::systemTimeZone());

// A date's hours, "11:00–12:30". An end on a later day says so ("22:00–1:30 (día siguiente)",
// "(+2 días)"); an end that is not after the start (saved so by an older build) is left out.
QString horario(const QDateTime& inicio, const std::optional<QDateTime>& fin,
                const QTimeZone& zona = QTimeZone::systemTimeZone());

// Weekday, day and month written out ("Domingo, 4 de enero"), first character upper-cased.
QString diaLargo(const QDateTime& instante, const QTimeZone& zona = QTimeZone::systemTimeZone());

// How far an instant lies from `ahora`, in words: "ahora", "hace 5 minutos", "hace 1 hora",
// "ayer", "anteayer", "hace 3 días", "la semana pasada", "hace 2 meses", "el año pasado"; the
// future alike ("dentro de 2 horas", "mañana"). Days and longer count calendar days of the zone.
QString tiempoRelativo(const QDateTime& instante, const QDateTime& ahora,
                       const QTimeZone& zona = QTimeZone::systemTimeZone());

// Abbreviated weekday, upper-cased ("DOM"), as date tiles show it.
QString diaSemanaCorto(const QDateTime& instante,
                       const QTimeZone& zona = QTimeZone::systemTimeZone());

// A label that never reads its text as markup (names, titles, e-mails, error texts).
QLabel* etiquetaPlana(const QString& texto, QWidget* padre = nullptr);

// Text for a menu item, button or check box built from data: "&" is not a mnemonic.
QString textoMenu(const QString& texto);

// Tooltip built from data: always rich text with the data escaped, so "Paz & Gracia" and
// "<b>" both read literally.
QString textoAyuda(const QString& texto);
