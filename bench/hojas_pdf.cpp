// The PDF of a 10-song service with its cover: how long building the whole document takes
// (cold, the first document of the process, then the median and slowest of 20 more), and how
// large it is. It must stay well under a second. Run by hand (Release), with a display or
// QT_QPA_PLATFORM=offscreen: bench_hojas_pdf

#include "MusicUI/pdf/HojasPDF.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// About 60 lines: sections, chord lines over lyrics and lines with inline chords.
QString letra(int n) {
    QStringList lineas;
    for (int s = 0; s < 6; ++s) {
        lineas << QStringLiteral("[Verso %1]").arg(s + 1);
        for (int i = 0; i < 4; ++i) {
            lineas << QStringLiteral("G        D/F#      Em7       C");
            lineas << QStringLiteral("Cantaré de tu amor por siempre, canción %1 línea %2")
                          .arg(n)
                          .arg(i);
            lineas << QStringLiteral("[Am]Santo es el [C]Señor, [G]digno de [D]gloria");
        }
        lineas << QString();
    }
    return lineas.join(u'\n');
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QList<std::pair<Cancion, QString>> canciones;
    HojasPDF::Portada portada{QStringLiteral("Alabanza y Adoración Dominical"),
                              QStringLiteral("Domingo, 15 de marzo · 11:00"),
                              {}};
    for (int i = 0; i < 10; ++i) {
        Cancion c(QString::number(i), QStringLiteral("ig"),
                  QStringLiteral("Canción de adoración %1").arg(i),
                  QStringLiteral("María José de la Concepción Hernández"), QStringLiteral("G"), 72,
                  QStringLiteral("Himno"), letra(i), {});
        c.notas = QStringLiteral("Repetir el coro al final.");
        canciones.append({c, i % 2 ? QStringLiteral("A") : QString()});
        portada.orden << c.titulo + QStringLiteral(" — G");
    }
    QTextStream salida(stdout);
    QElapsedTimer reloj;
    reloj.start();
    const QByteArray primero = HojasPDF::crear(canciones, portada);
    salida << "primer documento: " << reloj.nsecsElapsed() / 1000000.0 << " ms, "
           << primero.size() / 1024 << " KiB\n";
    std::vector<double> tiempos;
    for (int i = 0; i < 20; ++i) {
        reloj.start();
        const QByteArray bytes = HojasPDF::crear(canciones, portada);
        tiempos.push_back(reloj.nsecsElapsed() / 1000000.0);
        if (bytes.isEmpty()) return 1;
    }
    std::sort(tiempos.begin(), tiempos.end());
    salida << "mediana: " << tiempos.at(tiempos.size() / 2)
           << " ms, la más lenta: " << tiempos.back() << " ms (10 canciones y portada)\n";
    return 0;
}
