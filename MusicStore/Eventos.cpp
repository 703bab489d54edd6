// Editing events, splitting one date off a series, and moving an event's detail between dates.

#include "MusicStore/Eventos.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/ClaveFecha.h"
#include "MusicCore/Texto.h"
#include "MusicData/Servidor.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// The change notice of an event; the notices function tells its members.
QCoro::Task<> avisarCambio(Servidor& servidor, QString evento, QString tipo) {
    const QJsonObject cuerpo{{QStringLiteral("accion"), QStringLiteral("cambio")},
                             {QStringLiteral("evento"), evento},
                             {QStringLiteral("tipo"), tipo}};
    // The reply (who was told) is of no use here.
    const RespuestaAvisos respuesta = co_await servidor.avisos(cuerpo);
    Q_UNUSED(respuesta);
}

// The next Sunday at 11:00 strictly after `momento` in `zona`; a day whose 11:00 does not exist
// takes the first time after the gap. Invalid when the zone gives no valid time within two
// weeks.
QDateTime siguienteDomingo(const QDateTime& momento, const QTimeZone& zona) {
    const QDate hoy = diaLocal(momento, zona);
    // Fourteen days hold exactly two Sundays, enough for the case where today is Sunday and 11:00
    // has passed. On a Sunday at 10:00 the answer is today; at 11:00 or later it is seven days on,
    // because the comparison is strict.
    for (int dias = 0; dias < 14 && hoy.isValid(); ++dias) {
        const QDate dia = hoy.addDays(dias);
        if (dia.dayOfWeek() != Qt::Sunday) continue;
        const QDateTime candidato = instanteLocal(dia, QTime(11, 0), zona);
        if (candidato.isValid() && candidato > momento) return candidato;
    }
    return QDateTime();
}

// Removes every route that matches from every stack; true when one went.
bool quitarRutas(Rutas& rutas, const std::function<bool(const Destino&)>& quitar) {
    bool alguna = false;
    for (auto it = rutas.begin(); it != rutas.end();) {
        // removeIf has to come before the ||, or the stacks after the first hit would not be
        // filtered.
        alguna = it->second.removeIf(quitar) > 0 || alguna;
        // An emptied section loses its entry, as a missing entry already means an empty stack.
        // erase returns the next iterator, since the erased one can no longer be advanced.
        it = it->second.isEmpty() ? rutas.erase(it) : std::next(it);
    }
    return alguna;
}

} // namespace

// Prepares a draft that is not stored: it lasts two hours, does not repeat, takes its place from
// the last event in the list, and starts with all the loaded teams.
Evento eventoNuevo(const Store& store) {
    const QDateTime momento = store.ahora();
    const DatosIglesia& datos = store.datos();
    // A zone the system cannot read has no local times at all: the same Sunday rule in UTC.
    QDateTime inicio = siguienteDomingo(momento, store.zona());
    if (!inicio.isValid()) inicio = siguienteDomingo(momento, QTimeZone::utc());
    Evento e;
    e.id = store.nuevoID();
    e.iglesiaID = datos.iglesia.id;
    e.tipo = Evento::Tipo::servicio;
    e.inicio = inicio;
    e.fin = inicio.addSecs(7200);
    e.lugar = datos.eventos.isEmpty() ? QString() : datos.eventos.last().lugar;
    e.estado = Evento::Estado::borrador;
    e.repeticion = Repeticion::ninguna;
    for (const Equipo& equipo : datos.equipos)
        e.equipoIDs.append(equipo.id);
    return e;
}

// The local list takes the event before the backend has answered. Without an aviso the event is
// saved and no notice goes out.
void guardar(Store& store, const Evento& evento, std::optional<QString> aviso) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto it = std::find_if(datos.eventos.begin(), datos.eventos.end(),
                                     [&](const Evento& e) { return e.id == evento.id; });
        if (it != datos.eventos.end())
            *it = evento;
        else
            datos.eventos.append(evento);
        return true;
    });
    // The notice only once the event is saved.
    store.enviar([evento, aviso](Servidor& s) -> QCoro::Task<> {
        co_await s.guardar(evento);
        if (aviso) co_await avisarCambio(s, evento.id, *aviso);
    });
}

// Turns one date of a series into an event of its own. The series skips that day, the new event
// points back to it through padreID, and the date's assignments and itinerary move across.
void separar(Store& store, const Instancia& instancia, const Evento& editado,
             std::optional<QString> aviso) {
    const QTimeZone& zona = store.zona();
    const QString serie = instancia.evento.id;
    // The skipped day is the local date in the store's zone, taken from the original occurrence.
    // The edited event may have moved to another day, which would skip the wrong one.
    const QString dia = Evento::dia(instancia.fecha, zona);
    const std::optional<QDateTime> clave = instancia.fechaInstancia();

    Evento nuevo = editado;
    nuevo.id = store.nuevoID();
    // The copy must not repeat or carry the series' end and skipped days, since it stands for a
    // single date.
    nuevo.repeticion = Repeticion::ninguna;
    nuevo.repetirHasta.reset();
    nuevo.padreID = serie;
    nuevo.fechasOmitidas.clear();

    // Open details of that date show the new event from now on.
    Rutas rutas = store.rutas();
    // Uses the edited start, so a detail that was open follows the event to its new time.
    const Destino aNuevo = Destino::aInstancia(Instancia(nuevo, nuevo.inicio));
    for (auto& [seccion, destinos] : rutas) {
        for (Destino& d : destinos) {
            // Matches by series and local day rather than by equality, because an open route holds
            // the copy of the event it was opened with.
            if (d.caso != Destino::Caso::instancia || d.instancia.evento.id != serie ||
                Evento::dia(d.instancia.fecha, zona) != dia)
                continue;
            d = aNuevo;
        }
    }
    store.cambiarDatos(
        [&](DatosIglesia& datos) {
            const auto it = std::find_if(datos.eventos.begin(), datos.eventos.end(),
                                         [&](const Evento& e) { return e.id == serie; });
            if (it != datos.eventos.end()) it->fechasOmitidas.insert(dia);
            datos.eventos.append(nuevo);
            for (Asignacion& a : datos.asignaciones) {
                // Only rows keyed to this date move. Their date key is then cleared, as they now
                // belong to an event with a single date; rows of other dates stay with the series.
                if (a.eventoID != serie || !mismaClaveFecha(a.fechaInstancia, clave)) continue;
                a.eventoID = nuevo.id;
                a.fechaInstancia.reset();
            }
            for (ElementoItinerario& e : datos.itinerario) {
                if (e.eventoID != serie || !mismaClaveFecha(e.fechaInstancia, clave)) continue;
                e.eventoID = nuevo.id;
                e.fechaInstancia.reset();
            }
            return true;
        },
        std::move(rutas));
    // Each call only after the previous one succeeded.
    store.enviar([serie, dia, nuevo, aviso](Servidor& s) -> QCoro::Task<> {
        co_await s.separar(serie, dia, nuevo);
        co_await s.guardar(nuevo);
        if (aviso) co_await avisarCambio(s, nuevo.id, *aviso);
    });
}

// Removes the event together with its itinerary, its assignments and the routes that show it.
// Events split off from it have ids of their own and stay.
void borrar(Store& store, const Evento& evento) {
    const QString id = evento.id;
    Rutas rutas = store.rutas();
    quitarRutas(rutas, [&](const Destino& d) {
        return d.caso == Destino::Caso::instancia && d.instancia.evento.id == id;
    });
    store.cambiarDatos(
        [&](DatosIglesia& datos) {
            datos.eventos.removeIf([&](const Evento& e) { return e.id == id; });
            datos.itinerario.removeIf(
                [&](const ElementoItinerario& e) { return e.eventoID == id; });
            datos.asignaciones.removeIf([&](const Asignacion& a) { return a.eventoID == id; });
            return true;
        },
        std::move(rutas));
    store.enviar([id](Servidor& s) -> QCoro::Task<> { co_await s.borrarEvento(id); });
}

// Refreshes an occurrence with the stored event. One that does not repeat takes the event's
// present start, so it follows a change of time, while a repeating one keeps its own date. Absent
// once the event is gone.
std::optional<Instancia> actual(const Store& store, const Instancia& instancia) {
    const std::optional<Evento> e = evento(store, instancia.evento.id);
    if (!e) return std::nullopt;
    const QDateTime fecha = e->repeticion != Repeticion::ninguna ? instancia.fecha : e->inicio;
    return Instancia(*e, fecha);
}

// Steps through the occurrences of the visible events, of whichever event, within 400 days on
// either side of the given one.
std::optional<Instancia> vecino(const Store& store, const Instancia& instancia, qint64 paso) {
    const QTimeZone& zona = store.zona();
    const QDate dia = diaLocal(instancia.fecha, zona);
    const QDateTime desde = mismaHoraEnDia(dia.addDays(-400), instancia.fecha, zona);
    const QDateTime hasta = mismaHoraEnDia(dia.addDays(400), instancia.fecha, zona);
    QList<Instancia> lista;
    for (const Evento& e : visibles(store))
        lista.append(e.instancias(desde, hasta, zona));
    // Occurrences at the same moment are ordered by title, and equal titles keep their list order,
    // so stepping forward and then back returns to the same place.
    std::stable_sort(lista.begin(), lista.end(), [](const Instancia& a, const Instancia& b) {
        if (a.fecha != b.fecha) return a.fecha < b.fecha;
        return compararPlano(a.evento.titulo, b.evento.titulo) < 0;
    });

    const auto mismo = std::find_if(lista.begin(), lista.end(), [&](const Instancia& i) {
        return i.evento.id == instancia.evento.id && i.fecha == instancia.fecha;
    });
    if (mismo != lista.end()) {
        // The step is an offset in the sorted list: from position 4, a paso of -1 gives 3. From
        // position 0 it gives -1, which is outside the list, so nothing is returned.
        const qint64 destino = (mismo - lista.begin()) + paso;
        if (destino < 0 || destino >= lista.size()) return std::nullopt;
        return lista.at(destino);
    }
    // The given occurrence is not in the list, for instance because its event was moved or
    // deleted. Only the direction of paso counts now: the nearest occurrence strictly later, or
    // else the nearest strictly earlier.
    if (paso > 0) {
        for (const Instancia& i : lista)
            if (i.fecha > instancia.fecha) return i;
        return std::nullopt;
    }
    // Walks from the latest backwards, so the first hit is the closest earlier one.
    for (auto it = lista.rbegin(); it != lista.rend(); ++it)
        if (it->fecha < instancia.fecha) return *it;
    return std::nullopt;
}

// Swaps the occurrence on top of the current stack instead of adding another, so going back still
// leads to the screen below it. With any other screen on top, or an empty stack, it navigates
// there through ir.
void cambiarEvento(Store& store, const Instancia& instancia) {
    const Seccion seccion = store.seccion().value_or(Seccion::eventos);
    Rutas rutas = store.rutas();
    const auto it = rutas.find(seccion);
    if (it != rutas.end() && !it->second.isEmpty() &&
        it->second.last().caso == Destino::Caso::instancia) {
        it->second.last() = Destino::aInstancia(instancia);
        store.setRutas(std::move(rutas));
        return;
    }
    ir(store, Destino::aInstancia(instancia), seccion);
}

// Collects member ids in a set, so someone with several assignments, even on different dates of a
// series, counts once. With two notified assignments for one member and a declined one for
// another, the result is 1.
qint64 avisados(const Store& store, const Evento& evento) {
    QSet<QString> personas;
    for (const Asignacion& a : store.datos().asignaciones)
        if (a.eventoID == evento.id && a.firmaNotificada &&
            a.estado != Asignacion::Estado::declinado)
            personas.insert(a.miembroID);
    return personas.size();
}
