#include "MusicStore/AvisosEscritorio.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Anuncios.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"

#include "MusicData/Servidor.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <qcoro/qcorotimer.h>

namespace {

const QString kMostrados = QStringLiteral("avisosMostrados");
const QString kDispositivo = QStringLiteral("dispositivo");
// The settings keep the newest notices shown; older ones can no longer come back (their date
// is past, or the announcement is no longer recent).
constexpr qsizetype kRecordados = 400;
// An announcement older than this is no news at a first start.
constexpr qint64 kAnuncioReciente = 2 * 24 * 3600;

QString claveAsignacion(const Asignacion& a) {
    return QStringLiteral("asignacion:") + a.id + QLatin1Char('|') + a.firma();
}

QString claveAnuncio(const Anuncio& a) {
    return QStringLiteral("anuncio:") + a.id;
}

// At most `maximo` characters as the user counts them: a cut never splits one.
QString recortar(const QString& texto, qsizetype maximo) {
    const QString limpio = texto.simplified();
    if (contarGrafemas(limpio) <= maximo) return limpio;
    return primerosGrafemas(limpio, maximo - 1) + QChar(0x2026);
}

} // namespace

NotificacionesEscritorio::NotificacionesEscritorio(std::shared_ptr<PlataformaAvisos> plataforma,
                                                   Dormir dormir, FabricaServidor fabrica)
    : plataforma_(std::move(plataforma))
    , dormir_(std::move(dormir))
    , fabrica_(std::move(fabrica)) {
    if (!dormir_)
        dormir_ = [](std::chrono::milliseconds ms) -> QCoro::Task<> {
            co_await QCoro::sleepFor(ms);
        };
    if (!fabrica_) fabrica_ = [] { return std::make_shared<Servidor>(false); };
    plataforma_->alResponder = [this](const QString& accion, const QMap<QString, QString>& datos) {
        responder(accion, datos);
    };
}

NotificacionesEscritorio::~NotificacionesEscritorio() {
    plataforma_->alResponder = nullptr;
    QObject::disconnect(conexion_);
    QObject::disconnect(conexionFase_);
}

std::optional<bool> NotificacionesEscritorio::permitidas() const {
    return plataforma_->estadoPermiso();
}

bool NotificacionesEscritorio::abrirAjustes() {
    return plataforma_->abrirAjustes();
}

bool NotificacionesEscritorio::hayAjustes() const {
    return plataforma_->hayAjustes();
}

QString NotificacionesEscritorio::idInstalacion(Store& store) {
    QSettings& ajustes = store.ajustes();
    QString id = ajustes.value(kDispositivo).toString();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(id).hasMatch()) {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
        id = QString::fromLatin1(bytes.toHex());
        ajustes.setValue(kDispositivo, id);
    }
    return id;
}

QCoro::Task<> NotificacionesEscritorio::activar(QPointer<Store> store) {
    if (store != store_) {
        QObject::disconnect(conexion_);
        QObject::disconnect(conexionFase_);
        store_ = store;
        if (store) {
            conexion_ = QObject::connect(store.data(), &Store::datosCambiados, store.data(),
                                         [this] { revisar(); });
            conexionFase_ = QObject::connect(store.data(), &Store::faseCambiada, store.data(),
                                             [this] { revisar(); });
        }
    }
    if (!store) co_return;
    if (!categorias_) {
        plataforma_->registrarCategorias();
        categorias_ = true;
    }
    revisar();
    co_await registrar(store);
}

QCoro::Task<> NotificacionesEscritorio::registrar(QPointer<Store> store) {
    if (!store || !plataforma_->disponibles()) co_return;
    const std::shared_ptr<Servidor> servidor = store->servidorCompartido();
    if (!servidor || !store->perfil()) co_return;
    token_ = idInstalacion(*store);
    const QString token = *token_;
    try {
        co_await servidor->registrarDispositivo(token, plataformaDispositivo(), entorno());
    } catch (...) {
        // Notices still show while the application runs; the next activation tries again.
        // The failure is kept for whoever looks into a missing registration.
        if (store)
            store->ajustes().setValue(
                QStringLiteral("errorPush"),
                store->ahora().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QStringLiteral(" +0000: ") + descripcion(std::current_exception()));
    }
}

void NotificacionesEscritorio::revisar() {
    Store* store = store_.data();
    if (!store || store->fase() != Store::Fase::lista || store->esDemo()) return;
    if (!plataforma_->disponibles() || plataforma_->estadoPermiso() == false) return;
    const std::optional<Miembro> m = yo(*store);
    if (!m) return;
    QSettings& ajustes = store->ajustes();
    QStringList mostrados = ajustes.value(kMostrados).toStringList();
    const QSet<QString> yaMostrados(mostrados.cbegin(), mostrados.cend());
    const Avisos& prefs = m->avisos;
    const QString iglesia = store->datos().iglesia.id;
    const QTimeZone& zona = store->zona();
    QList<AvisoEscritorio> nuevos;
    QStringList vistos;

    // Dates that wait for my answer: one notice per date.
    for (const Instancia& instancia : porConfirmar(*store)) {
        QStringList claves;
        QStringList roles;
        for (const Asignacion& a : misAsignaciones(*store, instancia)) {
            if (a.estado != Asignacion::Estado::pendiente || !a.enviada()) continue;
            const QString clave = claveAsignacion(a);
            if (!yaMostrados.contains(clave)) claves.append(clave);
            if (const std::optional<RolEquipo> r = rol(*store, a.rolID)) roles.append(r->nombre);
        }
        if (claves.isEmpty()) continue;
        vistos.append(claves);
        if (!prefs.push || !prefs.pushAsignaciones) continue;
        AvisoEscritorio aviso;
        aviso.titulo = instancia.evento.titulo;
        const QString fecha = QLocale(QStringLiteral("es_MX"))
                                  .toString(instancia.fecha.toTimeZone(zona),
                                            QStringLiteral("dddd d 'de' MMMM, HH:mm"));
        aviso.cuerpo =
            QStringLiteral("Te asignaron: ") +
            (roles.isEmpty() ? QStringLiteral("servir") : roles.join(QStringLiteral(", "))) +
            QStringLiteral(" · ") + fecha + QStringLiteral(". ¿Puedes servir?");
        aviso.conRespuestas = true;
        aviso.datos.insert(QStringLiteral("tipo"), QStringLiteral("asignacion"));
        aviso.datos.insert(QStringLiteral("iglesia"), iglesia);
        aviso.datos.insert(QStringLiteral("evento"), instancia.evento.id);
        if (const std::optional<QDateTime> clave = instancia.fechaInstancia())
            aviso.datos.insert(QStringLiteral("dia"), Evento::dia(*clave, zona));
        nuevos.append(aviso);
    }

    // Recent announcements published with "Avisar", not my own.
    const QDateTime ahora = store->ahora();
    for (const Anuncio& a : anunciosParaMi(*store)) {
        if (!a.avisar || a.autorID == m->id) continue;
        if (!a.creado.isValid() || a.creado.secsTo(ahora) > kAnuncioReciente) continue;
        const QString clave = claveAnuncio(a);
        if (yaMostrados.contains(clave)) continue;
        vistos.append(clave);
        if (!prefs.push || !prefs.pushAnuncios) continue;
        AvisoEscritorio aviso;
        aviso.titulo = a.titulo;
        aviso.cuerpo = recortar(a.contenido, 200);
        aviso.datos.insert(QStringLiteral("tipo"), QStringLiteral("anuncio"));
        aviso.datos.insert(QStringLiteral("iglesia"), iglesia);
        nuevos.append(aviso);
    }

    if (vistos.isEmpty()) return;
    // Remembered before they show: a restart never repeats one.
    mostrados.append(vistos);
    if (mostrados.size() > kRecordados) mostrados = mostrados.mid(mostrados.size() - kRecordados);
    ajustes.setValue(kMostrados, mostrados);
    for (const AvisoEscritorio& aviso : std::as_const(nuevos))
        plataforma_->mostrar(aviso);
}

QCoro::Task<> NotificacionesEscritorio::responder(QString accion, QMap<QString, QString> datos) {
    // Nobody awaits this task when the platform reports: it swallows every failure.
    try {
        std::optional<Asignacion::Estado> estado;
        if (accion == QLatin1String("CONFIRMAR")) estado = Asignacion::Estado::confirmado;
        if (accion == QLatin1String("DECLINAR")) estado = Asignacion::Estado::declinado;
        QPointer<Store> store = store_;
        if (estado && datos.contains(QStringLiteral("token"))) {
            std::shared_ptr<Servidor> servidor = store ? store->servidorCompartido() : nullptr;
            if (!servidor) servidor = fabrica_();
            try {
                co_await servidor->responder(datos.value(QStringLiteral("token")), *estado);
            } catch (...) {
            }
            if (store) store->programarRecarga();
            co_return;
        }
        if (!store) co_return;
        // The application may still be loading: wait for it, 10 s at most, then go on as it
        // is (the reload below brings the church when it can).
        for (int i = 0; i < 40; ++i) {
            if (!store) co_return;
            if (store->fase() == Store::Fase::lista) break;
            co_await dormir_(std::chrono::milliseconds(250));
        }
        if (!store) co_return;
        const QString iglesia = datos.value(QStringLiteral("iglesia"));
        bool conocida = false;
        for (const Iglesia& i : store->iglesias())
            conocida = conocida || i.id == iglesia;
        if (!iglesia.isEmpty() && iglesia != store->datos().iglesia.id && conocida)
            co_await store->elegirIglesia(iglesia);
        else if (!estado)
            co_await store->refrescar();
        if (!store) co_return;
        if (!estado) plataforma_->alFrente(*store);
        if (datos.value(QStringLiteral("tipo")) == QLatin1String("anuncio")) {
            if (!estado) store->setSeccion(Seccion::inicio);
            co_return;
        }
        if (!datos.contains(QStringLiteral("evento"))) co_return;
        const QString evento = datos.value(QStringLiteral("evento"));
        const std::optional<QString> dia = datos.contains(QStringLiteral("dia"))
                                               ? std::optional(datos.value(QStringLiteral("dia")))
                                               : std::nullopt;
        const QDateTime desde = instanteLocal(diaLocal(store->ahora(), store->zona()).addDays(-2),
                                              QTime(0, 0), store->zona());
        for (const Instancia& t : instancias(*store, desde, 400)) {
            if (t.evento.id != evento) continue;
            const std::optional<QDateTime> clave = t.fechaInstancia();
            const bool misma =
                dia ? (clave && Evento::dia(*clave, store->zona()) == *dia) : !clave.has_value();
            if (!misma) continue;
            if (estado) {
                // The answer the home card gives: every assignment of mine on that date.
                ::responder(*store, t, *estado);
            } else {
                Rutas rutas = store->rutas();
                rutas[Seccion::eventos] = {};
                store->setRutas(rutas);
                ir(*store, Destino::aInstancia(t), Seccion::eventos);
            }
            break;
        }
    } catch (...) {
    }
}
