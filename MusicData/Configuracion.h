#pragma once

#include <QString>
#include <QUrl>

// The backend the application talks to. Both values are build settings (CMake cache variables
// VELKARO_URL and VELKARO_CLAVE_PUBLICA); nothing is read from files or the environment.
namespace Configuracion {

// The project's base address, parsed once on first use (thread-safe). An address that is not
// absolute https (or http on loopback, the local backend) stops the program: it is a build
// setting, not user input.
const QUrl& url();

// The project's publishable key: 15 characters of prefix and 31 of [A-Za-z0-9_].
const QString& clavePublica();

// The invitation page (build setting VELKARO_PAGINA_INVITACION), an address whose path is "/";
// invitation links add "?unirse=<code>" to its text.
const QString& paginaInvitacion();

// Anthropic's console, where a church's key is made and its use is billed (build setting
// VELKARO_CONSOLA_ANTHROPIC); shown to admins next to the key field.
const QString& consolaAnthropic();

} // namespace Configuracion
