#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One church: the unit to which every other record belongs.
struct Iglesia {
    QString id;
    QString nombre;
    QString zonaHoraria = QStringLiteral("America/Monterrey");
    QString codigoSolicitud;
    bool correosActivos = false;

    Iglesia() = default;
    Iglesia(QString id, QString nombre);

    QJsonObject aJson() const;
    static std::optional<Iglesia> desdeJson(const QJsonObject& objeto);
};

bool operator==(const Iglesia& a, const Iglesia& b);
size_t qHash(const Iglesia& iglesia, size_t semilla = 0);
