#pragma once

#include "MusicCore/Enumeracion.h"
#include "MusicCore/Instancia.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

// The sidebar sections, in the order of the sidebar and of the section shortcuts.
enum class Seccion { inicio, eventos, calendario, canciones, equipos, personas };

template <> struct CasosDe<Seccion> {
    static constexpr std::array todos{Seccion::inicio,    Seccion::eventos, Seccion::calendario,
                                      Seccion::canciones, Seccion::equipos, Seccion::personas};
};

// Raw value (also the section's id), shown name and symbol name. desdeCrudo<Seccion> accepts
// exactly the six raw values.
QString crudo(Seccion seccion);
QString nombre(Seccion seccion);
QString simbolo(Seccion seccion);
size_t qHash(Seccion seccion, size_t semilla = 0);

// A detail screen pushed on a section's stack. Only the fields of its case mean anything.
struct Destino {
    enum class Caso { instancia, cancion, equipo, persona };

    Caso caso = Caso::persona;
    // instancia: the dated occurrence, with the copy of the event it was opened with.
    Instancia instancia;
    // cancion, equipo, persona: the record's id.
    QString id;
    // cancion: the key to show the song in; absent is the song's own.
    std::optional<QString> tono;

    static Destino aInstancia(Instancia instancia);
    static Destino aCancion(QString id, std::optional<QString> tono = std::nullopt);
    static Destino aEquipo(QString id);
    static Destino aPersona(QString id);
};

// By case and that case's payload: an occurrence compares its whole event and its date.
bool operator==(const Destino& a, const Destino& b);
size_t qHash(const Destino& destino, size_t semilla = 0);

// Each section's stack, bottom first; a section without an entry has an empty stack.
using Rutas = std::map<Seccion, QList<Destino>>;
