// Editing events, splitting one date off a series, and moving an event's detail between dates.

#include "MusicStore/Store.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/ClaveFecha.h"
#include "MusicCore/Texto.h"

#include <QJsonObject>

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
    for (int dias = 0; dias < 14 && hoy.isValid(); ++dias) {
        const QDate dia = hoy.addDays(dias);
        if (dia.dayOfWeek() != Qt::Sunday) continue;
        const QDateTime candidato = instanteLocal(dia, QTime(11, 0), zona);
        if (candidato.isValid() && candidato > momento) return candidato;
    }
    return QDateTime();
}

} // namespace

Evento Store::eventoNuevo() const {
    const QDateTime momento = ahora();
    // A zone the system cannot read has no local times at all: the same Sunday rule in UTC.
    QDateTime inicio = siguienteDomingo(momento, zona_);
    if (!inicio.isValid()) inicio = siguienteDomingo(momento, QTimeZone::utc());
    Evento e;
    e.id = nuevoID();
    e.iglesiaID = datos_.iglesia.id;
    e.tipo = Evento::Tipo::servicio;
    e.inicio = inicio;
    e.fin = inicio.addSecs(7200);
    e.lugar = datos_.eventos.isEmpty() ? QString() : datos_.eventos.last().lugar;
    e.estado = Evento::Estado::borrador;
    e.repeticion = Repeticion::ninguna;
    for (const Equipo& equipo : datos_.equipos)
        e.equipoIDs.append(equipo.id);
    return e;
}

void Store::guardar(const Evento& evento, std::optional<QString> aviso) {
    comprobarHilo();
    const auto it = std::find_if(datos_.eventos.begin(), datos_.eventos.end(),
                                 [&](const Evento& e) { return e.id == evento.id; });
    if (it != datos_.eventos.end())
        *it = evento;
    else
        datos_.eventos.append(evento);
    emit datosCambiados();
    // The notice only once the event is saved.
    enviar([evento, aviso](Servidor& s) -> QCoro::Task<> {
        co_await s.guardar(evento);
        if (aviso) co_await avisarCambio(s, evento.id, *aviso);
    });
}

void Store::separar(const Instancia& instancia, const Evento& editado,
                    std::optional<QString> aviso) {
    comprobarHilo();
    const QString serie = instancia.evento.id;
    const QString dia = Evento::dia(instancia.fecha, zona_);
    const std::optional<QDateTime> clave = instancia.fechaInstancia();

    Evento nuevo = editado;
    nuevo.id = nuevoID();
    nuevo.repeticion = Repeticion::ninguna;
    nuevo.repetirHasta.reset();
    nuevo.padreID = serie;
    nuevo.fechasOmitidas.clear();

    const auto it = std::find_if(datos_.eventos.begin(), datos_.eventos.end(),
                                 [&](const Evento& e) { return e.id == serie; });
    if (it != datos_.eventos.end()) it->fechasOmitidas.insert(dia);
    datos_.eventos.append(nuevo);
    for (Asignacion& a : datos_.asignaciones) {
        if (a.eventoID != serie || !mismaClaveFecha(a.fechaInstancia, clave)) continue;
        a.eventoID = nuevo.id;
        a.fechaInstancia.reset();
    }
    for (ElementoItinerario& e : datos_.itinerario) {
        if (e.eventoID != serie || !mismaClaveFecha(e.fechaInstancia, clave)) continue;
        e.eventoID = nuevo.id;
        e.fechaInstancia.reset();
    }

    bool rutasMovidas = false;
    const Destino aNuevo = Destino::aInstancia(Instancia(nuevo, nuevo.inicio));
    for (auto& [seccion, destinos] : rutas_) {
        for (Destino& d : destinos) {
            if (d.caso != Destino::Caso::instancia || d.instancia.evento.id != serie ||
                Evento::dia(d.instancia.fecha, zona_) != dia)
                continue;
            d = aNuevo;
            rutasMovidas = true;
        }
    }
    emit datosCambiados();
    if (rutasMovidas) emit rutasCambiadas();
    // Each call only after the previous one succeeded.
    enviar([serie, dia, nuevo, aviso](Servidor& s) -> QCoro::Task<> {
        co_await s.separar(serie, dia, nuevo);
        co_await s.guardar(nuevo);
        if (aviso) co_await avisarCambio(s, nuevo.id, *aviso);
    });
}

void Store::borrar(const Evento& evento) {
    comprobarHilo();
    const QString id = evento.id;
    datos_.eventos.removeIf([&](const Evento& e) { return e.id == id; });
    datos_.itinerario.removeIf([&](const ElementoItinerario& e) { return e.eventoID == id; });
    datos_.asignaciones.removeIf([&](const Asignacion& a) { return a.eventoID == id; });
    const bool rutasQuitadas = quitarRutas([&](const Destino& d) {
        return d.caso == Destino::Caso::instancia && d.instancia.evento.id == id;
    });
    emit datosCambiados();
    if (rutasQuitadas) emit rutasCambiadas();
    enviar([id](Servidor& s) -> QCoro::Task<> { co_await s.borrarEvento(id); });
}

bool Store::quitarRutas(const std::function<bool(const Destino&)>& quitar) {
    bool alguna = false;
    for (auto it = rutas_.begin(); it != rutas_.end();) {
        alguna = it->second.removeIf(quitar) > 0 || alguna;
        it = it->second.isEmpty() ? rutas_.erase(it) : std::next(it);
    }
    return alguna;
}

std::optional<Instancia> Store::actual(const Instancia& instancia) const {
    const std::optional<Evento> e = evento(instancia.evento.id);
    if (!e) return std::nullopt;
    const QDateTime fecha = e->repeticion != Repeticion::ninguna ? instancia.fecha : e->inicio;
    return Instancia(*e, fecha);
}

std::optional<Instancia> Store::vecino(const Instancia& instancia, qint64 paso) const {
    const QDate dia = diaLocal(instancia.fecha, zona_);
    const QDateTime desde = mismaHoraEnDia(dia.addDays(-400), instancia.fecha, zona_);
    const QDateTime hasta = mismaHoraEnDia(dia.addDays(400), instancia.fecha, zona_);
    QList<Instancia> lista;
    for (const Evento& e : visibles())
        lista.append(e.instancias(desde, hasta, zona_));
    std::stable_sort(lista.begin(), lista.end(), [](const Instancia& a, const Instancia& b) {
        if (a.fecha != b.fecha) return a.fecha < b.fecha;
        return compararPlano(a.evento.titulo, b.evento.titulo) < 0;
    });

    const auto mismo = std::find_if(lista.begin(), lista.end(), [&](const Instancia& i) {
        return i.evento.id == instancia.evento.id && i.fecha == instancia.fecha;
    });
    if (mismo != lista.end()) {
        const qint64 destino = (mismo - lista.begin()) + paso;
        if (destino < 0 || destino >= lista.size()) return std::nullopt;
        return lista.at(destino);
    }
    if (paso > 0) {
        for (const Instancia& i : lista)
            if (i.fecha > instancia.fecha) return i;
        return std::nullopt;
    }
    for (auto it = lista.rbegin(); it != lista.rend(); ++it)
        if (it->fecha < instancia.fecha) return *it;
    return std::nullopt;
}

void Store::cambiarEvento(const Instancia& instancia) {
    comprobarHilo();
    const Seccion seccion = seccion_.value_or(Seccion::eventos);
    const auto it = rutas_.find(seccion);
    if (it != rutas_.end() && !it->second.isEmpty() &&
        it->second.last().caso == Destino::Caso::instancia) {
        const Destino nuevo = Destino::aInstancia(instancia);
        if (it->second.last() == nuevo) return;
        it->second.last() = nuevo;
        emit rutasCambiadas();
        return;
    }
    ir(Destino::aInstancia(instancia), seccion);
}
