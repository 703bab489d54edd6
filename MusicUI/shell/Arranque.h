#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class InstanciaUnica;
class Store;

// What the launch arguments ask for. Arguments are compared exactly and case-sensitively;
// unknown ones are ignored.
struct Argumentos {
    // "--demo", or any argument beginning "--abrir=": the built-in demo church, no backend.
    bool demo = false;
    // The text after the first "--abrir=" argument (may be empty).
    std::optional<QString> abrir;
    // The text after the first "--hoja=" argument, read only together with "--abrir=".
    std::optional<QString> hoja;
    // "--barra": each new window prefers the sidebar column.
    bool barra = false;
    // The first argument that is an address on the application's own scheme, as the desktop
    // entry passes a web sign-in's callback ("velkaromusic://auth?code=…").
    std::optional<QUrl> direccion;

    bool operator==(const Argumentos&) const = default;
};

// Reads the arguments after the program's name.
Argumentos leerArgumentos(const QStringList& argumentos);

// Opens a launch target on the (demo) store: "evento", "cancion", "equipo", "persona",
// "perfil", or a section's raw name; any other text selects no section. Then hands the sheet
// key on as the store's one-shot start-up sheet (absent without one).
void abrirObjetivo(Store& store, const QString& objetivo, const std::optional<QString>& hoja);

// The scheme of the application's own addresses; web sign-in callbacks come back on it.
inline const QString kEsquemaPropio = QStringLiteral("velkaromusic");

// What a later launch hands to the running instance: its own address, else one that only asks
// the running instance to show itself.
QUrl direccionParaInstancia(const Argumentos& argumentos);

// The running instance's answer to an address a later launch handed over: a web sign-in's
// callback goes to the sign-in under way; then a window on the store comes to the front (a new
// one when none is open).
void recibirDireccion(Store& store, const QUrl& direccion, bool preferirBarra);

// Answers every address the running instance receives with recibirDireccion, for as long as
// both the instance and the store live.
void seguirInstancia(InstanciaUnica& instancia, Store& store, bool preferirBarra);

// Where the session cannot be kept past this run (no system keychain), the user hears it once,
// as the store's note, the first time someone signs in.
void avisarSinLlavero(Store& store, std::function<bool()> llaveroDisponible);
QString mensajeSinLlavero();

// Opens an http or https address in the user's browser (Lanzador::abrir); any other address
// is refused (false).
bool abrirEnNavegador(const QUrl& direccion);

// Runs the event loop until the store has no write in flight, for at most `limite`, so that
// quitting does not lose changes the screen already shows as saved. True when none is left.
bool esperarEscrituras(const Store& store, std::chrono::milliseconds limite);

// The payload of a notification the user clicked, as text for its handling: entries whose value
// is null or invalid are dropped, numbers become decimal text ("7", "2.5"), truth values "true"
// or "false", lists and maps compact JSON, and any other value its own text form.
QMap<QString, QString> datosDeNotificacion(const QVariantMap& datos);
