// The gateway's writes to the tables of a church.
#include "MusicData/ErrorMusic.h"
#include "MusicData/Escrituras.h"
#include "MusicData/Fechas.h"
#include "MusicData/Servidor.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> enviar(supabase::Query consulta) {
    co_await consulta.execute();
}

QCoro::Task<> sinRespuesta(QCoro::Task<supabase::HttpResponse> llamada) {
    co_await llamada;
}

// An update or delete that row-level security refuses matches no row and still answers
// success. For an update of one row by id, no row back means the change did not happen: it is
// reported as the refusal it almost always is, so the caller does not take it for done.
QCoro::Task<> cambiarUna(supabase::Query consulta) {
    const supabase::HttpResponse respuesta =
        co_await consulta.returning(supabase::Query::Returning::representation).execute();
    const QJsonDocument filas = QJsonDocument::fromJson(respuesta.body);
    if (!filas.isArray())
        throw ErrorLectura(QStringLiteral("La respuesta del servidor no es una lista de filas."));
    if (filas.array().isEmpty())
        throw supabase::PostgrestError(
            QStringLiteral("42501"),
            QStringLiteral("No row was changed: it does not exist or row-level security hides it "
                           "from this user."),
            {}, {}, respuesta.status);
}

QCoro::Task<> cambiarMiembro(supabase::Client& cliente, QString miembro, QJsonObject columnas) {
    co_await cambiarUna(cliente.from(u"miembros"_s).update(columnas).eq(u"id"_s, miembro));
}

} // namespace

QString Servidor::nuevoID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Events, service order, assignments, songs and genres.

QCoro::Task<> Servidor::guardar(Evento evento) {
    co_await ejecutar(enviar(cliente_->from(u"eventos"_s).upsert(EscrituraEvento(evento).aJson())));
}

QCoro::Task<> Servidor::separar(QString serie, QString dia, Evento nuevo) {
    co_await ejecutar(sinRespuesta(cliente_->postgrest().rpc(
        u"separar_fecha"_s, ParametrosSeparar(serie, dia, nuevo).aJson())));
}

QCoro::Task<> Servidor::borrarEvento(QString evento) {
    co_await ejecutar(enviar(cliente_->from(u"eventos"_s).remove().eq(u"id"_s, evento)));
}

QCoro::Task<> Servidor::guardar(QList<ElementoItinerario> elementos, QString iglesia) {
    if (elementos.isEmpty()) co_return;
    QJsonArray filas;
    for (const ElementoItinerario& e : elementos)
        filas.append(EscrituraItinerario(e, iglesia).aJson());
    co_await ejecutar(enviar(cliente_->from(u"itinerario"_s).upsert(filas)));
}

QCoro::Task<> Servidor::borrarItinerario(QStringList elementos) {
    if (elementos.isEmpty()) co_return;
    co_await ejecutar(enviar(cliente_->from(u"itinerario"_s).remove().in(u"id"_s, elementos)));
}

QCoro::Task<> Servidor::crear(Asignacion asignacion, QString iglesia) {
    co_await ejecutar(enviar(cliente_->from(u"asignaciones"_s)
                                 .insert(EscrituraAsignacion(asignacion, iglesia).aJson())));
}

QCoro::Task<> Servidor::marcarEnviadas(QList<Asignacion> asignaciones) {
    // One notice time for the whole call.
    const QString avisadas = Fechas::momentoSinFraccion(QDateTime::currentDateTimeUtc());
    for (const Asignacion& a : asignaciones) {
        const QJsonObject columnas{{"firma_notificada"_L1, a.firma()},
                                   {"notificada_en"_L1, avisadas}};
        co_await ejecutar(
            cambiarUna(cliente_->from(u"asignaciones"_s).update(columnas).eq(u"id"_s, a.id)));
    }
}

QCoro::Task<> Servidor::borrarAsignacion(QString asignacion) {
    co_await ejecutar(enviar(cliente_->from(u"asignaciones"_s).remove().eq(u"id"_s, asignacion)));
}

QCoro::Task<> Servidor::responder(QString evento, std::optional<QDateTime> fechaInstancia,
                                  Asignacion::Estado estado, QStringList asignaciones) {
    // Which event and date the answers belong to is the backend's to know.
    Q_UNUSED(evento);
    Q_UNUSED(fechaInstancia);
    for (const QString& id : asignaciones) {
        const QJsonObject parametros{{"asignacion"_L1, id}, {"estado_nuevo"_L1, crudo(estado)}};
        co_await cliente_->postgrest().rpc(u"responder_asignacion"_s, parametros);
    }
}

QCoro::Task<> Servidor::guardar(Cancion cancion) {
    co_await cliente_->from(u"canciones"_s).upsert(escrituraCancion(cancion)).execute();
}

QCoro::Task<> Servidor::archivar(QString cancion) {
    // Braced lists inside a co_await expression trip g++ 12: built beforehand.
    const QJsonObject columnas{{"activa"_L1, false}};
    co_await ejecutar(
        cambiarUna(cliente_->from(u"canciones"_s).update(columnas).eq(u"id"_s, cancion)));
}

QCoro::Task<> Servidor::agregarGenero(QString nombre, QString iglesia) {
    const QJsonObject fila{{"iglesia_id"_L1, iglesia}, {"nombre"_L1, nombre}};
    co_await ejecutar(
        enviar(cliente_->from(u"generos"_s).upsert(fila, u"iglesia_id,nombre"_s, true)));
}

// Teams, roles, members, the church, announcements and member settings.

QCoro::Task<> Servidor::guardar(Equipo equipo) {
    co_await ejecutar(enviar(cliente_->from(u"equipos"_s).upsert(EscrituraEquipo(equipo).aJson())));
}

QCoro::Task<> Servidor::agregar(Integrante integrante, QString iglesia) {
    co_await ejecutar(enviar(cliente_->from(u"equipo_miembros"_s)
                                 .upsert(EscrituraIntegrante(integrante, iglesia).aJson())));
}

QCoro::Task<> Servidor::quitarDelEquipo(QString miembro, QString equipo) {
    const QJsonObject parametros{{"equipo"_L1, equipo}, {"miembro"_L1, miembro}};
    co_await ejecutar(sinRespuesta(cliente_->postgrest().rpc(u"quitar_del_equipo"_s, parametros)));
}

QCoro::Task<> Servidor::lider(Integrante integrante) {
    const QJsonObject columnas{{"es_lider"_L1, integrante.esLider}};
    co_await ejecutar(cambiarUna(cliente_->from(u"equipo_miembros"_s)
                                     .update(columnas)
                                     .eq(u"equipo_id"_s, integrante.equipoID)
                                     .eq(u"miembro_id"_s, integrante.miembroID)));
}

QCoro::Task<> Servidor::guardar(RolEquipo rol, QString iglesia) {
    co_await ejecutar(
        enviar(cliente_->from(u"roles"_s).upsert(EscrituraRol(rol, iglesia).aJson())));
}

QCoro::Task<> Servidor::borrarRol(QString rol) {
    co_await ejecutar(enviar(cliente_->from(u"roles"_s).remove().eq(u"id"_s, rol)));
}

QCoro::Task<> Servidor::dar(QString rol, QString miembro, QString iglesia) {
    const QJsonObject fila{
        {"miembro_id"_L1, miembro}, {"rol_id"_L1, rol}, {"iglesia_id"_L1, iglesia}};
    co_await ejecutar(enviar(cliente_->from(u"miembro_roles"_s).upsert(fila, {}, true)));
}

QCoro::Task<> Servidor::quitar(QString rol, QString miembro) {
    co_await ejecutar(enviar(cliente_->from(u"miembro_roles"_s)
                                 .remove()
                                 .eq(u"miembro_id"_s, miembro)
                                 .eq(u"rol_id"_s, rol)));
}

QCoro::Task<> Servidor::crear(Miembro miembro) {
    co_await ejecutar(
        enviar(cliente_->from(u"miembros"_s).insert(EscrituraMiembro(miembro).aJson())));
}

QCoro::Task<> Servidor::actualizarMiembro(QString miembro, QJsonObject columnas) {
    // Nothing to change is no change, not a refusal.
    if (columnas.isEmpty()) co_return;
    co_await ejecutar(cambiarMiembro(*cliente_, miembro, columnas));
}

QCoro::Task<> Servidor::borrarMiembro(QString miembro) {
    co_await ejecutar(enviar(cliente_->from(u"miembros"_s).remove().eq(u"id"_s, miembro)));
}

QCoro::Task<> Servidor::actualizarIglesia(QString iglesia, QJsonObject columnas) {
    if (columnas.isEmpty()) co_return;
    co_await ejecutar(
        cambiarUna(cliente_->from(u"iglesias"_s).update(columnas).eq(u"id"_s, iglesia)));
}

QCoro::Task<> Servidor::guardar(Anuncio anuncio, QString iglesia) {
    co_await ejecutar(
        enviar(cliente_->from(u"anuncios"_s).upsert(EscrituraAnuncio(anuncio, iglesia).aJson())));
}

QCoro::Task<> Servidor::borrarAnuncio(QString anuncio) {
    co_await ejecutar(enviar(cliente_->from(u"anuncios"_s).remove().eq(u"id"_s, anuncio)));
}

QCoro::Task<> Servidor::bloquear(QList<QDateTime> instantes, QString miembro) {
    QStringList dias;
    for (const QDateTime& instante : instantes)
        dias.append(Fechas::dia(instante));
    // Day keys sort as text in date order.
    std::sort(dias.begin(), dias.end());
    dias.erase(std::unique(dias.begin(), dias.end()), dias.end());
    // An empty list is sent too: it clears the column.
    const QJsonObject columnas{{"fechas_bloqueadas"_L1, QJsonArray::fromStringList(dias)}};
    co_await ejecutar(cambiarMiembro(*cliente_, miembro, columnas));
}

QCoro::Task<> Servidor::guardar(Avisos avisos, QString miembro) {
    const QJsonObject columnas{{"avisos"_L1, escrituraAvisos(avisos)}};
    co_await ejecutar(cambiarMiembro(*cliente_, miembro, columnas));
}
