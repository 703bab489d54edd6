#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

// Small helpers the data tests share.

// An instant given in UTC.
QDateTime utc(int anio, int mes, int dia, int hora, int minuto, int segundo = 0, int milis = 0);

// A named time zone; stops the run when it is missing (install tzdata), never skips.
QTimeZone zona(const char* id);

// A loopback port nothing listens on at the moment of the call.
quint16 puertoLibre();

// A loopback address where nothing listens.
QUrl sinServidor();
