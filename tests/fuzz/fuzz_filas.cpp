// The strict row decoders of every table, the assembly of a church from them and the date
// readers, in several zones. The first byte chooses the zone; the rest is a response body
// (a JSON array of rows) and, read as text, a date.
#include "Fuzz.h"

#include "MusicData/AsistenteCanciones.h"
#include "MusicData/CorreoEnviado.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/LecturaFila.h"
#include "MusicData/Paquete.h"
#include "MusicData/RespuestaAvisos.h"

#include <array>

using fuzz::exigir;

namespace {

// Zones with daylight saving, a repeated midnight (Havana, Azores), half-hour and
// quarter-hour offsets and both ends of the offset range.
const std::array<QTimeZone, 9>& zonas() {
    static const std::array<QTimeZone, 9> todas{QTimeZone::utc(),
                                                QTimeZone("America/Monterrey"),
                                                QTimeZone("America/New_York"),
                                                QTimeZone("America/Havana"),
                                                QTimeZone("Atlantic/Azores"),
                                                QTimeZone("Australia/Lord_Howe"),
                                                QTimeZone("Asia/Kathmandu"),
                                                QTimeZone("Pacific/Kiritimati"),
                                                QTimeZone("Pacific/Pago_Pago")};
    for (const QTimeZone& zona : todas)
        exigir(zona.isValid(), "zone data installed (tzdata)");
    return todas;
}

// Decodes the body as rows of T; nothing when the rows do not decode.
template <class T> std::optional<QList<T>> leer(const QByteArray& cuerpo) {
    try {
        return LecturaFila::lista<T>(cuerpo);
    } catch (const ErrorLectura&) {
        return std::nullopt;
    }
}

template <class T> QList<T> leerOVacio(const QByteArray& cuerpo) {
    return leer<T>(cuerpo).value_or(QList<T>());
}

void comprobarFecha(const QString& texto, const QTimeZone& zona) {
    const std::optional<QDateTime> fecha = Fechas::leer(texto, zona);
    bool decodificada = false;
    try {
        const QDateTime d = Fechas::decodificador(QJsonValue(texto));
        decodificada = true;
        exigir(d.isValid() && d.timeSpec() == Qt::UTC, "decodificador: a valid UTC instant");
    } catch (const ErrorLectura&) {
    }
    if (!fecha) return;
    exigir(fecha->isValid() && fecha->timeSpec() == Qt::UTC, "leer: a valid UTC instant");
    exigir(decodificada || texto.size() == 10, "decodificador reads what leer reads");
    // Four-digit years only, in every zone (0001-01-01 UTC is still year 0 in America).
    if (fecha->date().year() < 2 || fecha->date().year() > 9998) return;
    exigir(Fechas::leer(Fechas::momento(*fecha), zona) == fecha, "momento reads back");
    // The day key of an instant, read back, starts that day: not after the instant.
    const QString dia = Fechas::dia(*fecha, zona);
    const std::optional<QDateTime> inicio = Fechas::leer(dia, zona);
    exigir(inicio.has_value(), "a day key reads back");
    exigir(*inicio <= *fecha, "a day starts before its instants");
    exigir(Fechas::dia(*inicio, zona) == dia, "a day's start falls on that day");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo < 1) return 0;
    const QTimeZone& zona = zonas()[datos[0] % zonas().size()];
    const QByteArray cuerpo(reinterpret_cast<const char*>(datos + 1), qsizetype(largo - 1));

    comprobarFecha(QString::fromUtf8(cuerpo), zona);

    Paquete paquete;
    const std::optional<QList<FilaIglesia>> iglesias = leer<FilaIglesia>(cuerpo);
    if (iglesias && !iglesias->isEmpty()) paquete.iglesia = iglesias->first();
    paquete.miembros = leerOVacio<FilaMiembro>(cuerpo);
    paquete.equipos = leerOVacio<FilaEquipo>(cuerpo);
    paquete.integrantes = leerOVacio<FilaIntegrante>(cuerpo);
    paquete.roles = leerOVacio<FilaRol>(cuerpo);
    paquete.miembroRoles = leerOVacio<FilaMiembroRol>(cuerpo);
    paquete.generos = leerOVacio<FilaGenero>(cuerpo);
    paquete.canciones = leerOVacio<FilaCancion>(cuerpo);
    paquete.eventos = leerOVacio<FilaEvento>(cuerpo);
    paquete.itinerario = leerOVacio<FilaItinerario>(cuerpo);
    paquete.asignaciones = leerOVacio<FilaAsignacion>(cuerpo);
    paquete.anuncios = leerOVacio<FilaAnuncio>(cuerpo);
    for (const FilaAvisos& f : leerOVacio<FilaAvisos>(cuerpo))
        f.modelo();
    leer<CorreoEnviado>(cuerpo);
    leer<RespuestaAvisos>(cuerpo);
    leer<AjustesClaude>(cuerpo);
    leer<PropuestaCancion>(cuerpo);
    for (const FilaMiembro& f : paquete.miembros)
        f.modelo();
    for (const FilaRol& f : paquete.roles)
        f.modelo();
    for (const FilaEvento& f : paquete.eventos)
        f.modelo();
    // A song row written out reads back.
    for (const FilaCancion& f : paquete.canciones)
        exigir(FilaCancion::desdeJson(f.aJson()).aJson() == f.aJson(), "a song row reads back");

    // Assembling a church never fails, whoever reads it.
    const QString perfil =
        paquete.miembros.isEmpty() ? QString() : paquete.miembros.first().perfil_id.value_or("");
    paquete.datos(perfil, zona);
    return 0;
}
