#include "MusicCore/Asignacion.h"

#include "MusicCore/Valores.h"

Asignacion::Asignacion(QString id_, QString eventoID_, QString miembroID_,
                       std::optional<QString> equipoID_, std::optional<QString> rolID_,
                       Estado estado_)
    : id(std::move(id_))
    , eventoID(std::move(eventoID_))
    , miembroID(std::move(miembroID_))
    , equipoID(std::move(equipoID_))
    , rolID(std::move(rolID_))
    , estado(estado_) {}

QString Asignacion::firma() const {
    return equipoID.value_or(QString()) + QLatin1Char('|') + rolID.value_or(QString());
}

bool Asignacion::porAvisar() const {
    if (estado == Estado::declinado) return false;
    return !firmaNotificada || !mismoTexto(*firmaNotificada, firma());
}

bool Asignacion::enviada() const {
    return notificadaEn.has_value() || firmaNotificada.has_value() || estado != Estado::pendiente;
}

QString crudo(Asignacion::Estado estado) {
    switch (estado) {
    case Asignacion::Estado::pendiente:
        return QStringLiteral("pendiente");
    case Asignacion::Estado::confirmado:
        return QStringLiteral("confirmado");
    case Asignacion::Estado::declinado:
        return QStringLiteral("declinado");
    }
    return QString();
}

QString nombre(Asignacion::Estado estado) {
    switch (estado) {
    case Asignacion::Estado::pendiente:
        return QStringLiteral("Pendiente");
    case Asignacion::Estado::confirmado:
        return QStringLiteral("Confirmado");
    case Asignacion::Estado::declinado:
        return QStringLiteral("Declinado");
    }
    return QString();
}

QString simbolo(Asignacion::Estado estado) {
    switch (estado) {
    case Asignacion::Estado::pendiente:
        return QStringLiteral("clock");
    case Asignacion::Estado::confirmado:
        return QStringLiteral("checkmark.circle.fill");
    case Asignacion::Estado::declinado:
        return QStringLiteral("xmark.circle.fill");
    }
    return QString();
}

bool operator==(const Asignacion& a, const Asignacion& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.eventoID, b.eventoID) &&
           a.fechaInstancia == b.fechaInstancia && mismoTexto(a.miembroID, b.miembroID) &&
           mismoTextoOpcional(a.equipoID, b.equipoID) && mismoTextoOpcional(a.rolID, b.rolID) &&
           a.estado == b.estado && mismoTexto(a.notas, b.notas) &&
           mismoTextoOpcional(a.firmaNotificada, b.firmaNotificada) &&
           a.notificadaEn == b.notificadaEn;
}

size_t qHash(const Asignacion& a, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, a.id);
    combinarHash(h, a.eventoID);
    combinarHash(h, a.fechaInstancia);
    combinarHash(h, a.miembroID);
    combinarHash(h, a.equipoID);
    combinarHash(h, a.rolID);
    combinarHash(h, a.estado);
    combinarHash(h, a.notas);
    combinarHash(h, a.firmaNotificada);
    combinarHash(h, a.notificadaEn);
    return h;
}
