#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

// Stand-in programs in a folder of their own, put alone on PATH while it lives ($BROWSER
// unset): each writes its arguments, one per line, to one file, prints them to standard error
// and ends with the exit status given.
class ProgramasFalsos {
public:
    explicit ProgramasFalsos(const QStringList& programas, int salida = 0)
        : path_(qgetenv("PATH"))
        , browser_(qgetenv("BROWSER")) {
        for (const QString& programa : programas) {
            QFile guion(carpeta_.filePath(programa));
            guion.open(QIODevice::WriteOnly);
            guion.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n"
                                       "echo \"$@\" >&2\nexit %2\n")
                            .arg(registro(), QString::number(salida))
                            .toUtf8());
            guion.close();
            guion.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", carpeta_.path().toUtf8());
        qunsetenv("BROWSER");
    }
    ~ProgramasFalsos() {
        qputenv("PATH", path_);
        if (!browser_.isEmpty()) qputenv("BROWSER", browser_);
    }
    QString registro() const { return carpeta_.filePath(QStringLiteral("abiertas")); }
    // The arguments of the one call, once it has written them.
    QStringList argumentos() const {
        QFile f(registro());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir carpeta_;
    QByteArray path_;
    QByteArray browser_;
};

// The desktops a click that opens something is tried on, as the data columns "programas",
// "salida" (for ProgramasFalsos) and "falla": no xdg-open (nor $BROWSER), an xdg-open that
// finds nothing to open with, and one that opens.
inline void escritoriosParaAbrir() {
    QTest::addColumn<QStringList>("programas");
    QTest::addColumn<int>("salida");
    QTest::addColumn<bool>("falla");
    QTest::newRow("sin xdg-open ni BROWSER") << QStringList() << 0 << true;
    QTest::newRow("xdg-open sin con qué abrir") << QStringList{"xdg-open"} << 3 << true;
    QTest::newRow("xdg-open que abre") << QStringList{"xdg-open"} << 0 << false;
}
