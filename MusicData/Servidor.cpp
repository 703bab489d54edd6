#include "MusicData/Servidor.h"

#include "MusicData/AlmacenLlavero.h"
#include "MusicData/Configuracion.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/SesionEnMemoria.h"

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
    {"valid email", correoInvalido},
    {"invalid format", correoInvalido},
    {"rate limit", esperaUnMinuto},
    {"security purposes", esperaUnMinuto},
    {"offline", sinConexion},
    {"could not connect", sinConexion},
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

QCoro::Task<Paquete> Servidor::leerPaquete(QString iglesia, supabase::CancelToken cancel,
                                           QTimeZone zona) {
    // Our own token: a failure cancels the reads not yet awaited, the caller's cancels all.
    const auto propio = supabase::Cancellation::following(cancel);
    const std::optional<QString> id = iglesia;
    const auto por = [](const char* columna) { return std::optional<QString>(columna); };
    const std::optional<QString> sinOrden;

    // Started at once, in the table's order.
    auto t1 = leerIglesia(iglesia, propio);
    auto t2 = leer<FilaMiembro>(QStringLiteral("miembros"), id, por("nombre"), propio, zona);
    auto t3 = leer<FilaEquipo>(QStringLiteral("equipos"), id, sinOrden, propio, zona);
    auto t4 = leer<FilaIntegrante>(QStringLiteral("equipo_miembros"), id, sinOrden, propio, zona);
    auto t5 = leer<FilaRol>(QStringLiteral("roles"), id, por("orden"), propio, zona);
    auto t6 = leer<FilaMiembroRol>(QStringLiteral("miembro_roles"), id, sinOrden, propio, zona);
    auto t7 = leer<FilaGenero>(QStringLiteral("generos"), id, sinOrden, propio, zona);
    auto t8 = leer<FilaCancion>(QStringLiteral("canciones"), id, por("titulo"), propio, zona);
    auto t9 = leer<FilaEvento>(QStringLiteral("eventos"), id, sinOrden, propio, zona);
    auto t10 = leer<FilaItinerario>(QStringLiteral("itinerario"), id, por("orden"), propio, zona);
    auto t11 = leer<FilaAsignacion>(QStringLiteral("asignaciones"), id, sinOrden, propio, zona);
    auto t12 = leer<FilaAnuncio>(QStringLiteral("anuncios"), id, por("creado"), propio, zona);

    std::exception_ptr fallo;
    try {
        Paquete p;
        std::optional<FilaIglesia> fila = co_await t1;
        if (!fila) throw ErrorMusic(QStringLiteral("No tienes acceso a esta iglesia."));
        p.iglesia = std::move(*fila);
        p.miembros = co_await t2;
        p.equipos = co_await t3;
        p.integrantes = co_await t4;
        p.roles = co_await t5;
        p.miembroRoles = co_await t6;
        p.generos = co_await t7;
        p.canciones = co_await t8;
        p.eventos = co_await t9;
        p.itinerario = co_await t10;
        p.asignaciones = co_await t11;
        p.anuncios = co_await t12;
        co_return p;
    } catch (...) {
        fallo = std::current_exception();
    }

    // Nothing may outlive the load: abort what still runs and wait for every read to end,
    // newest first, before the error leaves.
    propio->cancel();
    co_await terminar(t12);
    co_await terminar(t11);
    co_await terminar(t10);
    co_await terminar(t9);
    co_await terminar(t8);
    co_await terminar(t7);
    co_await terminar(t6);
    co_await terminar(t5);
    co_await terminar(t4);
    co_await terminar(t3);
    co_await terminar(t2);
    co_await terminar(t1);
    std::rethrow_exception(fallo);
}

QCoro::Task<DatosIglesia> Servidor::cargar(QString iglesia, QString perfil,
                                           supabase::CancelToken cancel) {
    // The computer's zone, read once for the whole load.
    const QTimeZone zona = QTimeZone::systemTimeZone();
    Paquete paquete = co_await leerPaquete(std::move(iglesia), std::move(cancel), zona);
    // Off this thread, and consuming the rows as they are converted.
    auto convertir = [paquete = std::move(paquete), perfil, zona]() mutable {
        return std::move(paquete).datos(perfil, zona);
    };
    co_return co_await enOtroHilo(std::move(convertir));
}
