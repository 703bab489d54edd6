// The people of the loaded church and its e-mail switch.

#include "MusicStore/Personas.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"

#include "MusicCore/Texto.h"
#include "MusicData/Servidor.h"

#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString kSinInvitacion = QStringLiteral(" quedó en Personas, pero no salió la invitación: ");

// Sends the invitation of a member just added; its outcome is only reported, so the member
// stays and no reload is marked.
QCoro::Task<> invitarNuevo(Servidor& s, QPointer<Store> store, QString iglesia, Miembro m) {
    std::optional<QString> nota;
    std::optional<QString> error;
    try {
        const RespuestaAvisos r =
            co_await s.avisos(cuerpoInvitacion(iglesia, m.correo, m.nombre, m.rol));
        if (r.enviado.value_or(false))
            nota = QStringLiteral("Invitación enviada a ") + m.correo + QLatin1Char('.');
        else
            error = m.nombre + kSinInvitacion + QStringLiteral("inténtalo desde su ficha.");
    } catch (...) {
        error = m.nombre + kSinInvitacion + descripcion(std::current_exception());
    }
    if (!store) co_return;
    if (nota) store->setNota(nota);
    if (error) store->setError(error);
}

} // namespace

Miembro personaNueva(const Store& store) {
    return Miembro(store.nuevoID(), store.datos().iglesia.id, QString(), QString(),
                   RolApp::colaborador);
}

void crear(Store& store, const Miembro& miembro, const QStringList& equipos,
           const QStringList& roles, bool invitar) {
    const QString iglesia = store.datos().iglesia.id;
    QList<Integrante> nuevos;
    for (const QString& equipo : equipos)
        nuevos.append(Integrante{equipo, miembro.id, false});
    store.cambiarDatos([&](DatosIglesia& datos) {
        datos.miembros.append(miembro);
        std::stable_sort(datos.miembros.begin(), datos.miembros.end(),
                         [](const Miembro& a, const Miembro& b) {
                             return compararLocal(a.nombre, b.nombre) < 0;
                         });
        datos.integrantes.append(nuevos);
        if (!roles.isEmpty())
            datos.miembroRoles.insert(miembro.id, QSet<QString>(roles.begin(), roles.end()));
        return true;
    });
    QPointer<Store> destino(&store);
    store.enviar([miembro, nuevos, roles, invitar, iglesia, destino](Servidor& s) -> QCoro::Task<> {
        co_await s.crear(miembro);
        for (const Integrante& integrante : nuevos)
            co_await s.agregar(integrante, iglesia);
        for (const QString& rol : roles)
            co_await s.dar(rol, miembro.id, iglesia);
        if (invitar) co_await invitarNuevo(s, destino, iglesia, miembro);
    });
}

void guardarPersona(Store& store, const Miembro& miembro) {
    const QList<Miembro>& miembros = store.datos().miembros;
    const auto previo = std::find_if(miembros.begin(), miembros.end(),
                                     [&](const Miembro& m) { return m.id == miembro.id; });
    if (previo == miembros.end()) return;
    QJsonObject contacto;
    if (miembro.nombre != previo->nombre) contacto.insert(QStringLiteral("nombre"), miembro.nombre);
    if (miembro.correo != previo->correo) contacto.insert(QStringLiteral("correo"), miembro.correo);
    if (miembro.telefono != previo->telefono)
        contacto.insert(QStringLiteral("telefono"), miembro.telefono);
    QList<QJsonObject> cambios{contacto};
    if (miembro.rol != previo->rol) cambios.append({{QStringLiteral("rol"), crudo(miembro.rol)}});
    if (miembro.estado != previo->estado)
        cambios.append({{QStringLiteral("estado"), crudo(miembro.estado)}});
    cambios.removeIf([](const QJsonObject& o) { return o.isEmpty(); });

    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto it = std::find_if(datos.miembros.begin(), datos.miembros.end(),
                                     [&](const Miembro& m) { return m.id == miembro.id; });
        if (*it == miembro) return false;
        *it = miembro;
        return true;
    });
    if (cambios.isEmpty()) return;
    store.enviar([id = miembro.id, cambios](Servidor& s) -> QCoro::Task<> {
        for (const QJsonObject& columnas : cambios)
            co_await s.actualizarMiembro(id, columnas);
    });
}

void aprobar(Store& store, const Miembro& miembro) {
    const DatosIglesia& actuales = store.datos();
    if (std::none_of(actuales.miembros.begin(), actuales.miembros.end(),
                     [&](const Miembro& m) { return m.id == miembro.id; }))
        return;
    Miembro aprobado = miembro;
    aprobado.estado = Miembro::Estado::activo;
    // Teams deleted since the request are skipped; so is a team the member is already in (a
    // repeated request): its membership, leader flag included, stays as it is.
    QSet<QString> yaEsta;
    for (const Integrante& i : actuales.integrantes)
        if (i.miembroID == miembro.id) yaEsta.insert(i.equipoID);
    QList<Integrante> nuevos;
    for (const QString& equipo : miembro.solicitudEquipos) {
        const bool existe = std::any_of(actuales.equipos.begin(), actuales.equipos.end(),
                                        [&](const Equipo& e) { return e.id == equipo; });
        if (!existe || yaEsta.contains(equipo)) continue;
        yaEsta.insert(equipo);
        nuevos.append(Integrante{equipo, miembro.id, false});
    }
    const QString iglesia = actuales.iglesia.id;
    store.cambiarDatos([&](DatosIglesia& datos) {
        const auto it = std::find_if(datos.miembros.begin(), datos.miembros.end(),
                                     [&](const Miembro& m) { return m.id == miembro.id; });
        *it = aprobado;
        datos.integrantes.append(nuevos);
        return true;
    });
    const QJsonObject estado{{QStringLiteral("estado"), crudo(Miembro::Estado::activo)}};
    store.enviar([id = miembro.id, estado, nuevos, iglesia](Servidor& s) -> QCoro::Task<> {
        co_await s.actualizarMiembro(id, estado);
        for (const Integrante& integrante : nuevos)
            co_await s.agregar(integrante, iglesia);
    });
}

void quitarPersona(Store& store, const Miembro& miembro) {
    const QString id = miembro.id;
    Rutas rutas = store.rutas();
    quitarRutas(rutas,
                [&](const Destino& d) { return d.caso == Destino::Caso::persona && d.id == id; });
    store.cambiarDatos(
        [&](DatosIglesia& datos) {
            bool cambio = datos.miembros.removeIf([&](const Miembro& m) { return m.id == id; }) > 0;
            cambio = datos.integrantes.removeIf([&](const Integrante& i) {
                return i.miembroID == id;
            }) > 0 || cambio;
            cambio = datos.asignaciones.removeIf([&](const Asignacion& a) {
                return a.miembroID == id;
            }) > 0 || cambio;
            return datos.miembroRoles.remove(id) > 0 || cambio;
        },
        std::move(rutas));
    store.enviar([id](Servidor& s) { return s.borrarMiembro(id); });
}

void correos(Store& store, bool activos) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        if (datos.iglesia.correosActivos == activos) return false;
        datos.iglesia.correosActivos = activos;
        return true;
    });
    const QString iglesia = store.datos().iglesia.id;
    store.enviar([iglesia, activos](Servidor& s) {
        return s.actualizarIglesia(iglesia, {{QStringLiteral("correos_activos"), activos}});
    });
}

bool esCorreo(const QString& correo) {
    // Without the Unicode option \s misses the no-break space and other Unicode spaces.
    static const QRegularExpression patron(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return patron.match(correo).hasMatch();
}
