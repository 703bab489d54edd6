#include "Traducciones.h"

#include "DialogoArchivo.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void instalarTraducciones() {
    static bool instaladas = false;
    if (instaladas) return;
    instaladas = true;
    QCoreApplication* aplicacion = QCoreApplication::instance();
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
    // Our alerts keep their literal "OK".
    auto* qt = new QTranslator(aplicacion);
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // The translator installed last answers first.
    QCoreApplication::installTranslator(crearTextosDialogoArchivo(aplicacion));
}
