#pragma once

#include "MusicCore/Anuncio.h"

#include <QList>
#include <QString>

#include <optional>

class Store;

// Announcements. The actions check no right themselves; screens offer them by these rules.
// Lider or higher.
bool puedeAnunciar(const Store& store);
// Its author, or an admin.
bool puedeEditar(const Store& store, const Anuncio& anuncio);
// What the signed-in member sees: church-wide and event announcements; team ones to organizers,
// their authors and the team's members. Pinned first, then newest first.
QList<Anuncio> anunciosParaMi(const Store& store);
// The announcements addressed to that team, in the same order; no right applies.
QList<Anuncio> anuncios(const Store& store, const QString& equipo);
// A blank announcement by the signed-in member, for the church or that team; not stored.
Anuncio anuncioNuevo(const Store& store, std::optional<QString> equipo = std::nullopt);
// Keeps only the ids the audience uses, replaces or appends it, and saves it.
void guardar(Store& store, const Anuncio& anuncio);
// Saves a copy with that pin.
void fijar(Store& store, const Anuncio& anuncio, bool fijado);
void borrar(Store& store, const Anuncio& anuncio);
