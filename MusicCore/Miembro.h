#pragma once

#include "MusicCore/Avisos.h"
#include "MusicCore/Enumeracion.h"
#include "MusicCore/RolApp.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One person in one church, with or without a user account.
struct Miembro {
    enum class Estado { pendiente, activo, inactivo };

    QString id;
    QString iglesiaID;
    std::optional<QString> perfilID;
    QString nombre;
    QString correo;
    QString telefono;
    QString bio;
    RolApp rol = RolApp::colaborador;
    Estado estado = Estado::activo;
    QList<QDateTime> fechasBloqueadas;
    std::optional<QString> fotoRuta;
    Avisos avisos;
    QString solicitudMotivo;
    QStringList solicitudEquipos;

    Miembro() = default;
    Miembro(QString id, QString iglesiaID, QString nombre, QString correo, RolApp rol);

    // Up to two initials for the avatar: first character of the first two space-separated
    // words, upper-cased.
    QString iniciales() const;
    // True exactly when perfilID is present, even when it is empty text.
    bool tieneCuenta() const { return perfilID.has_value(); }

    QJsonObject aJson() const;
    static std::optional<Miembro> desdeJson(const QJsonObject& objeto);
};

template <> struct CasosDe<Miembro::Estado> {
    static constexpr std::array todos{Miembro::Estado::pendiente, Miembro::Estado::activo,
                                      Miembro::Estado::inactivo};
};

QString crudo(Miembro::Estado estado);

bool operator==(const Miembro& a, const Miembro& b);
size_t qHash(const Miembro& miembro, size_t semilla = 0);
