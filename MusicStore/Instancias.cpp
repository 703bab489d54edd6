// The dated lists of the loaded church and the member's answers to assignments.

#include "MusicStore/Instancias.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/ClaveFecha.h"
#include "MusicData/Servidor.h"

#include <algorithm>

QList<Evento> visibles(const Store& store) {
    if (puedeOrganizar(store)) return store.datos().eventos;
    QList<Evento> resultado;
    for (const Evento& e : store.datos().eventos)
        if (e.estado != Evento::Estado::borrador) resultado.append(e);
    return resultado;
}

namespace {

QList<Instancia> expandir(const QList<Evento>& eventos, const QDateTime& desde,
                          const QDateTime& hasta, const QTimeZone& zona) {
    QList<Instancia> resultado;
    for (const Evento& e : eventos)
        resultado.append(e.instancias(desde, hasta, zona));
    std::stable_sort(resultado.begin(), resultado.end(),
                     [](const Instancia& a, const Instancia& b) { return a.fecha < b.fecha; });
    return resultado;
}

} // namespace

QDateTime inicioDeHoy(const Store& store) {
    return instanteLocal(diaLocal(store.ahora(), store.zona()), QTime(0, 0), store.zona());
}

QList<Instancia> instancias(const Store& store, const QDateTime& desde, qint64 dias) {
    const QTimeZone& zona = store.zona();
    // Calendar days: the clock time of `desde` stays across a change of summer time.
    const QDateTime hasta = mismaHoraEnDia(diaLocal(desde, zona).addDays(dias), desde, zona);
    return expandir(visibles(store), desde, hasta, zona);
}

QList<Instancia> instancias(const Store& store, const QDateTime& enMes) {
    const QTimeZone& zona = store.zona();
    const QDate dia = diaLocal(enMes, zona);
    const QDate primero(dia.year(), dia.month(), 1);
    const QDateTime inicio = instanteLocal(primero, QTime(0, 0), zona);
    return expandir(visibles(store), mismaHoraEnDia(primero.addDays(-7), inicio, zona),
                    mismaHoraEnDia(primero.addDays(42), inicio, zona), zona);
}

bool bloqueada(const Store& store, const QString& miembro, const QDateTime& fecha) {
    const std::optional<Miembro> m = ::miembro(store, miembro);
    if (!m) return false;
    const QTimeZone& zona = store.zona();
    const QDate dia = diaLocal(fecha, zona);
    return std::any_of(m->fechasBloqueadas.begin(), m->fechasBloqueadas.end(),
                       [&](const QDateTime& b) { return diaLocal(b, zona) == dia; });
}

QList<Asignacion> asignaciones(const Store& store, const Instancia& instancia) {
    const bool organiza = puedeOrganizar(store);
    const DatosIglesia& datos = store.datos();
    QList<Asignacion> resultado;
    for (const Asignacion& a : datos.asignaciones) {
        if (!esDeInstancia(a, instancia)) continue;
        if (a.enviada() || organiza || esLider(store, datos.yo, a.equipoID.value_or(QString())))
            resultado.append(a);
    }
    return resultado;
}

QList<Asignacion> misAsignaciones(const Store& store, const Instancia& instancia) {
    QList<Asignacion> resultado;
    for (const Asignacion& a : asignaciones(store, instancia))
        if (a.miembroID == store.datos().yo && a.enviada()) resultado.append(a);
    return resultado;
}

QList<Instancia> misProximas(const Store& store) {
    QList<Instancia> resultado;
    for (const Instancia& i : instancias(store, inicioDeHoy(store), 60))
        if (!misAsignaciones(store, i).isEmpty()) resultado.append(i);
    return resultado;
}

QList<Instancia> porConfirmar(const Store& store) {
    QList<Instancia> resultado;
    for (const Instancia& i : misProximas(store)) {
        const QList<Asignacion> mias = misAsignaciones(store, i);
        if (std::any_of(mias.begin(), mias.end(), [](const Asignacion& a) {
                return a.estado == Asignacion::Estado::pendiente;
            }))
            resultado.append(i);
    }
    return resultado;
}

void responder(Store& store, const Instancia& instancia, Asignacion::Estado estado) {
    QStringList ids;
    store.cambiarDatos([&](DatosIglesia& datos) {
        for (Asignacion& a : datos.asignaciones) {
            if (!esDeInstancia(a, instancia) || a.miembroID != datos.yo) continue;
            a.estado = estado;
            ids.append(a.id);
        }
        return !ids.isEmpty();
    });
    store.enviar([evento = instancia.evento.id, clave = instancia.fechaInstancia(), estado, ids](
                     Servidor& servidor) { return servidor.responder(evento, clave, estado, ids); },
                 Store::Envio::suelto);
}
