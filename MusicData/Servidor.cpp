#include "MusicData/Servidor.h"

#include "MusicData/AlmacenLlavero.h"
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/supabase/Errors.h"

#include <QScopeGuard>

namespace {

supabase::ClientOptions opciones(bool enMemoria) {
    supabase::ClientOptions o;
    // Every gateway built with enMemoria false shares the keychain store of the process.
    o.storage = enMemoria
                    ? std::shared_ptr<supabase::SessionStorage>(std::make_shared<SesionEnMemoria>())
                    : AlmacenLlavero::compartido();
    return o;
}

struct Frase {
    const char* frase;
    const char* mensaje;
};

constexpr const char* sinPermiso =
    "No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.";
constexpr const char* esperaUnMinuto = "Espera un minuto antes de intentarlo otra vez.";
// The accounts service counts attempts over several minutes, from one computer and to one
// address.
constexpr const char* demasiadosIntentos =
    "Demasiados intentos. Espera unos minutos e inténtalo de nuevo.";
constexpr const char* correoInvalido = "Escribe un correo válido.";
constexpr const char* sinConexion = "Sin conexión a internet.";

constexpr Frase frases[] = {
    {"row-level security", sinPermiso},
    {"permission denied", sinPermiso},
    {"violates foreign key",
     "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez."},
    {"invalid login", "Correo o contraseña incorrectos."},
    {"already registered", "Ya existe una cuenta con ese correo. Inicia sesión."},
    {"password should be", "La contraseña debe tener al menos 6 caracteres."},
    {"password cannot be longer",
     "La contraseña no puede pasar de 72 bytes (unos 72 caracteres sin acentos)."},
    {"valid email", correoInvalido},
    {"invalid format", correoInvalido},
    {"request rate limit", demasiadosIntentos},
    {"rate limit", esperaUnMinuto},
    {"security purposes", esperaUnMinuto},
    {"offline", sinConexion},
    {"could not connect", sinConexion},
    // A body the service could not read: the app's own fault, which a retry may not mend.
    {"could not parse request body",
     "El servidor no entendió la solicitud. Inténtalo otra vez y, si sigue igual, actualiza la "
     "aplicación."},
};

// The rows of a Content-Range such as "0-999/5000", "0-999/*" or "*/0" and the total after
// the slash; each absent when unreadable or not given.
std::pair<std::optional<qint64>, std::optional<qint64>> leerRango(const QByteArray& rango) {
    const qsizetype barra = rango.indexOf('/');
    if (barra < 0) return {};
    bool bienTotal = false;
    const qint64 valorTotal = rango.mid(barra + 1).toLongLong(&bienTotal);
    const std::optional<qint64> total =
        bienTotal && valorTotal >= 0 ? std::optional(valorTotal) : std::nullopt;
    const QByteArray parte = rango.left(barra);
    if (parte == "*") return {0, total};
    const qsizetype guion = parte.indexOf('-');
    bool bienInicio = false, bienFin = false;
    const qint64 inicio = parte.left(guion).toLongLong(&bienInicio);
    const qint64 fin = parte.mid(guion + 1).toLongLong(&bienFin);
    if (guion <= 0 || !bienInicio || !bienFin || fin < inicio) return {std::nullopt, total};
    return {fin - inicio + 1, total};
}

template <class T> QCoro::Task<> terminar(QCoro::Task<T>& tarea) {
    // The task lives in the caller's frame, which awaits this at once: the reference holds.
    try {
        co_await tarea;
    } catch (...) {
        // Errors of reads that were never awaited are dropped.
    }
}

QCoro::Task<> terminarTodas() {
    co_return;
}
// Each in turn, as terminar.
template <class T, class... Resto> QCoro::Task<> terminarTodas(T& primera, Resto&... resto) {
    co_await terminar(primera);
    co_await terminarTodas(resto...);
}

ErrorMusic sinAcceso() {
    return ErrorMusic(QStringLiteral("No tienes acceso a esta iglesia."));
}

// A table's rows converted on the pool as soon as they are in.
template <class Fila, class Modelo>
QCoro::Task<Modelo> alLlegar(QCoro::Task<QList<Fila>> lectura, Modelo (*convertir)(QList<Fila>)) {
    QList<Fila> filas = co_await lectura;
    // Named, and apart from any co_await: see leer.
    auto trabajo = [filas = std::move(filas), convertir]() mutable {
        return convertir(std::move(filas));
    };
    co_return co_await enOtroHilo(std::move(trabajo), Servidor::poolDeLectura());
}

// The converted events, for the tables whose per-date keys need them: `leidos` once they are,
// `listos` finished either way (a failed read of the events fails the load before them).
struct EventosConvertidos {
    EventosConvertidos() { listos.start(); }
    QPromise<void> listos;
    QFuture<void> fin = listos.future();
    QList<Evento> eventos;
    bool leidos = false;
};

QCoro::Task<QList<Evento>> convertirEventos(QCoro::Task<QList<FilaEvento>> lectura,
                                            std::shared_ptr<EventosConvertidos> compartidos) {
    const auto avisar = qScopeGuard([compartidos] { compartidos->listos.finish(); });
    QList<Evento> eventos = co_await alLlegar(std::move(lectura), &ConvertirFilas::eventos);
    compartidos->eventos = eventos;
    compartidos->leidos = true;
    // A local: the task's promise moves from what it is given.
    co_return eventos;
}

template <class Fila, class Modelo>
QCoro::Task<QList<Modelo>>
conEventos(QCoro::Task<QList<Fila>> lectura,
           QList<Modelo> (*convertir)(QList<Fila>, const QList<Evento>&, const QTimeZone&),
           std::shared_ptr<EventosConvertidos> compartidos, QTimeZone zona) {
    QList<Fila> filas = co_await lectura;
    co_await qCoro(compartidos->fin).waitForFinished();
    if (!compartidos->leidos) co_return {};
    auto trabajo = [filas = std::move(filas), eventos = compartidos->eventos, convertir,
                    zona]() mutable { return convertir(std::move(filas), eventos, zona); };
    co_return co_await enOtroHilo(std::move(trabajo), Servidor::poolDeLectura());
}

} // namespace

Servidor::Servidor(bool enMemoria)
    : Servidor(enMemoria, Configuracion::url(), Configuracion::clavePublica()) {}

Servidor::Servidor(bool enMemoria, QUrl url, QString clavePublica)
    : cliente_(std::make_unique<supabase::Client>(std::move(url), std::move(clavePublica),
                                                  opciones(enMemoria))) {}

Servidor::~Servidor() = default;

QString Servidor::traducir(const std::exception& error) {
    const QString original = descripcion(error);
    const QString buscado = original.toLower();
    for (const Frase& f : frases) {
        if (buscado.contains(QString::fromUtf8(f.frase))) return QString::fromUtf8(f.mensaje);
    }
    // Whatever else the accounts service says with a 429, it asks the user to wait.
    if (const auto* cuentas = dynamic_cast<const supabase::AuthError*>(&error);
        cuentas && cuentas->status == 429)
        return QString::fromUtf8(demasiadosIntentos);
    return original;
}

QString Servidor::mensajeServidor(const std::exception& error) {
    if (const auto* postgrest = dynamic_cast<const supabase::PostgrestError*>(&error)) {
        const QString& mensaje = postgrest->message;
        if (!mensaje.isEmpty() && !mensaje.contains(QLatin1String("row-level security")) &&
            !mensaje.contains(QLatin1String("violates")))
            return mensaje;
    }
    return traducir(error);
}

QCoro::Task<Servidor::Pagina> Servidor::leerPagina(QString tabla, std::optional<QString> iglesia,
                                                   std::optional<QString> orden, QString clave,
                                                   qint64 desde, supabase::CancelToken cancel) {
    auto consulta = cliente_->from(tabla);
    consulta.select();
    if (iglesia) consulta.eq(QStringLiteral("iglesia_id"), *iglesia);
    if (orden) consulta.order(*orden);
    // The key columns make the order total, so that no row is skipped or read twice between
    // pages.
    for (const QString& columna : clave.split(QLatin1Char(',')))
        consulta.order(columna);
    consulta.limit(filasPorPagina);
    if (desde > 0) consulta.offset(desde);
    // The total, not a short page, says whether rows remain: a service may cap its reads below
    // the rows a page asks for.
    consulta.exactCount();
    supabase::HttpResponse respuesta = co_await consulta.execute(std::move(cancel));
    const auto [filas, total] = leerRango(respuesta.header("Content-Range"));
    co_return Pagina{std::move(respuesta.body), desde, filas, total};
}

namespace {
struct PoolDeLectura : QThreadPool {
    PoolDeLectura() { setMaxThreadCount(2); }
};
// Like Qt's global pool: it waits for its threads when the process ends.
Q_GLOBAL_STATIC(PoolDeLectura, poolDeLecturaGlobal)
} // namespace

QThreadPool* Servidor::poolDeLectura() {
    return poolDeLecturaGlobal();
}

bool Servidor::quedanFilas(const Pagina& pagina, qint64 filas) {
    if (filas <= 0) return false;
    if (pagina.total) return pagina.desde + filas < *pagina.total;
    return filas >= filasPorPagina;
}

QCoro::Task<std::optional<FilaIglesia>> Servidor::leerIglesia(QString iglesia,
                                                              supabase::CancelToken cancel) {
    auto consulta = cliente_->from(QStringLiteral("iglesias"));
    consulta.select().eq(QStringLiteral("id"), iglesia);
    const supabase::HttpResponse respuesta = co_await consulta.execute(std::move(cancel));
    // Read by its id, and still matched: only that church's row counts.
    for (const FilaIglesia& fila : LecturaFila::lista<FilaIglesia>(respuesta.body)) {
        if (fila.id == iglesia) co_return fila;
    }
    co_return std::nullopt;
}

QCoro::Task<QSet<QString>> Servidor::proveedoresDisponibles() {
    co_return co_await proveedores(cliente_->url(), cliente_->key());
}

Servidor::Lecturas Servidor::empezarLecturas(const QString& iglesia,
                                             const supabase::CancelToken& cancel,
                                             const QTimeZone& zona) {
    const std::optional<QString> id = iglesia;
    const auto por = [](const char* columna) { return std::optional<QString>(columna); };
    const std::optional<QString> sinOrden;
    // Members initialise in declaration order: the reads start in the table's order.
    return Lecturas{
        leerIglesia(iglesia, cancel),
        leer<FilaMiembro>(QStringLiteral("miembros"), id, por("nombre"), cancel, zona),
        leer<FilaEquipo>(QStringLiteral("equipos"), id, sinOrden, cancel, zona),
        leer<FilaIntegrante>(QStringLiteral("equipo_miembros"), id, sinOrden, cancel, zona),
        leer<FilaRol>(QStringLiteral("roles"), id, por("orden"), cancel, zona),
        leer<FilaMiembroRol>(QStringLiteral("miembro_roles"), id, sinOrden, cancel, zona),
        leer<FilaGenero>(QStringLiteral("generos"), id, sinOrden, cancel, zona),
        leer<FilaCancion>(QStringLiteral("canciones"), id, por("titulo"), cancel, zona),
        leer<FilaEvento>(QStringLiteral("eventos"), id, sinOrden, cancel, zona),
        leer<FilaItinerario>(QStringLiteral("itinerario"), id, por("orden"), cancel, zona),
        leer<FilaAsignacion>(QStringLiteral("asignaciones"), id, sinOrden, cancel, zona),
        leer<FilaAnuncio>(QStringLiteral("anuncios"), id, por("creado"), cancel, zona),
    };
}

QCoro::Task<Paquete> Servidor::leerPaquete(QString iglesia, supabase::CancelToken cancel,
                                           QTimeZone zona) {
    // Our own token: a failure cancels the reads not yet awaited, the caller's cancels all.
    const auto propio = supabase::Cancellation::following(cancel);
    Lecturas t = empezarLecturas(iglesia, propio, zona);
    std::exception_ptr fallo;
    try {
        Paquete p;
        std::optional<FilaIglesia> fila = co_await t.iglesia;
        if (!fila) throw sinAcceso();
        p.iglesia = std::move(*fila);
        p.miembros = co_await t.miembros;
        p.equipos = co_await t.equipos;
        p.integrantes = co_await t.integrantes;
        p.roles = co_await t.roles;
        p.miembroRoles = co_await t.miembroRoles;
        p.generos = co_await t.generos;
        p.canciones = co_await t.canciones;
        p.eventos = co_await t.eventos;
        p.itinerario = co_await t.itinerario;
        p.asignaciones = co_await t.asignaciones;
        p.anuncios = co_await t.anuncios;
        co_return p;
    } catch (...) {
        fallo = std::current_exception();
    }

    // Nothing may outlive the load: abort what still runs and wait for every read to end,
    // newest first, before the error leaves.
    propio->cancel();
    co_await terminarTodas(t.anuncios, t.asignaciones, t.itinerario, t.eventos, t.canciones,
                           t.generos, t.miembroRoles, t.roles, t.integrantes, t.equipos, t.miembros,
                           t.iglesia);
    std::rethrow_exception(fallo);
}

QCoro::Task<DatosIglesia> Servidor::cargar(QString iglesia, QString perfil,
                                           supabase::CancelToken cancel) {
    namespace C = ConvertirFilas;
    // The computer's zone, read once for the whole load.
    const QTimeZone zona = QTimeZone::systemTimeZone();
    const auto propio = supabase::Cancellation::following(cancel);
    Lecturas t = empezarLecturas(iglesia, propio, zona);
    // Each table is converted as soon as it arrives, whichever arrives first; the two that
    // need the events wait for them. Awaited in the table's order, as leerPaquete does.
    const auto eventos = std::make_shared<EventosConvertidos>();
    auto t2 = alLlegar(std::move(t.miembros), &C::miembros);
    auto t3 = alLlegar(std::move(t.equipos), &C::equipos);
    auto t4 = alLlegar(std::move(t.integrantes), &C::integrantes);
    auto t5 = alLlegar(std::move(t.roles), &C::roles);
    auto t6 = alLlegar(std::move(t.miembroRoles), &C::miembroRoles);
    auto t7 = alLlegar(std::move(t.generos), &C::generos);
    auto t8 = alLlegar(std::move(t.canciones), &C::canciones);
    auto t9 = convertirEventos(std::move(t.eventos), eventos);
    auto t10 = conEventos(std::move(t.itinerario), &C::itinerario, eventos, zona);
    auto t11 = conEventos(std::move(t.asignaciones), &C::asignaciones, eventos, zona);
    auto t12 = alLlegar(std::move(t.anuncios), &C::anuncios);

    std::exception_ptr fallo;
    try {
        std::optional<FilaIglesia> fila = co_await t.iglesia;
        if (!fila) throw sinAcceso();
        QList<Miembro> miembros = co_await t2;
        DatosIglesia d(C::iglesia(*fila), C::yo(miembros, perfil));
        d.miembros = std::move(miembros);
        d.equipos = co_await t3;
        d.integrantes = co_await t4;
        d.roles = co_await t5;
        d.miembroRoles = co_await t6;
        d.generos = co_await t7;
        d.canciones = co_await t8;
        d.eventos = co_await t9;
        d.itinerario = co_await t10;
        d.asignaciones = co_await t11;
        d.anuncios = co_await t12;
        co_return d;
    } catch (...) {
        fallo = std::current_exception();
    }
    propio->cancel();
    co_await terminarTodas(t12, t11, t10, t9, t8, t7, t6, t5, t4, t3, t2, t.iglesia);
    std::rethrow_exception(fallo);
}
