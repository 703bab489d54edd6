#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// Results of the church and account procedures.

// The church's invitation link and when its code expires (absent when the backend's date could
// not be read; the link still works).
struct EnlaceInvitacion {
    QUrl url;
    std::optional<QDateTime> expira;
};

// One of the user's churches as an account deletion affects it.
struct IglesiaAfectada {
    QString nombre;
    bool seBorra = false; // deleted together with the account
};

bool operator==(const EnlaceInvitacion& a, const EnlaceInvitacion& b);
bool operator==(const IglesiaAfectada& a, const IglesiaAfectada& b);
