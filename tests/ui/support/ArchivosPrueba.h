#pragma once

// File and process helpers shared by the updater's tests of several areas (header only: each
// area links its own support library).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

// Writes a file (and its folders), executable for everyone when asked; false on failure.
inline bool escribir(const QString& ruta, const QByteArray& bytes, bool ejecutable = false) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        archivo.write(bytes) != bytes.size())
        return false;
    archivo.close();
    return !ejecutable || archivo.setPermissions(archivo.permissions() | QFile::ExeOwner |
                                                 QFile::ExeGroup | QFile::ExeOther);
}

// A file's bytes; empty when it cannot be read.
inline QByteArray leer(const QString& ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

// The id of a process that has ended (0 when none could be started): an install script given
// it does not wait.
inline qint64 pidTerminado() {
    QProcess proceso;
    proceso.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    if (!proceso.waitForStarted()) return 0;
    const qint64 pid = proceso.processId();
    proceso.kill();
    proceso.waitForFinished();
    return pid;
}
