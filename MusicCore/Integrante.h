#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A member's membership in a team; identified by the pair of team and member ids.
struct Integrante {
    QString equipoID;
    QString miembroID;
    bool esLider = false;

    Integrante() = default;
    Integrante(QString equipoID, QString miembroID, bool esLider);

    QJsonObject aJson() const;
    static std::optional<Integrante> desdeJson(const QJsonObject& objeto);
};

bool operator==(const Integrante& a, const Integrante& b);
size_t qHash(const Integrante& integrante, size_t semilla = 0);
