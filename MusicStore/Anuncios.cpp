// Announcements: who may publish and edit them, who sees which, and saving, pinning, deleting.

#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <QSet>

#include <algorithm>

namespace {

// Pinned first, then newest first; equal ones keep their list order.
QList<Anuncio> ordenar(QList<Anuncio> anuncios) {
    std::stable_sort(anuncios.begin(), anuncios.end(), [](const Anuncio& a, const Anuncio& b) {
        if (a.fijado != b.fijado) return a.fijado;
        return a.creado > b.creado;
    });
    return anuncios;
}

} // namespace

bool Store::puedeAnunciar() const {
    return rolActual() >= RolApp::lider;
}

bool Store::puedeEditar(const Anuncio& anuncio) const {
    return (anuncio.autorID && *anuncio.autorID == datos_.yo) || esAdmin();
}

QList<Anuncio> Store::anunciosParaMi() const {
    QSet<QString> misEquipos;
    for (const Equipo& e : equipos(datos_.yo))
        misEquipos.insert(e.id);
    const bool organiza = puedeOrganizar();
    QList<Anuncio> resultado;
    for (const Anuncio& a : datos_.anuncios) {
        const bool visible = a.audiencia != Anuncio::Audiencia::equipo || organiza ||
                             (a.autorID && *a.autorID == datos_.yo) ||
                             (a.equipoID && misEquipos.contains(*a.equipoID));
        if (visible) resultado.append(a);
    }
    return ordenar(std::move(resultado));
}

QList<Anuncio> Store::anuncios(const QString& equipo) const {
    QList<Anuncio> resultado;
    for (const Anuncio& a : datos_.anuncios)
        if (a.audiencia == Anuncio::Audiencia::equipo && a.equipoID == equipo) resultado.append(a);
    return ordenar(std::move(resultado));
}

Anuncio Store::anuncioNuevo(std::optional<QString> equipo) const {
    Anuncio a;
    a.id = nuevoID();
    a.autorID = datos_.yo;
    a.audiencia = equipo ? Anuncio::Audiencia::equipo : Anuncio::Audiencia::todos;
    a.equipoID = std::move(equipo);
    a.fijado = false;
    a.creado = ahora();
    a.avisar = true;
    return a;
}

void Store::guardar(const Anuncio& anuncio) {
    comprobarHilo();
    Anuncio copia = anuncio;
    if (copia.audiencia != Anuncio::Audiencia::equipo) copia.equipoID.reset();
    if (copia.audiencia != Anuncio::Audiencia::evento) copia.eventoID.reset();
    const auto it = std::find_if(datos_.anuncios.begin(), datos_.anuncios.end(),
                                 [&](const Anuncio& a) { return a.id == copia.id; });
    // Loaded announcements always read `avisar` on, and the backend notifies when the flag turns
    // on: an edit or a pin of an existing one must not ask for the notice again.
    Anuncio escrito = copia;
    if (it != datos_.anuncios.end()) escrito.avisar = false;
    bool cambio = true;
    if (it == datos_.anuncios.end())
        datos_.anuncios.append(copia);
    else if (*it == copia)
        cambio = false;
    else
        *it = copia;
    if (cambio) emit datosCambiados();
    enviar([escrito, iglesia = datos_.iglesia.id](Servidor& servidor) {
        return servidor.guardar(escrito, iglesia);
    });
}

void Store::fijar(const Anuncio& anuncio, bool fijado) {
    Anuncio copia = anuncio;
    copia.fijado = fijado;
    guardar(copia);
}

void Store::borrar(const Anuncio& anuncio) {
    comprobarHilo();
    const qsizetype quitados =
        datos_.anuncios.removeIf([&](const Anuncio& a) { return a.id == anuncio.id; });
    if (quitados > 0) emit datosCambiados();
    enviar([id = anuncio.id](Servidor& servidor) { return servidor.borrarAnuncio(id); });
}
