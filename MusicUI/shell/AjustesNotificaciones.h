#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A desktop's page of notification settings: the program that shows it and its arguments.
struct ProgramaAjustes {
    QString programa;
    QStringList argumentos;

    bool operator==(const ProgramaAjustes&) const = default;
};

// The notification settings of this desktop, where a settings program is found: GNOME's
// "gnome-control-center notifications", KDE's "systemsettings kcm_notifications", "kcmshell6
// kcm_notifications" or "kcmshell5 kcm_notifications"; the running desktop's own first
// (`escritorio` as in XDG_CURRENT_DESKTOP, a colon-separated list of names). `buscar` gives a
// program's path, empty when it is not there. None when no program is found.
std::optional<ProgramaAjustes>
programaAjustesNotificaciones(const std::function<QString(const QString&)>& buscar,
                              const QString& escritorio);
// The same on this computer: programs on PATH, the desktop of XDG_CURRENT_DESKTOP.
std::optional<ProgramaAjustes> programaAjustesNotificaciones();
