#include "Recorrido.h"

#include "Esperar.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Store.h"

#include <QCoreApplication>
#include <QEvent>

void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QDateTime proximoDomingo(const QTimeZone& zona) {
    QDate dia = diaLocal(QDateTime::currentDateTimeUtc(), zona).addDays(1);
    while (dia.dayOfWeek() != Qt::Sunday)
        dia = dia.addDays(1);
    return QDateTime(dia, QTime(10, 0), zona).toUTC();
}

std::unique_ptr<Store> entrarEn(const BackendLocal& backend, const BackendLocal::Cuenta& cuenta,
                                const QString& iglesia, const QString& ajustes,
                                std::optional<QTimeZone> zona,
                                std::shared_ptr<Notificaciones> notificaciones) {
    auto gateway = std::make_unique<Servidor>(true, backend.url(), backend.clavePublica());
    backend.entrar(*gateway, cuenta);
    EntornoStore entorno;
    entorno.ajustes = std::make_shared<QSettings>(ajustes, QSettings::IniFormat);
    entorno.zona = std::move(zona);
    entorno.notificaciones = std::move(notificaciones);
    auto store = std::make_unique<Store>(std::move(gateway), entorno);
    store->ajustes().setValue(QStringLiteral("iglesia"), iglesia);
    esperar(store->entrar(cuenta.id));
    return store;
}

TurnoPreparado prepararTurno(const BackendLocal& backend, const BackendLocal::Cuenta& organizador,
                             const QString& iglesia, const QString& miembro,
                             const QTimeZone& zona) {
    Servidor deOrganizador(true, backend.url(), backend.clavePublica());
    backend.entrar(deOrganizador, organizador);
    const Equipo equipo(Servidor::nuevoID(), iglesia, QStringLiteral("Alabanza"),
                        QStringLiteral("#FF8800"), QStringLiteral("guitars"), QString());
    esperar(deOrganizador.guardar(equipo));
    const RolEquipo bajo(Servidor::nuevoID(), equipo.id, QStringLiteral("Bajo"), 1);
    esperar(deOrganizador.guardar(bajo, iglesia));
    esperar(deOrganizador.agregar(Integrante(equipo.id, miembro, false), iglesia));
    esperar(deOrganizador.dar(bajo.id, miembro, iglesia));
    const Evento servicio(Servidor::nuevoID(), iglesia, QStringLiteral("Servicio dominical"),
                          Evento::Tipo::servicio, proximoDomingo(zona), std::nullopt,
                          QStringLiteral("Templo"), Evento::Estado::publicado, Repeticion::ninguna,
                          {equipo.id});
    esperar(deOrganizador.guardar(servicio));
    const Asignacion turno(Servidor::nuevoID(), servicio.id, miembro, equipo.id, bajo.id,
                           Asignacion::Estado::pendiente);
    esperar(deOrganizador.crear(turno, iglesia));
    return {equipo, bajo, servicio, turno};
}
