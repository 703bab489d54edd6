#include "MusicUI/pdf/ArchivoPDF.h"

#include "MusicCore/Texto.h"
#include "MusicData/ErrorMusic.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <mutex>

namespace {

// The program's own temporary folder: made readable by the user only, and removed with the
// application object, files and all.
class CarpetaTemporal : public QObject {
public:
    explicit CarpetaTemporal(QObject* padre)
        : QObject(padre)
        , carpeta_(QDir::tempPath() + QStringLiteral("/velkaro-music-XXXXXX")) {
        setObjectName(QStringLiteral("carpetaTemporalPDF"));
    }
    QString ruta() const { return carpeta_.isValid() ? carpeta_.path() : QString(); }

private:
    QTemporaryDir carpeta_;
};

QString carpetaTemporal() {
    static std::mutex cerrojo;
    static QPointer<CarpetaTemporal> carpeta;
    const std::lock_guard<std::mutex> guarda(cerrojo);
    if (!carpeta) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return {};
        carpeta = new CarpetaTemporal(nullptr);
        // Owned by the application object, on its thread, whatever thread asked first.
        carpeta->moveToThread(app->thread());
        carpeta->setParent(app);
    }
    return carpeta->ruta();
}

void escribir(const QString& ruta, const QByteArray& bytes) {
    // An empty document is a failure, never an empty file on disk.
    if (bytes.isEmpty()) throw ErrorMusic(QStringLiteral("No se pudo crear el PDF."));
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size() ||
        !archivo.commit())
        throw ErrorMusic(QStringLiteral("No se pudo guardar el PDF en %1: %2")
                             .arg(QDir::toNativeSeparators(ruta), archivo.errorString()));
}

} // namespace

QString ArchivoPDF::nombreArchivo(const QString& nombre) {
    QString limpio;
    limpio.reserve(nombre.size());
    for (const QChar c : nombre) {
        const bool control = c.category() == QChar::Other_Control;
        limpio += (c == u'/' || c == u'\\' || c == QChar(0) || control) ? QChar(u'-') : c;
    }
    limpio = primerosGrafemas(limpio.trimmed(), 120).trimmed();
    if (limpio.isEmpty()) limpio = QStringLiteral("Evento");
    return limpio + QStringLiteral(".pdf");
}

void ArchivoPDF::guardar(const QString& ruta) const {
    escribir(ruta, crear ? crear() : QByteArray());
}

QString ArchivoPDF::temporal() const {
    const QString base = carpetaTemporal();
    const QString carpeta =
        base + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (base.isEmpty() || !QDir().mkpath(carpeta))
        throw ErrorMusic(QStringLiteral("No se pudo crear una carpeta temporal para el PDF."));
    const QString ruta = carpeta + QLatin1Char('/') + nombreArchivo(nombre);
    guardar(ruta);
    return ruta;
}
