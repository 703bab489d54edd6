#include "MusicUI/shell/Arranque.h"

#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Lanzador.h"
#include "MusicUI/shell/Raiz.h"

#include "MusicData/InstanciaUnica.h"
#include "MusicData/VentanaWeb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace {

const QString kDemo = QStringLiteral("--demo");
const QString kAbrir = QStringLiteral("--abrir=");
const QString kHoja = QStringLiteral("--hoja=");
const QString kBarra = QStringLiteral("--barra");
// The web sign-in's redirect is "velkaromusic://auth"; any other address of ours only raises
// the window.
const QString kRetorno = QStringLiteral("auth");
const QString kVentana = QStringLiteral("ventana");

std::optional<QUrl> direccionPropia(const QString& argumento) {
    if (!argumento.startsWith(kEsquemaPropio + u':', Qt::CaseInsensitive)) return std::nullopt;
    const QUrl direccion(argumento, QUrl::StrictMode);
    if (!direccion.isValid()) return std::nullopt;
    return direccion;
}

} // namespace

Argumentos leerArgumentos(const QStringList& argumentos) {
    Argumentos leidos;
    std::optional<QString> hoja;
    for (const QString& argumento : argumentos) {
        if (argumento == kDemo) {
            leidos.demo = true;
        } else if (argumento == kBarra) {
            leidos.barra = true;
        } else if (argumento.startsWith(kAbrir)) {
            leidos.demo = true;
            if (!leidos.abrir) leidos.abrir = argumento.mid(kAbrir.size());
        } else if (argumento.startsWith(kHoja)) {
            if (!hoja) hoja = argumento.mid(kHoja.size());
        } else if (!leidos.direccion) {
            leidos.direccion = direccionPropia(argumento);
        }
    }
    if (leidos.abrir) leidos.hoja = hoja;
    return leidos;
}

void abrirObjetivo(Store& store, const QString& objetivo, const std::optional<QString>& hoja) {
    const DatosIglesia& datos = store.datos();
    if (objetivo == QLatin1String("evento")) {
        const QList<Instancia> proximas = instancias(store, inicioDeHoy(store), 120);
        for (const Instancia& instancia : proximas) {
            if (instancia.evento.id == QLatin1String("ev-domingo")) {
                ir(store, Destino::aInstancia(instancia), Seccion::eventos);
                break;
            }
        }
    } else if (objetivo == QLatin1String("cancion")) {
        ir(store, Destino::aCancion(QStringLiteral("c-fidelidad"), QStringLiteral("Eb")),
           Seccion::canciones);
    } else if (objetivo == QLatin1String("equipo")) {
        if (!datos.equipos.isEmpty())
            ir(store, Destino::aEquipo(datos.equipos.first().id), Seccion::equipos);
    } else if (objetivo == QLatin1String("persona")) {
        for (const Miembro& miembro : datos.miembros) {
            if (miembro.id != datos.yo) {
                ir(store, Destino::aPersona(miembro.id), Seccion::personas);
                break;
            }
        }
    } else if (objetivo == QLatin1String("perfil")) {
        ir(store, Destino::aPersona(datos.yo), Seccion::personas);
    } else {
        store.setSeccion(desdeCrudo<Seccion>(objetivo));
    }
    store.setHojaInicial(hoja);
}

QUrl direccionParaInstancia(const Argumentos& argumentos) {
    if (argumentos.direccion) return *argumentos.direccion;
    QUrl ventana;
    ventana.setScheme(kEsquemaPropio);
    ventana.setHost(kVentana);
    return ventana;
}

void recibirDireccion(Store& store, const QUrl& direccion, bool preferirBarra) {
    if (direccion.scheme().compare(kEsquemaPropio, Qt::CaseInsensitive) == 0 &&
        direccion.host().compare(kRetorno, Qt::CaseInsensitive) == 0)
        VentanaWeb::entregar(direccion);
    VentanaPrincipal::alFrente(store, preferirBarra);
}

void seguirInstancia(InstanciaUnica& instancia, Store& store, bool preferirBarra) {
    QObject::connect(&instancia, &InstanciaUnica::recibida, &store,
                     [&store, preferirBarra](const QUrl& direccion) {
                         recibirDireccion(store, direccion, preferirBarra);
                     });
}

void avisarSinLlavero(Store& store, std::function<bool()> llaveroDisponible) {
    auto avisado = std::make_shared<bool>(false);
    QObject::connect(&store, &Store::perfilCambiado, &store,
                     [&store, avisado, llaveroDisponible = std::move(llaveroDisponible)] {
                         if (*avisado || !store.perfil() || llaveroDisponible()) return;
                         *avisado = true;
                         store.setNota(mensajeSinLlavero());
                     });
}

QString mensajeSinLlavero() {
    return QStringLiteral("No encontramos el llavero del sistema, así que tu sesión no se "
                          "guardará: la próxima vez que abras Velkaro Music tendrás que iniciar "
                          "sesión otra vez.");
}

bool abrirEnNavegador(const QUrl& direccion) {
    return Lanzador::abrir(direccion);
}

bool esperarEscrituras(const Store& store, std::chrono::milliseconds limite) {
    if (store.enCamino() <= 0) return true;
    QEventLoop bucle;
    QTimer sondeo;
    QElapsedTimer reloj;
    reloj.start();
    // The store has no signal for its counter: look at it often while its tasks run.
    QObject::connect(&sondeo, &QTimer::timeout, &bucle, [&] {
        if (store.enCamino() <= 0 || reloj.elapsed() >= limite.count()) bucle.quit();
    });
    sondeo.start(20);
    bucle.exec();
    return store.enCamino() <= 0;
}

namespace {

// The text of one payload value; absent for a null value or one without a text form.
std::optional<QString> textoDeValor(QVariant valor) {
    if (valor.metaType().id() == QMetaType::QJsonValue) valor = valor.toJsonValue().toVariant();
    switch (valor.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return std::nullopt;
    case QMetaType::Bool:
        return valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(valor.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(valor.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        // JSON payloads carry every number as a double: whole ones read without a fraction.
        const double d = valor.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QJsonValue json = QJsonValue::fromVariant(valor);
        return json.isArray()
                   ? QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact))
                   : QString::fromUtf8(
                         QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    }
    default:
        if (!valor.canConvert<QString>()) return std::nullopt;
        return valor.toString();
    }
}

} // namespace

QMap<QString, QString> datosDeNotificacion(const QVariantMap& datos) {
    QMap<QString, QString> texto;
    for (auto it = datos.cbegin(); it != datos.cend(); ++it)
        if (const std::optional<QString> valor = textoDeValor(it.value()))
            texto.insert(it.key(), *valor);
    return texto;
}
