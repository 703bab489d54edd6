#include "MusicUI/shell/AjustesNotificaciones.h"

#include <QList>
#include <QStandardPaths>

std::optional<ProgramaAjustes>
programaAjustesNotificaciones(const std::function<QString(const QString&)>& buscar,
                              const QString& escritorio) {
    const QStringList kcm{QStringLiteral("kcm_notifications")};
    const QList<ProgramaAjustes> gnome{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}}};
    const QList<ProgramaAjustes> kde{{QStringLiteral("systemsettings"), kcm},
                                     {QStringLiteral("kcmshell6"), kcm},
                                     {QStringLiteral("kcmshell5"), kcm}};
    const bool enKde =
        escritorio.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    const QList<ProgramaAjustes> orden = enKde ? kde + gnome : gnome + kde;
    for (const ProgramaAjustes& candidato : std::as_const(orden)) {
        const QString ruta = buscar(candidato.programa);
        if (!ruta.isEmpty()) return ProgramaAjustes{ruta, candidato.argumentos};
    }
    return std::nullopt;
}

std::optional<ProgramaAjustes> programaAjustesNotificaciones() {
    return programaAjustesNotificaciones(
        [](const QString& programa) { return QStandardPaths::findExecutable(programa); },
        qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}
