#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;
class Store;

// Downloads the members' photos for the avatars. A photo's address is the signed link a store
// holds for its storage path; pictures load in the background with one network manager, are
// kept decoded (by path and link, within a memory budget) and never downloaded twice at once.
// When one arrives every avatar repaints; while it loads, or when it fails, initials show.
// One for the whole process, owned by the application object.
class FotosMiembros : public QObject {
    Q_OBJECT
public:
    // Created on first use; installs itself as the avatars' photo source.
    static FotosMiembros& instancia();

    // Avatars show the photos whose links this store holds, for as long as it lives.
    void seguir(Store& store);

    // The loaded picture of the path; null while it loads, when it failed or when no store
    // followed has a link for it. Starts the download when needed.
    QPixmap foto(const QString& ruta);

    // Only web addresses are downloaded.
    static bool enlaceValido(const QUrl& enlace);
    // Largest photo file accepted, and the longest side a picture is kept at.
    static constexpr qint64 kBytesMaximos = 8 * 1024 * 1024;
    static constexpr int kLadoMaximo = 512;
    // Decodes a downloaded photo, reduced to kLadoMaximo; null for anything that is not one.
    static QImage decodificar(const QByteArray& bytes);

    int descargasEnCurso() const { return int(enCurso_.size()); }

signals:
    // A download ended, successfully or not.
    void descargaTerminada(const QString& ruta, bool cargada);

private:
    explicit FotosMiembros(QObject* padre);
    std::optional<QUrl> enlace(const QString& ruta) const;
    void descargar(const QString& clave, const QString& ruta, const QUrl& enlace);
    void terminar(QNetworkReply* respuesta, const QString& clave, const QString& ruta);

    QNetworkAccessManager red_;
    QList<QPointer<Store>> stores_;
    // Decoded pictures by "path\nlink"; the cost is their size in kilobytes. Images, not
    // pixmaps: the cache may outlive the windowing system at exit.
    QCache<QString, QImage> listas_;
    QHash<QString, QPointer<QNetworkReply>> enCurso_;
    // Path and link pairs that failed: not asked for again until the link changes.
    QSet<QString> fallidas_;
};
