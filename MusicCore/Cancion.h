#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One song of a church's library; `letra` holds the lyrics with chords as plain text.
struct Cancion {
    QString id;
    QString iglesiaID;
    QString titulo;
    QString artista;
    // The key `letra` is written in; empty means no key.
    QString tono;
    std::optional<qint64> bpm;
    QString compas = QStringLiteral("4/4");
    QString letra;
    QString spotifyURL;
    QString youtubeURL;
    QString genero;
    QString notas;
    QStringList etiquetas;
    bool activa = true;

    Cancion() = default;
    // The genre comes before the lyrics here; the time signature, links, notes and `activa`
    // always take their defaults.
    Cancion(QString id, QString iglesiaID, QString titulo, QString artista, QString tono,
            std::optional<qint64> bpm, QString genero, QString letra, QStringList etiquetas);

    QJsonObject aJson() const;
    static std::optional<Cancion> desdeJson(const QJsonObject& objeto);
};

bool operator==(const Cancion& a, const Cancion& b);
size_t qHash(const Cancion& cancion, size_t semilla = 0);
