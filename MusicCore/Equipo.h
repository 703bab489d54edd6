#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One team of a church.
struct Equipo {
    QString id;
    QString iglesiaID;
    QString nombre;
    QString descripcion;
    QString color = QStringLiteral("#1E6BFF");
    QString icono = QStringLiteral("music.note");
    bool activo = true;
    double orden = 0;

    Equipo() = default;
    // The description comes last here, although the record declares it before the colour.
    Equipo(QString id, QString iglesiaID, QString nombre, QString color, QString icono,
           QString descripcion);

    QJsonObject aJson() const;
    static std::optional<Equipo> desdeJson(const QJsonObject& objeto);
};

bool operator==(const Equipo& a, const Equipo& b);
size_t qHash(const Equipo& equipo, size_t semilla = 0);
