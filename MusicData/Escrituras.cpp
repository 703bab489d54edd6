#include "MusicData/Escrituras.h"

#include "MusicCore/RolApp.h"
#include "MusicData/Fechas.h"

#include <QJsonArray>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {

// The two rules for an absent value, one per record.
template <class T> QJsonValue oNulo(const std::optional<T>& valor) {
    return valor ? QJsonValue(*valor) : QJsonValue(QJsonValue::Null);
}

template <class T>
void siHay(QJsonObject& objeto, QLatin1String clave, const std::optional<T>& valor) {
    if (valor) objeto.insert(clave, *valor);
}

std::optional<QString> momento(const std::optional<QDateTime>& instante) {
    if (!instante) return std::nullopt;
    return Fechas::momento(*instante);
}

std::optional<QString> dia(const std::optional<QDateTime>& instante) {
    if (!instante) return std::nullopt;
    return Fechas::dia(*instante);
}

QJsonArray lista(const QStringList& textos) {
    return QJsonArray::fromStringList(textos);
}

} // namespace

EscrituraEvento::EscrituraEvento(const Evento& e)
    : id(e.id)
    , iglesia_id(e.iglesiaID)
    , titulo(e.titulo)
    , descripcion(e.descripcion)
    , tipo(crudo(e.tipo))
    , inicio(Fechas::momento(e.inicio))
    , fin(momento(e.fin))
    , lugar(e.lugar)
    , estado(crudo(e.estado))
    , repeticion(crudo(e.repeticion))
    , repetir_hasta(e.repeticion == Repeticion::ninguna ? std::nullopt : dia(e.repetirHasta))
    , equipo_ids(e.equipoIDs) {}

QJsonObject EscrituraEvento::aJson() const {
    return {{"id"_L1, id},
            {"iglesia_id"_L1, iglesia_id},
            {"titulo"_L1, titulo},
            {"descripcion"_L1, descripcion},
            {"tipo"_L1, tipo},
            {"inicio"_L1, inicio},
            {"fin"_L1, oNulo(fin)},
            {"lugar"_L1, lugar},
            {"estado"_L1, estado},
            {"repeticion"_L1, repeticion},
            {"repetir_hasta"_L1, oNulo(repetir_hasta)},
            {"equipo_ids"_L1, lista(equipo_ids)}};
}

EscrituraItinerario::EscrituraItinerario(const ElementoItinerario& e, const QString& iglesia)
    : id(e.id)
    , iglesia_id(iglesia)
    , evento_id(e.eventoID)
    , fecha_instancia(dia(e.fechaInstancia))
    , padre_id(e.padreID)
    , orden(e.orden)
    , tipo(crudo(e.tipo))
    , titulo(e.titulo)
    , cancion_id(e.cancionID)
    , tono(e.tono)
    , duracion_min(e.duracionMin)
    , notas(e.notas)
    , cantantes(e.cantantes)
    , responsable_id(e.responsableID)
    , archivo_ruta(e.archivoRuta)
    , archivo_nombre(e.archivoRuta ? e.archivoNombre : std::nullopt) {}

QJsonObject EscrituraItinerario::aJson() const {
    return {{"id"_L1, id},
            {"iglesia_id"_L1, iglesia_id},
            {"evento_id"_L1, evento_id},
            {"fecha_instancia"_L1, oNulo(fecha_instancia)},
            {"padre_id"_L1, oNulo(padre_id)},
            {"orden"_L1, orden},
            {"tipo"_L1, tipo},
            {"titulo"_L1, titulo},
            {"cancion_id"_L1, oNulo(cancion_id)},
            {"tono"_L1, tono},
            {"duracion_min"_L1, oNulo(duracion_min)},
            {"notas"_L1, notas},
            {"cantantes"_L1, lista(cantantes)},
            {"responsable_id"_L1, oNulo(responsable_id)},
            {"archivo_ruta"_L1, oNulo(archivo_ruta)},
            {"archivo_nombre"_L1, oNulo(archivo_nombre)}};
}

EscrituraAsignacion::EscrituraAsignacion(const Asignacion& a, const QString& iglesia)
    : id(a.id)
    , iglesia_id(iglesia)
    , evento_id(a.eventoID)
    , fecha_instancia(dia(a.fechaInstancia))
    , miembro_id(a.miembroID)
    , equipo_id(a.equipoID)
    , rol_id(a.rolID)
    , estado(crudo(a.estado))
    , notas(a.notas) {}

QJsonObject EscrituraAsignacion::aJson() const {
    QJsonObject o{{"id"_L1, id},
                  {"iglesia_id"_L1, iglesia_id},
                  {"evento_id"_L1, evento_id},
                  {"miembro_id"_L1, miembro_id},
                  {"estado"_L1, estado},
                  {"notas"_L1, notas}};
    siHay(o, "fecha_instancia"_L1, fecha_instancia);
    siHay(o, "equipo_id"_L1, equipo_id);
    siHay(o, "rol_id"_L1, rol_id);
    return o;
}

EscrituraEquipo::EscrituraEquipo(const Equipo& e)
    : id(e.id)
    , iglesia_id(e.iglesiaID)
    , nombre(e.nombre)
    , descripcion(e.descripcion)
    , color(e.color)
    , icono(e.icono)
    , activo(e.activo)
    , orden(e.orden) {}

QJsonObject EscrituraEquipo::aJson() const {
    return {{"id"_L1, id},         {"iglesia_id"_L1, iglesia_id},
            {"nombre"_L1, nombre}, {"descripcion"_L1, descripcion},
            {"color"_L1, color},   {"icono"_L1, icono},
            {"activo"_L1, activo}, {"orden"_L1, orden}};
}

EscrituraRol::EscrituraRol(const RolEquipo& r, const QString& iglesia)
    : id(r.id)
    , iglesia_id(iglesia)
    , equipo_id(r.equipoID)
    , nombre(r.nombre)
    , color(r.color)
    , maximo(r.maximo)
    , combinables(r.combinables) {}

QJsonObject EscrituraRol::aJson() const {
    return {{"id"_L1, id},
            {"iglesia_id"_L1, iglesia_id},
            {"equipo_id"_L1, equipo_id},
            {"nombre"_L1, nombre},
            {"color"_L1, color},
            {"maximo"_L1, oNulo(maximo)},
            {"combinables"_L1, lista(combinables)}};
}

EscrituraMiembro::EscrituraMiembro(const Miembro& m)
    : id(m.id)
    , iglesia_id(m.iglesiaID)
    , nombre(m.nombre)
    , correo(m.correo)
    , telefono(m.telefono)
    , rol(crudo(m.rol)) {}

QJsonObject EscrituraMiembro::aJson() const {
    return {{"id"_L1, id},         {"iglesia_id"_L1, iglesia_id}, {"nombre"_L1, nombre},
            {"correo"_L1, correo}, {"telefono"_L1, telefono},     {"rol"_L1, rol}};
}

EscrituraAnuncio::EscrituraAnuncio(const Anuncio& a, const QString& iglesia)
    : id(a.id)
    , iglesia_id(iglesia)
    , titulo(a.titulo)
    , contenido(a.contenido)
    , autor_id(a.autorID)
    , audiencia(crudo(a.audiencia))
    , equipo_id(a.equipoID)
    , evento_id(a.eventoID)
    , fijado(a.fijado)
    , avisar(a.avisar) {}

QJsonObject EscrituraAnuncio::aJson() const {
    return {{"id"_L1, id},
            {"iglesia_id"_L1, iglesia_id},
            {"titulo"_L1, titulo},
            {"contenido"_L1, contenido},
            {"autor_id"_L1, oNulo(autor_id)},
            {"audiencia"_L1, audiencia},
            {"equipo_id"_L1, oNulo(equipo_id)},
            {"evento_id"_L1, oNulo(evento_id)},
            {"fijado"_L1, fijado},
            {"avisar"_L1, avisar}};
}

EscrituraIntegrante::EscrituraIntegrante(const Integrante& i, const QString& iglesia)
    : equipo_id(i.equipoID)
    , miembro_id(i.miembroID)
    , iglesia_id(iglesia)
    , es_lider(i.esLider) {}

QJsonObject EscrituraIntegrante::aJson() const {
    return {{"equipo_id"_L1, equipo_id},
            {"miembro_id"_L1, miembro_id},
            {"iglesia_id"_L1, iglesia_id},
            {"es_lider"_L1, es_lider}};
}

ParametrosSeparar::ParametrosSeparar(const QString& serie, const QString& dia, const Evento& nuevo)
    : serie(serie)
    , dia(dia)
    , nuevo(nuevo.id)
    , inicio_nuevo(Fechas::momento(nuevo.inicio))
    , fin_nuevo(momento(nuevo.fin)) {}

QJsonObject ParametrosSeparar::aJson() const {
    QJsonObject o{{"serie"_L1, serie},
                  {"dia"_L1, dia},
                  {"nuevo"_L1, nuevo},
                  {"inicio_nuevo"_L1, inicio_nuevo}};
    siHay(o, "fin_nuevo"_L1, fin_nuevo);
    return o;
}

QJsonObject escrituraCancion(const Cancion& cancion) {
    QJsonObject o = FilaCancion(cancion).aJson();
    if (!o.contains("bpm"_L1)) o.insert("bpm"_L1, QJsonValue::Null);
    return o;
}

QJsonObject escrituraAvisos(const Avisos& a) {
    return {{"correo"_L1, a.correo},
            {"asignaciones"_L1, a.asignaciones},
            {"cambios"_L1, a.cambios},
            {"recordatorios"_L1, a.recordatorios},
            {"anuncios"_L1, a.anuncios},
            {"horas_antes"_L1, a.horasAntes},
            {"push"_L1, a.push},
            {"push_asignaciones"_L1, a.pushAsignaciones},
            {"push_recordatorios"_L1, a.pushRecordatorios},
            {"push_anuncios"_L1, a.pushAnuncios}};
}
