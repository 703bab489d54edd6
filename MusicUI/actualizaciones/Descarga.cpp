#include "MusicUI/actualizaciones/Descarga.h"

#include "MusicUI/actualizaciones/Actualizaciones.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

Descarga::Descarga(QString destino, std::function<void(double)> progreso, qint64 limite,
                   std::optional<std::chrono::milliseconds> plazo)
    : destino_(std::move(destino))
    , progreso_(std::move(progreso))
    , limite_(limite)
    , plazo_(plazo.value_or(plazoPara(limite))) {}

std::chrono::milliseconds Descarga::plazoPara(qint64 limite) {
    return kPlazoMinimo +
           std::chrono::milliseconds(std::max<qint64>(limite, 0) / kBytesPorSegundoMinimos * 1000);
}

void Descarga::avanzar(qint64 recibidos, qint64 total) {
    if (total < 1) return;
    const double f = double(recibidos) / double(total);
    if (f < 1 && f - ultimo_ < 0.01) return;
    ultimo_ = f;
    if (progreso_) progreso_(f);
}

QCoro::Task<> Descarga::bajar(QUrl url) {
    QNetworkAccessManager red;
    QNetworkRequest pedido = pedidoSinCache(url, kSinDatosMs);
    const QString parcial = destino_ + QStringLiteral(".parcial");
    QFile archivo(parcial);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErrorTexto(archivo.errorString());

    std::unique_ptr<QNetworkReply> respuesta(red.get(pedido));
    bool escrito = true;
    bool excedido = false;
    bool vencida = false;
    qint64 guardados = 0;
    // Only a 200 answer's body is stored; any other answer's body is dropped. Bytes past the
    // limit end the transfer instead of reaching the disk.
    auto guardar = [&] {
        if (excedido || vencida) return;
        if (respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            respuesta->readAll();
            return;
        }
        const QByteArray parte = respuesta->readAll();
        if (parte.size() > limite_ - guardados) {
            excedido = true;
            respuesta->abort();
            return;
        }
        guardados += parte.size();
        if (escrito && archivo.write(parte) != parte.size()) escrito = false;
    };
    // An answer that announces more than the limit is not read at all.
    QObject::connect(respuesta.get(), &QNetworkReply::metaDataChanged, respuesta.get(), [&] {
        const QVariant largo = respuesta->header(QNetworkRequest::ContentLengthHeader);
        if (largo.isValid() && largo.toLongLong() > limite_ && !excedido) {
            excedido = true;
            respuesta->abort();
        }
    });
    // The transfer timeout only counts time without data; this counts the whole transfer.
    QTimer plazo;
    plazo.setSingleShot(true);
    QObject::connect(&plazo, &QTimer::timeout, respuesta.get(), [&] {
        vencida = true;
        respuesta->abort();
    });
    plazo.start(plazo_);
    QObject::connect(respuesta.get(), &QIODevice::readyRead, respuesta.get(), guardar);
    QObject::connect(respuesta.get(), &QNetworkReply::downloadProgress, respuesta.get(),
                     [this](qint64 recibidos, qint64 total) { avanzar(recibidos, total); });
    co_await respuesta.get();
    plazo.stop();
    guardar();

    if (excedido) {
        archivo.remove();
        throw ErrorTexto(QStringLiteral("Descarga demasiado grande"));
    }
    if (vencida) {
        archivo.remove();
        throw ErrorTexto(QStringLiteral("La descarga tardó demasiado"));
    }
    const QVariant estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!estado.isValid() || estado.toInt() != 200) {
        archivo.remove();
        throw ErrorTexto(QStringLiteral("Descarga fallida"));
    }
    if (respuesta->error() != QNetworkReply::NoError) {
        archivo.remove();
        throw ErrorTexto(QStringLiteral("Descarga incompleta"));
    }
    if (!escrito || !archivo.flush()) {
        const QString problema = archivo.errorString();
        archivo.remove();
        throw ErrorTexto(problema);
    }
    archivo.close();
    QFile::remove(destino_);
    if (!QFile::rename(parcial, destino_)) {
        QFile::remove(parcial);
        throw ErrorTexto(QStringLiteral("No se pudo guardar la descarga"));
    }
}
