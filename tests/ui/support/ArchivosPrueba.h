#pragma once

// File and process helpers shared by the updater's tests of several areas (header only: each
// area links its own support library).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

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

// The repository's top folder (the tests are built from its tests/ folder), whatever the
// folder the test runs in.
inline QString repositorio() {
    return QDir::cleanPath(QStringLiteral(QT_TESTCASE_SOURCEDIR "/.."));
}

// Runs a program to its end; its exit code (-1 when it could not run or crashed).
inline int correr(const QString& programa, const QStringList& argumentos,
                  const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proceso.setStandardOutputFile(QProcess::nullDevice());
    proceso.start(programa, argumentos);
    if (!proceso.waitForFinished(120000) || proceso.exitStatus() != QProcess::NormalExit) return -1;
    return proceso.exitCode();
}

// An Ed25519 key pair made for the test: the private key's file and the public key's bytes.
struct Clave {
    QString archivo;
    QByteArray publica;
};

inline Clave nuevaClave(const QString& carpeta, const QString& nombre) {
    Clave clave{carpeta + "/" + nombre + ".pem", {}};
    const QString der = carpeta + "/" + nombre + ".der";
    if (correr("openssl", {"genpkey", "-algorithm", "ed25519", "-out", clave.archivo}) != 0 ||
        correr("openssl",
               {"pkey", "-in", clave.archivo, "-pubout", "-outform", "DER", "-out", der}) != 0)
        return clave;
    clave.publica = leer(der).right(32);
    return clave;
}

// The detached signature scripts/release makes: Ed25519 over the file's SHA-256.
inline QByteArray firmar(const QString& archivo, const Clave& clave) {
    const QString resumen = archivo + ".resumen";
    const QString firma = archivo + ".firma";
    if (correr("openssl", {"dgst", "-sha256", "-binary", "-out", resumen, archivo}) != 0 ||
        correr("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", clave.archivo, "-in", resumen,
                           "-out", firma}) != 0)
        return {};
    return leer(firma);
}
