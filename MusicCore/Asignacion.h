#pragma once

#include "MusicCore/Enumeracion.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One member in one team role for one date of an event, with the answer and the last notice.
struct Asignacion {
    enum class Estado { pendiente, confirmado, declinado };

    QString id;
    QString eventoID;
    // The date's key (Instancia::fechaInstancia): absent for a one-off event and the first date.
    std::optional<QDateTime> fechaInstancia;
    QString miembroID;
    std::optional<QString> equipoID;
    std::optional<QString> rolID;
    Estado estado = Estado::pendiente;
    QString notas;
    std::optional<QString> firmaNotificada;
    std::optional<QDateTime> notificadaEn;

    Asignacion() = default;
    // The date, notes and notice fields always take their defaults here.
    Asignacion(QString id, QString eventoID, QString miembroID, std::optional<QString> equipoID,
               std::optional<QString> rolID, Estado estado);

    // Team and role of the assignment, "equipo|rol", each side empty when absent.
    QString firma() const;
    // Whether the member still has to be told: never when declined, otherwise when the last
    // notice named another team or role, or there was none.
    bool porAvisar() const;
    // Whether the member has been sent the assignment (or has answered it).
    bool enviada() const;
};

template <> struct CasosDe<Asignacion::Estado> {
    static constexpr std::array todos{Asignacion::Estado::pendiente, Asignacion::Estado::confirmado,
                                      Asignacion::Estado::declinado};
};

QString crudo(Asignacion::Estado estado);
QString nombre(Asignacion::Estado estado);
QString simbolo(Asignacion::Estado estado);

bool operator==(const Asignacion& a, const Asignacion& b);
size_t qHash(const Asignacion& asignacion, size_t semilla = 0);
