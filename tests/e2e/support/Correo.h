#pragma once

#include <QString>
#include <QUrl>

#include <utility>

// The newest code the local backend at `backend` mailed to the address, empty when none carries
// one. Waits in the event loop.
QString codigoDe(const QUrl& backend, const QString& clavePublica, const QString& correo);
// A GET that does not follow redirects: the status and the resolved Location.
std::pair<int, QUrl> pedirSinSeguir(const QUrl& direccion);
// A fresh address nobody used.
QString correoNuevo();
