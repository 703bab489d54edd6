#include "MusicUI/shell/FotosMiembros.h"

#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/ConLaAplicacion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// Room for a few hundred avatar pictures; the cost of each is its size in kilobytes.
constexpr int kPresupuestoKB = 64 * 1024;
// Pictures are refused before decoding past this many pixels (a small file may claim a huge
// size and exhaust memory).
constexpr qint64 kPixelesMaximos = 25'000'000;
constexpr int kEsperaMs = 30'000;

QPointer<FotosMiembros>& unica() {
    static QPointer<FotosMiembros> fotos;
    return fotos;
}

void instalarFuente() {
    FotosAvatar::instancia().setFuente([](const QString& ruta) {
        // Avatars painted while the application object goes away find no loader any more.
        FotosMiembros* fotos = unica().data();
        return fotos ? fotos->foto(ruta) : QPixmap();
    });
}

} // namespace

FotosMiembros& FotosMiembros::instancia() {
    if (!unica()) {
        Q_ASSERT(QCoreApplication::instance());
        unica() = new FotosMiembros(QCoreApplication::instance());
        borrarConLaAplicacion(unica());
        instalarFuente();
    }
    return *unica();
}

FotosMiembros::FotosMiembros(QObject* padre)
    : QObject(padre)
    , listas_(kPresupuestoKB) {}

void FotosMiembros::seguir(Store& store) {
    // A test (or an earlier screen) may have put a source of its own in place.
    instalarFuente();
    stores_.removeAll(QPointer<Store>());
    if (stores_.contains(QPointer<Store>(&store))) return;
    stores_.append(&store);
    connect(&store, &Store::fotosCambiadas, this, [] { FotosAvatar::instancia().avisar(); });
}

std::optional<QUrl> FotosMiembros::enlace(const QString& ruta) const {
    for (const QPointer<Store>& store : stores_) {
        if (!store) continue;
        const auto it = store->fotos().constFind(ruta);
        if (it != store->fotos().cend()) return *it;
    }
    return std::nullopt;
}

bool FotosMiembros::enlaceValido(const QUrl& enlace) {
    const QString esquema = enlace.scheme();
    return enlace.isValid() && !enlace.host().isEmpty() &&
           (esquema == QLatin1String("https") || esquema == QLatin1String("http"));
}

QPixmap FotosMiembros::foto(const QString& ruta) {
    const std::optional<QUrl> direccion = enlace(ruta);
    if (!direccion) return QPixmap();
    // A new link for the same path is another picture as far as the cache knows.
    const QString clave = ruta + u'\n' + direccion->toString(QUrl::FullyEncoded);
    if (const QImage* lista = listas_.object(clave)) return QPixmap::fromImage(*lista);
    if (fallidas_.contains(clave) || enCurso_.contains(clave)) return QPixmap();
    if (!enlaceValido(*direccion)) {
        fallidas_.insert(clave);
        return QPixmap();
    }
    descargar(clave, ruta, *direccion);
    return QPixmap();
}

void FotosMiembros::descargar(const QString& clave, const QString& ruta, const QUrl& enlace) {
    QNetworkRequest pedido(enlace);
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::NoLessSafeRedirectPolicy);
    pedido.setTransferTimeout(kEsperaMs);
    QNetworkReply* respuesta = red_.get(pedido);
    enCurso_.insert(clave, respuesta);
    connect(respuesta, &QNetworkReply::downloadProgress, respuesta,
            [respuesta](qint64 recibidos, qint64 total) {
                if (recibidos > kBytesMaximos || total > kBytesMaximos) respuesta->abort();
            });
    connect(respuesta, &QNetworkReply::finished, this,
            [this, respuesta, clave, ruta] { terminar(respuesta, clave, ruta); });
}

void FotosMiembros::terminar(QNetworkReply* respuesta, const QString& clave, const QString& ruta) {
    enCurso_.remove(clave);
    respuesta->deleteLater();
    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage imagen;
    // A redirect may only have led to another web address.
    if (respuesta->error() == QNetworkReply::NoError && estado >= 200 && estado < 300 &&
        enlaceValido(respuesta->url())) {
        const QByteArray bytes = respuesta->read(kBytesMaximos + 1);
        if (bytes.size() <= kBytesMaximos) imagen = decodificar(bytes);
    }
    if (imagen.isNull()) {
        fallidas_.insert(clave);
        emit descargaTerminada(ruta, false);
        return;
    }
    const int costo = std::max<qint64>(1, imagen.sizeInBytes() / 1024);
    listas_.insert(clave, new QImage(std::move(imagen)), costo);
    emit descargaTerminada(ruta, true);
    FotosAvatar::instancia().avisar();
}

QImage FotosMiembros::decodificar(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader lector(&buffer);
    // Photos are raster pictures; documents such as SVG are not drawn from outside sources.
    static const QList<QByteArray> formatos{"jpeg", "png", "webp"};
    if (!formatos.contains(lector.format())) return QImage();
    const QSize tamano = lector.size();
    if (tamano.isEmpty() || qint64(tamano.width()) * tamano.height() > kPixelesMaximos)
        return QImage();
    if (std::max(tamano.width(), tamano.height()) > kLadoMaximo) {
        QSize reducido = tamano.scaled(kLadoMaximo, kLadoMaximo, Qt::KeepAspectRatio);
        lector.setScaledSize(reducido.expandedTo(QSize(1, 1)));
    }
    return lector.read();
}
