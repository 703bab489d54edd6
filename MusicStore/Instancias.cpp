// The dated lists of the loaded church and the member's answers to assignments.

#include "MusicStore/Store.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/ClaveFecha.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include <algorithm>

QList<Evento> Store::visibles() const {
    if (puedeOrganizar()) return datos_.eventos;
    QList<Evento> resultado;
    for (const Evento& e : datos_.eventos)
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

QList<Instancia> Store::instancias(const QDateTime& desde, qint64 dias) const {
    // Calendar days: the clock time of `desde` stays across a change of summer time.
    const QDateTime hasta = mismaHoraEnDia(diaLocal(desde, zona_).addDays(dias), desde, zona_);
    return expandir(visibles(), desde, hasta, zona_);
}

QList<Instancia> Store::instancias(const QDateTime& enMes) const {
    const QDate dia = diaLocal(enMes, zona_);
    const QDate primero(dia.year(), dia.month(), 1);
    const QDateTime inicio = instanteLocal(primero, QTime(0, 0), zona_);
    return expandir(visibles(), mismaHoraEnDia(primero.addDays(-7), inicio, zona_),
                    mismaHoraEnDia(primero.addDays(42), inicio, zona_), zona_);
}

bool Store::bloqueada(const QString& miembro, const QDateTime& fecha) const {
    const std::optional<Miembro> m = this->miembro(miembro);
    if (!m) return false;
    const QDate dia = diaLocal(fecha, zona_);
    return std::any_of(m->fechasBloqueadas.begin(), m->fechasBloqueadas.end(),
                       [&](const QDateTime& b) { return diaLocal(b, zona_) == dia; });
}

QList<Asignacion> Store::asignaciones(const Instancia& instancia) const {
    const bool organiza = puedeOrganizar();
    QList<Asignacion> resultado;
    for (const Asignacion& a : datos_.asignaciones) {
        if (!esDeInstancia(a, instancia)) continue;
        if (a.enviada() || organiza || esLider(datos_.yo, a.equipoID.value_or(QString())))
            resultado.append(a);
    }
    return resultado;
}

QList<Asignacion> Store::misAsignaciones(const Instancia& instancia) const {
    QList<Asignacion> resultado;
    for (const Asignacion& a : asignaciones(instancia))
        if (a.miembroID == datos_.yo && a.enviada()) resultado.append(a);
    return resultado;
}

QList<Instancia> Store::misProximas() const {
    const QDateTime hoy = instanteLocal(diaLocal(ahora(), zona_), QTime(0, 0), zona_);
    QList<Instancia> resultado;
    for (const Instancia& i : instancias(hoy, 60))
        if (!misAsignaciones(i).isEmpty()) resultado.append(i);
    return resultado;
}

QList<Instancia> Store::porConfirmar() const {
    QList<Instancia> resultado;
    for (const Instancia& i : misProximas()) {
        const QList<Asignacion> mias = misAsignaciones(i);
        if (std::any_of(mias.begin(), mias.end(), [](const Asignacion& a) {
                return a.estado == Asignacion::Estado::pendiente;
            }))
            resultado.append(i);
    }
    return resultado;
}

void Store::responder(const Instancia& instancia, Asignacion::Estado estado) {
    comprobarHilo();
    QStringList ids;
    for (Asignacion& a : datos_.asignaciones) {
        if (!esDeInstancia(a, instancia) || a.miembroID != datos_.yo) continue;
        a.estado = estado;
        ids.append(a.id);
    }
    if (!ids.isEmpty()) emit datosCambiados();
    if (!servidor_) return;
    contestar(servidor_, instancia.evento.id, instancia.fechaInstancia(), estado, ids);
}

QCoro::Task<> Store::contestar(std::shared_ptr<Servidor> servidor, QString evento,
                               std::optional<QDateTime> clave, Asignacion::Estado estado,
                               QStringList ids) {
    QPointer<Store> vivo(this);
    std::exception_ptr fallo;
    try {
        // Starts after the caller's action has ended.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await servidor->responder(evento, clave, estado, ids);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (!fallo || !vivo) co_return;
    // The backend client's own text, then the backend's state.
    setError(descripcion(fallo));
    co_await refrescar();
}
