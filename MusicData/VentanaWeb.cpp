/*
 * Runs a sign-in in the user's browser and turns its callback into the result of a coroutine.
 * abrir() makes an Espera the active one, shows a presenter, opens the browser and suspends until
 * the signal lista. The callback from entregar(), a cancel, the timeout, a browser that did not
 * open and a newer sign-in all meet in Espera::terminar(), which records the outcome and wakes
 * abrir(). The settings and the active wait sit in one process-wide Estado without a lock, so the
 * calls belong on one thread.
 */
#include "MusicData/VentanaWeb.h"

#include "MusicData/supabase/Errors.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// One sign-in waiting for its callback. Ends once: with the address, or without (cancelled,
// timed out, replaced).
class Espera : public QObject, public std::enable_shared_from_this<Espera> {
    Q_OBJECT
public:
    QString esquema;
    std::optional<QUrl> retorno;
    bool terminada = false;
    std::unique_ptr<VentanaWeb> ventana;
    QTimer reloj;

    void terminar(std::optional<QUrl> direccion);

Q_SIGNALS:
    void lista();
};

struct Estado {
    VentanaWeb::Fabrica fabrica;
    VentanaWeb::Abridor abridor;
    std::chrono::milliseconds espera = 10min;
    std::shared_ptr<Espera> activa;
};

Estado& estado() {
    static Estado e;
    return e;
}

void Espera::terminar(std::optional<QUrl> direccion) {
    if (terminada) return;
    // The waiting coroutine resumes inside the signal and may drop its reference; so may the
    // presenter whose "Cancelar" called this. Both live until the event loop is back.
    const auto yo = shared_from_this();
    // Outcome and flag are set before the signal, because abrir() reads them as soon as it resumes
    // inside it.
    terminada = true;
    retorno = std::move(direccion);
    reloj.stop();
    if (estado().activa == yo) estado().activa.reset();
    if (ventana) ventana->cerrar();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [yo] {}, Qt::QueuedConnection);
    Q_EMIT lista();
}

} // namespace

VentanaWeb::~VentanaWeb() = default;

void VentanaWeb::mostrar(const QUrl&, std::function<void()>) {}

void VentanaWeb::cerrar() {}

void VentanaWeb::usarFabrica(Fabrica fabrica) {
    estado().fabrica = std::move(fabrica);
}

void VentanaWeb::usarAbridor(Abridor abridor) {
    estado().abridor = std::move(abridor);
}

void VentanaWeb::usarEspera(std::chrono::milliseconds espera) {
    estado().espera = espera;
}

bool VentanaWeb::abrirEnNavegador(const QUrl& direccion) {
    const QString esquema = direccion.scheme().toLower();
    if (!direccion.isValid() ||
        (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return false;
    // An argument list, never a shell line.
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   {direccion.toString(QUrl::FullyEncoded)});
}

QCoro::Task<QUrl> VentanaWeb::abrir(QUrl direccion, QString esquema) {
    const auto espera = std::make_shared<Espera>();
    espera->esquema = esquema;
    // One sign-in at a time: the newer one takes over, the older ends as cancelled.
    if (const auto anterior = estado().activa) anterior->terminar(std::nullopt);
    estado().activa = espera;
    espera->ventana = estado().fabrica ? estado().fabrica() : std::make_unique<VentanaWeb>();
    // A factory may return null; the silent base presenter then stands in, so the calls below need
    // no check.
    if (!espera->ventana) espera->ventana = std::make_unique<VentanaWeb>();

    Espera* cruda = espera.get();
    espera->reloj.setSingleShot(true);
    QObject::connect(&espera->reloj, &QTimer::timeout, cruda,
                     [cruda] { cruda->terminar(std::nullopt); });
    // The limit is read here, so usarEspera() affects later sign-ins and not one already waiting.
    espera->reloj.start(estado().espera);

    // Weak, because the wait owns the presenter and the presenter may keep this callback: a shared
    // pointer would close a cycle and neither would be freed.
    const std::weak_ptr<Espera> debil = espera;
    espera->ventana->mostrar(direccion, [debil] {
        if (const auto e = debil.lock()) e->terminar(std::nullopt);
    });
    const bool abierta =
        estado().abridor ? estado().abridor(direccion) : abrirEnNavegador(direccion);
    if (!abierta) espera->terminar(std::nullopt);

    // The wait may have ended already, by a failed opening or a cancel during mostrar(). Its
    // signal is then past, and awaiting it would hang.
    if (!espera->terminada) co_await qCoro(cruda, &Espera::lista);
    if (!espera->retorno) throw supabase::Cancelled();
    co_return *espera->retorno;
}

bool VentanaWeb::entregar(const QUrl& retorno) {
    const auto activa = estado().activa;
    if (!activa || activa->terminada) return false;
    if (retorno.scheme().compare(activa->esquema, Qt::CaseInsensitive) != 0) return false;
    activa->terminar(retorno);
    return true;
}

void VentanaWeb::cancelarActiva() {
    if (const auto activa = estado().activa) activa->terminar(std::nullopt);
}

VentanaWeb* VentanaWeb::activa() {
    const auto activa = estado().activa;
    return activa ? activa->ventana.get() : nullptr;
}

#include "VentanaWeb.moc"
