#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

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

    bool operator==(const Argumentos&) const = default;
};

// Reads the arguments after the program's name.
Argumentos leerArgumentos(const QStringList& argumentos);

// Opens a launch target on the (demo) store: "evento", "cancion", "equipo", "persona",
// "perfil", or a section's raw name; any other text selects no section. Then hands the sheet
// key on as the store's one-shot start-up sheet (absent without one).
void abrirObjetivo(Store& store, const QString& objetivo, const std::optional<QString>& hoja);

// Runs the event loop until the store has no write in flight, for at most `limite`, so that
// quitting does not lose changes the screen already shows as saved. True when none is left.
bool esperarEscrituras(const Store& store, std::chrono::milliseconds limite);
