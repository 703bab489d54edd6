#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A role within a team that people are assigned to at events.
struct RolEquipo {
    QString id;
    QString equipoID;
    QString nombre;
    QString color = QStringLiteral("#1E6BFF");
    // Absent means no limit; 0 is a limit.
    std::optional<qint64> maximo;
    QStringList combinables;

    RolEquipo() = default;
    RolEquipo(QString id, QString equipoID, QString nombre, std::optional<qint64> maximo);

    // Whether the same person may also hold the role `otroID` at one event. Only this role's
    // own list counts, so the relation is not symmetric.
    bool combina(const QString& otroID) const;

    QJsonObject aJson() const;
    static std::optional<RolEquipo> desdeJson(const QJsonObject& objeto);
};

bool operator==(const RolEquipo& a, const RolEquipo& b);
size_t qHash(const RolEquipo& rol, size_t semilla = 0);
