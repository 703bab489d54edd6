#include "MusicCore/Repeticion.h"

QString crudo(Repeticion repeticion) {
    switch (repeticion) {
    case Repeticion::ninguna:
        return QStringLiteral("ninguna");
    case Repeticion::semanal:
        return QStringLiteral("semanal");
    case Repeticion::quincenal:
        return QStringLiteral("quincenal");
    case Repeticion::mensual:
        return QStringLiteral("mensual");
    }
    return QString();
}

QString nombre(Repeticion repeticion) {
    switch (repeticion) {
    case Repeticion::ninguna:
        return QStringLiteral("No se repite");
    case Repeticion::semanal:
        return QStringLiteral("Cada semana");
    case Repeticion::quincenal:
        return QStringLiteral("Cada 2 semanas");
    case Repeticion::mensual:
        return QStringLiteral("Cada mes");
    }
    return QString();
}
