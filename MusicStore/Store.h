#pragma once

// The store's core: the state, its change signals, choosing and loading a church, the write
// path and the primitives that change the state. Everything an area of the application does
// lives in that area's own file pair beside this one (Consultas, Instancias, Eventos, Anuncios,
// Navegacion, ...) as free functions over the store: `guardar(store, evento)`,
// `ir(store, destino)`, `puedeOrganizar(store)`. A new area adds MusicStore/<Area>.h/.cpp and
// leaves this file alone: it reads the accessors, changes the church data with cambiarDatos,
// the sections and stacks with setNavegacion, and hands its backend calls to enviar (its .cpp
// includes the gateway; headers never do). Where a class member hides one of these names, call
// it as ::guardar(store, ...).

#include "MusicCore/DatosIglesia.h"
#include "MusicCore/Escenario.h"
#include "MusicData/AsistenteCanciones.h"
#include "MusicData/ErrorMusic.h"
#include "MusicStore/Destino.h"
#include "MusicStore/Notificaciones.h"
#include "MusicStore/Rebote.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Servidor;
class Suscripcion;
namespace supabase {
class Cancellation;
}

// What the store takes from its surroundings; every empty member gets its production default.
struct EntornoStore {
    // User choices ("iglesia"); default: the application's QSettings.
    std::shared_ptr<QSettings> ajustes;
    // The current instant; default: the system clock.
    std::function<QDateTime()> reloj;
    // New record ids; default: a random UUID, 36 characters, lower case.
    std::function<QString()> generadorID;
    // The zone of every day computation; default: the computer's zone; UTC when invalid.
    std::optional<QTimeZone> zona;
    // Push notifications; default: NotificacionesSinPush.
    std::shared_ptr<Notificaciones> notificaciones;
};

// The running application's state. Lives on the main thread; each observed field has one change
// signal, emitted once at the end of an action and only on a real change. Screens read the
// accessors and call the areas' actions, never from inside a change slot.
class Store : public QObject {
    Q_OBJECT
public:
    enum class Fase { arrancando, acceso, sinIglesia, lista };
    Q_ENUM(Fase)

    // How a backend write counts (see enviar).
    enum class Envio { contado, suelto };

    // The demo store: these data, no gateway, phase lista for good.
    explicit Store(DatosIglesia datos, EntornoStore entorno = {}, QObject* parent = nullptr);
    // The live store: around this gateway, on the empty church, phase arrancando.
    explicit Store(std::unique_ptr<Servidor> servidor, EntornoStore entorno = {},
                   QObject* parent = nullptr);
    ~Store() override;

    // The church data standing in whenever no church is loaded.
    static DatosIglesia iglesiaVacia();

    // Observed state.
    const DatosIglesia& datos() const { return datos_; }
    std::optional<Seccion> seccion() const { return seccion_; }
    const Rutas& rutas() const { return rutas_; }
    // The stack of one section (empty without an entry).
    QList<Destino> ruta(Seccion seccion) const;
    const std::optional<QString>& hojaInicial() const { return hojaInicial_; }
    Fase fase() const { return fase_; }
    const std::optional<QString>& perfil() const { return perfil_; }
    const QList<Iglesia>& iglesias() const { return iglesias_; }
    const QStringList& pendientes() const { return pendientes_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& nota() const { return nota_; }
    // Cut off from the backend: a load found it out of reach or faulty, or the church's feed
    // ended. The store keeps trying by itself until a load and a new feed succeed.
    bool sinConexion() const { return sinConexion_; }
    // A write has been waiting for the backend for a while (about 2 s), or for the backend to
    // show whether it took it: the window says a change is being saved.
    bool guardando() const { return guardando_; }
    // Signed links of the members' photos, by storage path.
    const QMap<QString, QUrl>& fotos() const { return fotos_; }
    const std::optional<Escenario>& escenario() const { return escenario_; }
    // The church's song-assistant settings, once a screen loaded them.
    const std::optional<AjustesClaude>& claude() const { return claude_; }

    // Unobserved state.
    Servidor* servidor() const { return servidor_.get(); }
    // The same gateway for a caller awaiting it outside the write path: it then outlives the
    // store until the call ends. Null in demo mode.
    std::shared_ptr<Servidor> servidorCompartido() const { return servidor_; }
    // The church's realtime feed; null before the first load and after sign-out.
    Suscripcion* escucha() const { return escucha_.get(); }
    qint64 enCamino() const { return enCamino_; }
    bool recargaPendiente() const { return recargaPendiente_; }
    const QTimer& recarga() const { return recarga_; }
    // The next try while cut off, and the pause that follows it (2 s, doubling up to 60 s).
    const QTimer& reintento() const { return reintento_; }
    std::chrono::milliseconds pausa() const { return pausa_; }

    // Setters for the screens (sidebar, root view, sheets); each emits only on a change.
    void setSeccion(std::optional<Seccion> seccion);
    void setRutas(Rutas rutas);
    // The root view writes a section's stack back after the user's pops.
    void setRuta(Seccion seccion, QList<Destino> destinos);
    // Both fields change before either signal, so a view never sees one without the other.
    void setNavegacion(std::optional<Seccion> seccion, Rutas rutas);
    void setHojaInicial(std::optional<QString> hoja);
    void setFase(Fase fase);
    void setPerfil(std::optional<QString> perfil);
    void setError(std::optional<QString> error);
    void setNota(std::optional<QString> nota);
    void setEscenario(std::optional<Escenario> escenario);
    void setClaude(std::optional<AjustesClaude> claude);

    // The one way an action changes the church data: `cambio` edits them in place and says
    // whether datosCambiados is due, which is then emitted once. `rutas`, when given, replace
    // the stacks in the same step: both change before either signal. The data as they were
    // before the first change since the last enviar are kept for that write (see enviar).
    void cambiarDatos(const std::function<bool(DatosIglesia&)>& cambio,
                      std::optional<Rutas> rutas = std::nullopt);

    bool esDemo() const { return !servidor_; }
    // The current instant and the zone of every day computation, as injected.
    QDateTime ahora() const;
    const QTimeZone& zona() const { return zona_; }
    QSettings& ajustes() const { return *ajustes_; }

    // Loading and the session.
    // Start-up, once per store (later calls, e.g. from a second window, do nothing): the
    // signed-in user's churches, or the sign-in phase.
    QCoro::Task<> arrancar();
    // Lists the user's churches, chooses the requested one (else the saved one, else the
    // first; churches with a pending request are skipped), loads it and subscribes to its
    // changes. Failures end in `error`. Never throws.
    QCoro::Task<> elegirIglesia(std::optional<QString> iglesia = std::nullopt);
    // How every sign-in ends: the profile, then the church.
    QCoro::Task<> entrar(QString perfil);
    // Leaves the church's feed, removes this computer's push registration, signs out on the
    // backend and forgets the user, the church, the stage and the assistant settings. Never
    // throws.
    QCoro::Task<> cerrarSesion();
    // Fetches signed links for member photos without one, or whose link is older than 23 hours.
    QCoro::Task<> cargarFotos();
    // When the link of that photo path was fetched; absent when it has none.
    std::optional<QDateTime> fotoPedida(const QString& ruta) const;

    // Write path, reloads and ids.
    // Hands one backend write to the background and returns at once; does nothing in demo
    // mode. A counted write is in flight until it ends; its failure becomes `error` and a
    // reload once no write is under way. A loose one (an answer to an assignment) is not
    // counted; its failure becomes `error` and a reload at once. A failure first puts the
    // data back as they were before the write's own change (cambiarDatos before this call),
    // so the screens never show a failed write as saved, even when the reload fails too;
    // local changes of writes started after it go with it until the reload brings back what
    // the backend kept. A write whose request went out without an answer (the connection
    // dropped, a time-out) is neither: its change stays on screen until the first church load
    // read after it shows whether the backend took it; only then is it kept, or put back with
    // its failure as `error`. A time-out says meanwhile, in `nota`, that the change may still
    // arrive.
    void enviar(std::function<QCoro::Task<>(Servidor&)> operacion, Envio envio = Envio::contado);
    // One backend write for an action that reports its own outcome: under way like enviar's
    // until it ends, and a failure puts the data back the same way, then is thrown (no
    // `error`, no reload). A write whose answer never came is judged as enviar's are, by the
    // next load that gets through: this returns once it is found saved, and throws the write's
    // failure once it is found not saved (or the store or the church goes first). Does nothing
    // in demo mode.
    QCoro::Task<> enviarYEsperar(std::function<QCoro::Task<>(Servidor&)> operacion);
    // Reloads the loaded church; a failure keeps the old copy silently, or, when the user asked
    // (avisar), also becomes `error`. Data read while the user changed something, or while a
    // write was under way, may miss it: they do not land, and another reload follows once no
    // write is under way. Never throws.
    QCoro::Task<> refrescar(bool avisar = false);
    // A change report: the reload runs once reports have been quiet for 400 ms, or 2 s after
    // the first report of the round, whichever comes first.
    void programarRecarga();
    // Tries at once what a cut-off store waits to try: the church again (or the whole choice,
    // when none is loaded yet) and its feed, when it is not listening. What the user's
    // "Actualizar" does; with avisar (the user asked for it), a failed reload becomes the
    // error. Never throws.
    QCoro::Task<> reintentar(bool avisar = false);
    // A new record id: a random UUID, 36 characters, lower case.
    QString nuevoID() const;

signals:
    void datosCambiados();
    void seccionCambiada();
    void rutasCambiadas();
    void hojaInicialCambiada();
    void faseCambiada();
    void perfilCambiado();
    void iglesiasCambiadas();
    void pendientesCambiados();
    void errorCambiado();
    void notaCambiada();
    void sinConexionCambiada();
    void guardandoCambiado();
    void fotosCambiadas();
    void escenarioCambiado();
    void claudeCambiado();

private:
    void iniciar(EntornoStore entorno);
    void comprobarHilo() const;
    // Whether a load still belongs to the current choice: its generation, church and profile.
    bool eleccionVigente(quint64 generacion, const QString& iglesia, const QString& perfil) const;
    // After a choice that loaded nothing of its own, reloads belong to the church still shown.
    void elegirLaMostrada();
    QCoro::Task<> activarNotificaciones();
    // Cut off: says so and plans the next try with a growing pause. Back: the line goes and
    // the pause starts short again.
    void perderConexion();
    void setSinConexion(bool sinConexion);
    // Reload and subscribe, the store's own event loop delivering each report.
    std::function<void()> alCambiar();
    // Takes a new feed of the shown church; its end (not a cancel) cuts the store off, and its
    // refusal for want of rights has the membership checked.
    void tomarEscucha(std::unique_ptr<Suscripcion> escucha);
    // After the backend refused the shown church (its feed, a read or a write): lists the
    // user's churches again; when the church is no longer among them, drops it and opens the
    // next one as start-up does (another church, or the no-church phase), saying why. A church
    // still the user's stays as it is: the refusal was another one. Never throws.
    QCoro::Task<> revisarMembresia();
    // What soltarIglesia dropped, for the caller's signals.
    struct Soltada {
        bool datos = false;
        bool rutas = false;
    };
    // Forgets the church shown: its loads, its feed, its writes in doubt, its stacks and its
    // data. Emits nothing.
    Soltada soltarIglesia();
    // The reload of refrescar; true when its data landed, or were overtaken by a newer load or
    // put off for a later one.
    QCoro::Task<bool> recargar(bool avisar);
    // Runs the reload put off for the writes, once none is under way.
    void recargarSiLibre();
    void setIglesias(QList<Iglesia> iglesias);
    void setPendientes(QStringList pendientes);
    void setDatos(DatosIglesia datos);
    // Puts new church data in place; the old copy is freed off this thread (a large church
    // takes tens of milliseconds to free). Emits nothing.
    void reemplazarDatos(DatosIglesia datos);
    // Whether `nuevos` differ from the data shown, compared off this thread (tens of
    // milliseconds on a large church) and again when the shown data changed meanwhile, so the
    // answer holds for them as they are when it comes. Null when the store went meanwhile, or
    // when the shown data changed and `puedenAplicarse` says `nuevos` can no longer land.
    QCoro::Task<std::optional<bool>> difierenDeLosMostrados(DatosIglesia nuevos,
                                                            std::function<bool()> puedenAplicarse);
    QCoro::Task<> escribir(std::shared_ptr<Servidor> servidor,
                           std::function<QCoro::Task<>(Servidor&)> operacion, Envio envio,
                           quint64 escritura);
    // Loaded data land: they replace the shown ones and are what every write under way falls
    // back to. Every copy of the old data the store held is freed off this thread. Emits
    // nothing.
    void tomarCargados(DatosIglesia datos);
    // Starts a write's record.
    quint64 empezarEscritura();
    // Ends a write's record; on failure the data go back to what they were before it.
    void terminarEscritura(quint64 escritura, bool fallo);
    // A write sent without an answer waits for a load to show its outcome.
    void dudar(quint64 escritura, std::exception_ptr fallo);
    // Each write in doubt that these data, loaded by load number `carga`, can tell about ends
    // as they show it: kept, or put back with its failure.
    void juzgarDudosas(const DatosIglesia& guardados, quint64 carga);
    // Writes still waiting for the backend's answer (those in doubt wait for a load instead).
    bool escribiendo() const;
    // Whether some write has been waiting long enough to say so; when not, when to look again.
    void revisarGuardando();
    void setGuardando(bool guardando);

    DatosIglesia datos_;
    // Counts every change of datos_: a comparison made elsewhere meanwhile is stale.
    quint64 versionDatos_ = 0;
    std::optional<Seccion> seccion_ = Seccion::inicio;
    Rutas rutas_;
    std::optional<QString> hojaInicial_;
    std::shared_ptr<Servidor> servidor_;
    Fase fase_;
    std::optional<QString> perfil_;
    QList<Iglesia> iglesias_;
    QStringList pendientes_;
    std::optional<QString> error_;
    std::optional<QString> nota_;
    QMap<QString, QUrl> fotos_;
    std::optional<Escenario> escenario_;
    std::optional<AjustesClaude> claude_;
    // Declared after the gateway: the feed is left before the gateway that runs it goes.
    std::unique_ptr<Suscripcion> escucha_;
    QTimer recarga_;
    bool sinConexion_ = false;
    QTimer reintento_;
    std::chrono::milliseconds pausa_;
    Rebote rebote_;
    qint64 enCamino_ = 0;
    bool recargaPendiente_ = false;
    // Writes under way, oldest first, each with the data to fall back to when it fails.
    struct Escritura {
        quint64 id = 0;
        DatosIglesia antes;
        // Its own change, kept as it was made: a write in doubt is judged by it.
        DatosIglesia sinCambio;
        DatosIglesia conCambio;
        std::chrono::steady_clock::time_point inicio;
        // In doubt: sent without an answer. Only loads numbered above `cargaAlDudar` started
        // after that and can tell; `mensaje` is its failure's, shown when it was not taken.
        bool enDuda = false;
        quint64 cargaAlDudar = 0;
        QString mensaje;
        // Awaited by enviarYEsperar, which reports the verdict itself (no `error`).
        bool esperada = false;
    };
    QList<Escritura> escrituras_;
    // Verdicts on the awaited writes in doubt (saved or not), until enviarYEsperar reads them.
    QHash<quint64, bool> veredictos_;
    // Counts local changes and ended writes: data a reload read before one may miss it.
    quint64 actividad_ = 0;
    quint64 ultimaEscritura_ = 0;
    // The data before the first change the next enviar carries.
    std::optional<DatosIglesia> antesDelCambio_;
    bool guardando_ = false;
    QTimer esperaGuardando_;

    // Cancelled when the store goes: its loads under way end then instead of running on.
    std::shared_ptr<supabase::Cancellation> cargas_;

    // Overlapping loads: every choice of church and every sign-out starts a new generation;
    // only the newest load of the church chosen last may land.
    quint64 generacion_ = 0;
    std::optional<QString> iglesiaElegida_;
    quint64 cargasPedidas_ = 0;
    quint64 ultimaCargaAplicada_ = 0;
    bool arrancado_ = false;
    // When each photo link was fetched: links are valid for a day.
    QMap<QString, QDateTime> fotosPedidas_;

    std::shared_ptr<QSettings> ajustes_;
    std::function<QDateTime()> reloj_;
    std::function<QString()> generadorID_;
    QTimeZone zona_;
    std::shared_ptr<Notificaciones> notificaciones_;
};

// The description of a failure as users read it: the message of the program's own errors, the
// what() text of any other std::exception, a fixed text for anything else.
QString descripcion(std::exception_ptr fallo);
// Whether the failure is a std::exception for which `prueba` holds; false for anything else.
bool fallaPor(const std::exception_ptr& fallo, bool (*prueba)(const std::exception&));
