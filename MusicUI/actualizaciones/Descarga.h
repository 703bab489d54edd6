#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// One download of a remote file into `destino`, streamed to disk, with progress reports. Its
// own session keeps no cache and no cookies. One object serves one download.
class Descarga {
public:
    // No more than `limite` bytes are ever written: the address comes from an unsigned record,
    // and an endless answer must not fill the disk before the signature is checked. Nor does
    // the transfer last longer than `plazo` (plazoPara(limite) when not given): a server that
    // sends a byte now and then would otherwise hold the updater forever.
    Descarga(QString destino, std::function<void(double)> progreso, qint64 limite,
             std::optional<std::chrono::milliseconds> plazo = std::nullopt);

    // Returns once the file is stored at `destino`. Throws ErrorTexto "Descarga fallida" without
    // an HTTP answer or for a status other than 200, "Descarga incompleta" when the transfer
    // ends early, "Descarga demasiado grande" as soon as the answer announces or sends more
    // than the limit, "La descarga tardó demasiado" when its time runs out, or the platform's
    // text when the file cannot be written.
    QCoro::Task<> bajar(QUrl url);

    // A bytes-written report: a fraction goes to `progreso` when it is whole (≥ 1) or at least
    // one percentage point above the last one reported; without a total size nothing does.
    void avanzar(qint64 recibidos, qint64 total);

    // Time without data after which a transfer counts as failed.
    static constexpr int kSinDatosMs = 60000;
    // The largest release archive downloaded, whatever the record says: far above any build of
    // the application.
    static constexpr qint64 kMaxPaquete = 512LL * 1024 * 1024;
    // The whole transfer's time: a few minutes, plus the time `limite` bytes take at a slow
    // connection's pace (a slower one still has the manual download in the browser).
    static constexpr std::chrono::milliseconds kPlazoMinimo = std::chrono::minutes(5);
    static constexpr qint64 kBytesPorSegundoMinimos = 64 * 1024;
    static std::chrono::milliseconds plazoPara(qint64 limite);

private:
    QString destino_;
    std::function<void(double)> progreso_;
    qint64 limite_;
    std::chrono::milliseconds plazo_;
    double ultimo_ = -1;
};
