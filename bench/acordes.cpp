// Speed of the chord engine over a library of generated chord sheets: transposing whole sheets,
// and reading every line as the sheet renderer does (split inline chords, else test for a chord
// line). Then single long lines, whose cost must grow with their length only. Build in Release:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench && build/bench/bench/bench_acordes
#include "MusicCore/Acordes.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QStringList palabras{
    u"Cristo"_s, u"vive"_s,  u"en"_s,           u"mi"_s,         u"coraz\u00F3n"_s,
    u"Santo"_s,  u"es"_s,    u"el"_s,           u"Se\u00F1or"_s, u"gloria"_s,
    u"a"_s,      u"Dios"_s,  u"cantar\u00E9"_s, u"de"_s,         u"tu"_s,
    u"amor"_s,   u"fiel"_s,  u"Aleluya"_s,      u"Emanuel"_s,    u"gracia"_s,
    u"Eres"_s,   u"digno"_s, u"Canci\u00F3n"_s, u"por"_s,        u"siempre"_s};
const QStringList sufijos{u""_s,     u""_s,     u"m"_s,    u"7"_s, u"m7"_s,
                          u"maj7"_s, u"sus4"_s, u"add9"_s, u"2"_s, u"m7b5"_s};

QString acorde(QRandomGenerator& azar) {
    const bool conBemoles = azar.bounded(3) == 0;
    const auto& tabla = conBemoles ? Acordes::bemoles : Acordes::sostenidos;
    QString a = tabla[azar.bounded(12)].toString() + sufijos[azar.bounded(sufijos.size())];
    if (azar.bounded(6) == 0) a += u'/' + tabla[azar.bounded(12)].toString();
    return a;
}

QString letra(QRandomGenerator& azar, int cuantas) {
    QStringList linea;
    for (int i = 0; i < cuantas; ++i)
        linea << palabras[azar.bounded(palabras.size())];
    return linea.join(u' ');
}

// About 40 lines: sections with chord lines over lyrics, and lines with inline chords.
QString hoja(QRandomGenerator& azar) {
    static const QStringList secciones{u"[Intro]"_s, u"[Verso]"_s, u"[Coro]"_s, u"[Puente]"_s};
    QStringList lineas;
    while (lineas.size() < 40) {
        lineas << secciones[azar.bounded(secciones.size())];
        for (int i = 0; i < 4; ++i) {
            if (azar.bounded(2) == 0) {
                QString arriba;
                for (int j = 0; j < 4; ++j)
                    arriba += acorde(azar) + QString(int(azar.bounded(2, 8)), u' ');
                lineas << arriba.trimmed() << letra(azar, 6);
            } else {
                QString linea;
                for (int j = 0; j < 3; ++j)
                    linea += u'[' + acorde(azar) + u']' + letra(azar, 2) + u' ';
                lineas << linea;
            }
        }
        lineas << QString();
    }
    return lineas.join(u'\n');
}

// What the renderer does with each line of a sheet.
qsizetype leer(const QString& texto) {
    qsizetype cuenta = 0;
    for (QStringView linea : QStringView(texto).split(u'\n')) {
        if (const auto separada = Acordes::separar(linea))
            cuenta += separada->acordes.size() + separada->letra.size();
        else if (Acordes::esLineaDeAcordes(linea))
            ++cuenta;
    }
    return cuenta;
}

// Best of five runs of f, in milliseconds.
template <typename F> double mejorDeCinco(F&& f) {
    qint64 mejor = std::numeric_limits<qint64>::max();
    for (int ronda = 0; ronda < 5; ++ronda) {
        QElapsedTimer reloj;
        reloj.start();
        f();
        mejor = std::min(mejor, reloj.nsecsElapsed());
    }
    return mejor / 1e6;
}

// One pasted line: `pieza` repeated to about `largo` code units.
QString lineaLarga(const QString& pieza, qsizetype largo) {
    QString linea;
    linea.reserve(largo + pieza.size());
    while (linea.size() < largo)
        linea += pieza;
    return linea;
}

// Transposing and splitting single lines of growing length: linear work keeps the time per
// chord flat as the line grows.
void lineasLargas() {
    // The second piece has a combining accent (U+0301): columns count user-perceived characters.
    // The third is one Devanagari letter and then only chords: every column after it is read in
    // that letter's script, which breaks by rules of its own.
    struct Caso {
        const char* nombre;
        QString inicio;
        QString pieza;
    };
    const Caso casos[]{{"acordes en linea", QString(), u"[G]Hola [D/F#]mundo "_s},
                       {"acordes y acentos", QString(), u"[Am]cancio\u0301n "_s},
                       {"devanagari y solo acordes", u"\u0915"_s, u"[C] "_s}};
    for (const Caso& caso : casos) {
        for (const qsizetype largo : {10000, 100000}) {
            const QString linea = caso.inicio + lineaLarga(caso.pieza, largo);
            qsizetype control = 0;
            const double mover =
                mejorDeCinco([&] { control += Acordes::transponer(linea, 3, true).size(); });
            const double separar =
                mejorDeCinco([&] { control += Acordes::separar(linea)->letra.size(); });
            std::printf("%s, %lld caracteres, %lld acordes: transponer %.2f ms, separar %.2f ms "
                        "(control %lld)\n",
                        caso.nombre, static_cast<long long>(linea.size()),
                        static_cast<long long>(Acordes::acordesEnLinea(linea).size()), mover,
                        separar, static_cast<long long>(control));
        }
    }
}

} // namespace

int main() {
    QRandomGenerator azar(2026);
    QStringList hojas;
    for (int i = 0; i < 2000; ++i)
        hojas << hoja(azar);
    qsizetype lineas = 0;
    for (const QString& h : hojas)
        lineas += h.count(u'\n') + 1;

    // Best of five rounds: the machine is shared, the best round is the engine's own cost.
    qsizetype control = 0;
    qint64 transponer = std::numeric_limits<qint64>::max();
    qint64 leerTodo = std::numeric_limits<qint64>::max();
    for (int ronda = 0; ronda < 5; ++ronda) {
        QElapsedTimer reloj;
        reloj.start();
        QStringList movidas;
        movidas.reserve(hojas.size());
        for (qsizetype i = 0; i < hojas.size(); ++i)
            movidas << Acordes::transponer(hojas[i], int(i % 11) + 1, i % 2 == 0);
        transponer = std::min(transponer, reloj.nsecsElapsed());
        for (const QString& h : movidas)
            control += h.size();

        reloj.restart();
        for (const QString& h : movidas)
            control += leer(h);
        leerTodo = std::min(leerTodo, reloj.nsecsElapsed());
    }

    const double n = double(hojas.size());
    std::printf("%lld hojas, %lld lineas; mejor de 5 rondas\n",
                static_cast<long long>(hojas.size()), static_cast<long long>(lineas));
    std::printf("transponer: %.1f us por hoja\n", transponer / 1000.0 / n);
    std::printf("separar y reconocer cada linea: %.1f us por hoja\n", leerTodo / 1000.0 / n);
    std::printf("total: %.1f us por hoja (control %lld)\n", (transponer + leerTodo) / 1000.0 / n,
                static_cast<long long>(control));
    lineasLargas();
    return 0;
}
