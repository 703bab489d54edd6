#include "MusicCore/RolApp.h"

QString crudo(RolApp rol) {
    switch (rol) {
    case RolApp::colaborador:
        return QStringLiteral("colaborador");
    case RolApp::lider:
        return QStringLiteral("lider");
    case RolApp::organizador:
        return QStringLiteral("organizador");
    case RolApp::admin:
        return QStringLiteral("admin");
    }
    return QString();
}

QString nombre(RolApp rol) {
    switch (rol) {
    case RolApp::colaborador:
        return QStringLiteral("Colaborador");
    case RolApp::lider:
        return QStringLiteral("L\u00EDder");
    case RolApp::organizador:
        return QStringLiteral("Organizador");
    case RolApp::admin:
        return QStringLiteral("Admin");
    }
    return QString();
}
