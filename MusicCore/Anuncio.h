#pragma once

#include "MusicCore/Enumeracion.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// An announcement for the whole church, one team or one event.
struct Anuncio {
    enum class Audiencia { todos, equipo, evento };

    QString id;
    QString titulo;
    QString contenido;
    std::optional<QString> autorID;
    Audiencia audiencia = Audiencia::todos;
    // Read only when the audience is `equipo`, respectively `evento`.
    std::optional<QString> equipoID;
    std::optional<QString> eventoID;
    bool fijado = false;
    QDateTime creado;
    bool avisar = true;

    Anuncio() = default;
    // The audience, team, event and `avisar` always take their defaults here.
    Anuncio(QString id, QString titulo, QString contenido, std::optional<QString> autorID,
            bool fijado, QDateTime creado);

    QJsonObject aJson() const;
    static std::optional<Anuncio> desdeJson(const QJsonObject& objeto);
};

template <> struct CasosDe<Anuncio::Audiencia> {
    static constexpr std::array todos{Anuncio::Audiencia::todos, Anuncio::Audiencia::equipo,
                                      Anuncio::Audiencia::evento};
};

QString crudo(Anuncio::Audiencia audiencia);

bool operator==(const Anuncio& a, const Anuncio& b);
size_t qHash(const Anuncio& anuncio, size_t semilla = 0);
