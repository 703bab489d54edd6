// The song library with 3,000 songs: how long one keystroke's filtering and sorting takes, and
// a header click's re-sort. Run by hand (Release): bench_biblioteca

#include "MusicUI/canciones/Biblioteca.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QList<Cancion> canciones;
    const QStringList artistas{QStringLiteral("Andrea Solís"), QStringLiteral("Coro Casa de Luz"),
                               QStringLiteral("María José de la Concepción Hernández")};
    for (int i = 0; i < 3000; ++i)
        canciones.append(Cancion(QString::number(i), QStringLiteral("ig"),
                                 QStringLiteral("Canción de adoración %1").arg(i),
                                 artistas.at(i % artistas.size()), QStringLiteral("G"), 70,
                                 QStringLiteral("Himno"), QString(),
                                 {QStringLiteral("lenta"), QStringLiteral("domingo")}));
    QTextStream salida(stdout);
    const QList<OrdenBiblioteca> porTitulo{{ColumnaBiblioteca::titulo, true}};
    const QString busqueda = QStringLiteral("adoracion 29");
    ModeloBiblioteca modelo;
    QElapsedTimer reloj;
    // One keystroke at a time, as typing grows the search.
    for (qsizetype n = 0; n <= busqueda.size(); ++n) {
        reloj.start();
        modelo.setFilas(filasBiblioteca(canciones, std::nullopt, busqueda.left(n), porTitulo));
        salida << "búsqueda \"" << busqueda.left(n) << "\": " << modelo.rowCount() << " filas, "
               << reloj.nsecsElapsed() / 1000 << " µs\n";
    }
    reloj.start();
    modelo.setFilas(filasBiblioteca(canciones, std::nullopt, QString(),
                                    {{ColumnaBiblioteca::artista, false}, porTitulo.first()}));
    salida << "orden por artista: " << reloj.nsecsElapsed() / 1000 << " µs\n";
    return 0;
}
