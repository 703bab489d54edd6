#include "MusicStore/Asignaciones.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"

#include "MusicCore/ClaveFecha.h"
#include "MusicCore/Texto.h"
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/Fechas.h"
#include "MusicData/Servidor.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

Asignacion nueva(const Store& store, const QString& miembro, const RolEquipo& rol,
                 const Instancia& instancia) {
    Asignacion a(store.nuevoID(), instancia.evento.id, miembro, rol.equipoID, rol.id,
                 Asignacion::Estado::pendiente);
    a.fechaInstancia = instancia.fechaInstancia();
    return a;
}

// Appends the assignment locally, then hands its insert to the write path.
void agregar(Store& store, const Asignacion& a) {
    store.cambiarDatos([&](DatosIglesia& datos) {
        datos.asignaciones.append(a);
        return true;
    });
    const QString iglesia = store.datos().iglesia.id;
    store.enviar([a, iglesia](Servidor& s) { return s.crear(a, iglesia); });
}

// When an assignment happens: its date key, else the start of its event; absent when neither.
std::optional<QDateTime> fechaDe(const DatosIglesia& datos, const Asignacion& a) {
    if (a.fechaInstancia) return a.fechaInstancia;
    for (const Evento& e : datos.eventos)
        if (e.id == a.eventoID) return e.inicio;
    return std::nullopt;
}

// The dates whose notices are being sent, kept on the store itself so that every window sees
// them and they go with it.
constexpr const char* kEnviando = "velkaroAvisosEnCamino";

// Holds one date's send for as long as it lives; empty when that date was already held.
class EnvioEnCurso {
public:
    EnvioEnCurso(Store& store, QString clave)
        : store_(&store)
        , clave_(std::move(clave)) {
        QStringList enCurso = store.property(kEnviando).toStringList();
        if (enCurso.contains(clave_)) {
            store_.clear();
            return;
        }
        enCurso.append(clave_);
        store.setProperty(kEnviando, enCurso);
    }
    ~EnvioEnCurso() {
        if (!store_) return;
        QStringList enCurso = store_->property(kEnviando).toStringList();
        enCurso.removeAll(clave_);
        store_->setProperty(kEnviando, enCurso);
    }
    EnvioEnCurso(const EnvioEnCurso&) = delete;
    EnvioEnCurso& operator=(const EnvioEnCurso&) = delete;
    bool tomado() const { return !store_.isNull(); }

private:
    QPointer<Store> store_;
    QString clave_;
};

QString personas(qint64 n, const char* una, const char* varias) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? una : varias);
}

} // namespace

void asignar(Store& store, const QString& miembro, const RolEquipo& rol,
             const Instancia& instancia) {
    agregar(store, nueva(store, miembro, rol, instancia));
}

void quitar(Store& store, const Asignacion& asignacion) {
    const QString id = asignacion.id;
    store.cambiarDatos([&](DatosIglesia& datos) {
        return datos.asignaciones.removeIf([&](const Asignacion& a) { return a.id == id; }) > 0;
    });
    store.enviar([id](Servidor& s) { return s.borrarAsignacion(id); });
}

int autoAsignar(Store& store, const Instancia& instancia,
                const std::optional<QSet<QString>>& equipos) {
    const DatosIglesia& datos = store.datos();
    const QDateTime fecha = instancia.fecha;
    const QDateTime desde = fecha.toTimeZone(store.zona()).addDays(-180);
    const std::optional<QDateTime> clave = instancia.fechaInstancia();

    QHash<QString, double> puntos;
    QHash<QString, int> carga;
    for (const Asignacion& a : datos.asignaciones) {
        const std::optional<QDateTime> cuando = fechaDe(datos, a);
        if (!cuando || *cuando >= fecha || *cuando < desde) continue;
        if (a.eventoID == instancia.evento.id && a.fechaInstancia == clave) continue;
        const double edad = double(cuando->secsTo(fecha)) / 86400.0;
        const bool declinada = a.estado == Asignacion::Estado::declinado;
        if (a.rolID) {
            const double peso = std::exp(-edad / 60.0);
            puntos[a.miembroID + QLatin1Char('|') + *a.rolID] += declinada ? -0.5 * peso : peso;
        }
        if (edad <= 30 && !declinada) ++carga[a.miembroID];
    }

    // Places are counted on what the signed-in member is shown; who already serves that day is
    // read from every assignment of the date, so a leader never puts someone in a second team
    // through another team's unsent assignment that the leader cannot see.
    QList<Asignacion> trabajo = asignaciones(store, instancia);
    QList<Asignacion> delDia;
    for (const Asignacion& a : datos.asignaciones)
        if (esDeInstancia(a, instancia)) delDia.append(a);

    QList<RolEquipo> porLlenar;
    for (const RolEquipo& r : datos.roles)
        if (instancia.evento.equipoIDs.contains(r.equipoID) && puedeAsignar(store, r.equipoID) &&
            (!equipos || equipos->contains(r.equipoID)))
            porLlenar.append(r);

    QSet<QString> activos;
    QHash<QString, QString> nombres;
    for (const Miembro& m : datos.miembros) {
        if (m.estado == Miembro::Estado::activo) activos.insert(m.id);
        if (!nombres.contains(m.id)) nombres.insert(m.id, m.nombre);
    }

    // In the map's key order, so the walk never depends on hashing.
    const auto candidatos = [&](const RolEquipo& rol) {
        QStringList r;
        for (auto it = datos.miembroRoles.cbegin(); it != datos.miembroRoles.cend(); ++it) {
            const QString& m = it.key();
            if (!it.value().contains(rol.id) || !activos.contains(m)) continue;
            if (bloqueada(store, m, fecha)) continue;
            if (std::any_of(trabajo.cbegin(), trabajo.cend(), [&](const Asignacion& a) {
                    return a.miembroID == m && a.rolID == rol.id;
                }))
                continue;
            r.append(m);
        }
        return r;
    };
    const auto sirve = [&](const QString& m) {
        return std::any_of(delDia.cbegin(), delDia.cend(),
                           [&](const Asignacion& a) { return a.miembroID == m; });
    };

    QList<qsizetype> cuantos;
    for (const RolEquipo& r : porLlenar)
        cuantos.append(candidatos(r).size());
    QList<qsizetype> orden(porLlenar.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(),
                     [&](qsizetype a, qsizetype b) { return cuantos[a] < cuantos[b]; });

    int creadas = 0;
    for (qsizetype i : std::as_const(orden)) {
        const RolEquipo rol = porLlenar[i];
        const qint64 lugares = rol.maximo.value_or(1);
        const qint64 ocupados =
            std::count_if(trabajo.cbegin(), trabajo.cend(),
                          [&](const Asignacion& a) { return a.rolID == rol.id; });
        for (qint64 libre = lugares - ocupados; libre > 0; --libre) {
            QStringList elegibles;
            for (const QString& m : candidatos(rol)) {
                const bool combina =
                    std::all_of(delDia.cbegin(), delDia.cend(), [&](const Asignacion& a) {
                        return a.miembroID != m ||
                               (a.equipoID == rol.equipoID && a.rolID && rol.combina(*a.rolID));
                    });
                if (combina) elegibles.append(m);
            }
            if (elegibles.isEmpty()) break;
            const auto puntaje = [&](const QString& m) {
                return puntos.value(m + QLatin1Char('|') + rol.id) - 0.5 * carga.value(m);
            };
            const auto nombre = [&](const QString& m) { return nombres.value(m, m); };
            QString mejor = elegibles.first();
            for (const QString& retador : std::as_const(elegibles).mid(1)) {
                const double a = puntaje(retador), b = puntaje(mejor);
                if (std::abs(a - b) > 0.001) {
                    if (a > b) mejor = retador;
                    continue;
                }
                const bool libreR = !sirve(retador), libreM = !sirve(mejor);
                if (libreR != libreM) {
                    if (libreR) mejor = retador;
                    continue;
                }
                // Plain order: the same on every machine.
                if (compararPlano(nombre(retador), nombre(mejor)) < 0) mejor = retador;
            }
            const Asignacion a = nueva(store, mejor, rol, instancia);
            trabajo.append(a);
            delDia.append(a);
            agregar(store, a);
            ++carga[mejor];
            ++creadas;
        }
    }
    return creadas;
}

QList<Asignacion> porAvisar(const Store& store, const Instancia& instancia) {
    const bool organiza = puedeOrganizar(store);
    const QString yo = store.datos().yo;
    QList<Asignacion> lista;
    for (const Asignacion& a : asignaciones(store, instancia))
        if (a.porAvisar() && (organiza || esLider(store, yo, a.equipoID.value_or(QString()))))
            lista.append(a);
    return lista;
}

QCoro::Task<QString> avisar(Store& store, Instancia instancia) {
    if (instancia.evento.estado == Evento::Estado::borrador)
        co_return QStringLiteral("Publica el evento antes de enviar las invitaciones: los "
                                 "borradores solo los ven los organizadores.");
    const EnvioEnCurso envio(store, instancia.id());
    if (!envio.tomado()) co_return QString();
    if (!store.datos().iglesia.correosActivos) co_return co_await enviarSinCorreo(store, instancia);
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor) co_return QStringLiteral("Sin servidor (modo demostración).");
    const std::optional<QDateTime> clave = instancia.fechaInstancia();
    const QJsonObject cuerpo{
        {QStringLiteral("accion"), QStringLiteral("asignaciones")},
        {QStringLiteral("evento"), instancia.evento.id},
        {QStringLiteral("dia"),
         clave ? QJsonValue(Fechas::dia(*clave, store.zona())) : QJsonValue(QJsonValue::Null)}};
    QPointer<Store> vivo(&store);
    RespuestaAvisos r;
    try {
        r = co_await servidor->avisos(cuerpo);
    } catch (...) {
        co_return descripcion(std::current_exception());
    }
    if (vivo) co_await vivo->refrescar();
    QStringList frases;
    const qint64 enviados = r.enviados.value_or(0);
    frases << (enviados != 0
                   ? QStringLiteral("Se avisó a ") + personas(enviados, "persona", "personas") +
                         QStringLiteral(" por correo.")
                   : QStringLiteral("No había a quién avisar."));
    if (r.sinCorreo && !r.sinCorreo->isEmpty())
        frases << QStringLiteral("Sin correo o con los avisos apagados: ") +
                      r.sinCorreo->join(QStringLiteral(", ")) + QLatin1Char('.');
    if (r.fallidos.value_or(0) >= 1)
        frases << QString::number(*r.fallidos) +
                      QStringLiteral(" no se pudieron enviar; inténtalo otra vez.");
    co_return frases.join(QLatin1Char(' '));
}

QCoro::Task<QString> enviarSinCorreo(Store& store, Instancia instancia) {
    const QList<Asignacion> lista = porAvisar(store, instancia);
    QSet<QString> ids, miembros;
    for (const Asignacion& a : lista) {
        ids.insert(a.id);
        miembros.insert(a.miembroID);
    }
    const QDateTime ahora = store.ahora();
    store.cambiarDatos([&](DatosIglesia& datos) {
        bool cambio = false;
        for (Asignacion& a : datos.asignaciones) {
            if (!ids.contains(a.id)) continue;
            a.firmaNotificada = a.firma();
            if (!a.notificadaEn) a.notificadaEn = ahora;
            cambio = true;
        }
        return cambio;
    });
    if (store.esDemo()) co_return QStringLiteral("Listo (modo demostración).");
    QPointer<Store> vivo(&store);
    std::exception_ptr fallo;
    try {
        // Under way like any write: no reload read before it lands over the marks.
        const std::function<QCoro::Task<>(Servidor&)> marcar =
            [lista](Servidor& s) -> QCoro::Task<> { co_await s.marcarEnviadas(lista); };
        if (!lista.isEmpty()) co_await store.enviarYEsperar(marcar);
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        // The reload puts back what the backend kept.
        if (vivo) co_await vivo->refrescar();
        co_return descripcion(fallo);
    }
    co_return QStringLiteral("Listo: a ") +
        personas(miembros.size(), "persona ya le aparece", "personas ya les aparece") +
        QStringLiteral(" en la app para confirmar. Los correos de la iglesia están apagados, "
                       "así que no se mandó correo.");
}

QCoro::Task<EnlaceInvitacion> enlaceInvitacion(Store& store, bool renovar) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor)
        co_return EnlaceInvitacion{
            QUrl(Configuracion::paginaInvitacion() + QStringLiteral("?unirse=DEMO2024")),
            store.ahora().addSecs(2592000)};
    co_return co_await servidor->enlaceInvitacion(store.datos().iglesia.id, renovar);
}

QJsonObject cuerpoInvitacion(const QString& iglesia, const QString& correo, const QString& nombre,
                             RolApp rol) {
    return {{QStringLiteral("accion"), QStringLiteral("invitar")},
            {QStringLiteral("iglesia"), iglesia},
            {QStringLiteral("correo"), correo},
            {QStringLiteral("nombre"), nombre},
            {QStringLiteral("rol"), crudo(rol)}};
}

QCoro::Task<RespuestaAvisos> invitar(Store& store, QString correo, QString nombre, RolApp rol) {
    const std::shared_ptr<Servidor> servidor = store.servidorCompartido();
    if (!servidor) throw ErrorMusic(QStringLiteral("Sin servidor (modo demostración)."));
    const QJsonObject cuerpo = cuerpoInvitacion(store.datos().iglesia.id, correo, nombre, rol);
    QPointer<Store> vivo(&store);
    const RespuestaAvisos respuesta = co_await servidor->avisos(cuerpo);
    if (vivo) co_await vivo->refrescar();
    co_return respuesta;
}
