#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The church's setting for the song assistant, as the backend shows it (never the key).
struct AjustesClaude {
    QString claveFin; // last characters of the stored key
    qint64 usos = 0;  // songs completed with the key
    std::optional<QString> error;

    // A key is set.
    bool activo() const { return !claveFin.isEmpty(); }

    static AjustesClaude desdeJson(const QJsonObject& o);
};

// The assistant's proposal for one song. Every key is required except "bpm".
struct PropuestaCancion {
    bool encontrada = false;
    QString titulo;
    QString artista;
    QString tono;
    std::optional<qint64> bpm;
    QString compas;
    QString genero;
    QStringList etiquetas;
    QString letra;
    QString notas;
    QString youtubeURL;
    QString spotifyURL;

    static PropuestaCancion desdeJson(const QJsonObject& o);
};

bool operator==(const AjustesClaude& a, const AjustesClaude& b);
bool operator==(const PropuestaCancion& a, const PropuestaCancion& b);
