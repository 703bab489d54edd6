// A long song in a window of the demo church: how long the song sheet and the stage take to
// show it at 50, 500 and 5,000 lines, and the longest the window goes without handling events
// meanwhile. The cost must grow with the length only, the stage must not take more than twice
// the sheet, and no single stall may pass 100 ms. Saving the song is timed too. Run by hand
// (Release): QT_QPA_PLATFORM=offscreen bench_escenario [vueltas [líneas]]. Under a window
// manager, BENCH_SIN_PANTALLA_COMPLETA=1 leaves out the stage's switch to full screen, whose
// round trip to the window manager is not the application's work.

#include "MusicCore/DatosIglesia.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/escenario/ModoEscenario.h"
#include "MusicUI/shell/Raiz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// A song as a paste brings it: sections, chord lines over lyrics and lines with inline chords.
QString letra(int lineas) {
    static const QStringList modelo{
        QStringLiteral("[Verso]"),
        QStringLiteral("G         D/F#        Em7      C"),
        QStringLiteral("Cristo vive en mi corazón, santo es el Señor"),
        QStringLiteral("[G]Gloria a [D]Dios por [Em]siempre, a[C]leluya"),
        QString(),
        QStringLiteral("[Coro]"),
        QStringLiteral("Am7             D       G"),
        QStringLiteral("Eres digno de gracia y amor fiel, Emanuel"),
    };
    QStringList texto;
    for (int i = 0; i < lineas; ++i)
        texto << modelo.at(i % modelo.size());
    return texto.join(QLatin1Char('\n'));
}

// How an action went: from the action until the window has been idle a while, and the longest
// single stretch without the event loop turning.
struct Medida {
    qint64 totalMs = 0;
    qint64 pausaMs = 0;
};

// Runs `accion` from the event loop and keeps turning it until 300 ms pass with no stretch
// longer than 2 ms: a zero timer fires once per turn, so the gap between two firings is how
// long one turn held the window.
Medida medir(const std::function<void()>& accion) {
    QElapsedTimer reloj;
    Medida m;
    qint64 ultimo = 0;
    qint64 finOcupado = 0;
    bool empezado = false;
    QEventLoop bucle;
    QTimer pulso;
    pulso.setInterval(0);
    QObject::connect(&pulso, &QTimer::timeout, &bucle, [&] {
        const qint64 ahora = reloj.nsecsElapsed();
        if (!empezado) {
            empezado = true;
            reloj.start();
            ultimo = 0;
            accion();
            const qint64 tras = reloj.nsecsElapsed();
            m.pausaMs = std::max(m.pausaMs, tras / 1000000);
            finOcupado = tras;
            ultimo = tras;
            return;
        }
        const qint64 hueco = ahora - ultimo;
        m.pausaMs = std::max(m.pausaMs, hueco / 1000000);
        if (hueco > 2000000) finOcupado = ahora;
        ultimo = reloj.nsecsElapsed();
        if (ahora - finOcupado > 300000000) bucle.quit();
    });
    reloj.start();
    pulso.start();
    bucle.exec();
    m.totalMs = finOcupado / 1000000;
    return m;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int vueltas = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QTimeZone zona("America/Monterrey");
    const QDateTime hoy(QDate(2026, 3, 11), QTime(10, 0), zona);
    DatosIglesia datos = DatosIglesia::ejemplo(hoy, zona);
    // A second argument measures one length only (for a profiler).
    const QList<int> largos =
        argc > 2 ? QList<int>{QString::fromLocal8Bit(argv[2]).toInt()} : QList<int>{50, 500, 5000};
    for (const int n : largos)
        datos.canciones.append(Cancion(QStringLiteral("larga-%1").arg(n), datos.iglesia.id,
                                       QStringLiteral("Larga de %1 líneas").arg(n),
                                       QStringLiteral("Autor"), QStringLiteral("G"), 80,
                                       QStringLiteral("Contemporáneo"), letra(n), {}));
    EntornoStore entorno;
    entorno.zona = zona;
    entorno.reloj = [hoy] { return hoy; };
    Store store(std::move(datos), entorno);

    if (qEnvironmentVariableIsSet("BENCH_SIN_PANTALLA_COMPLETA"))
        ModoEscenario::setPantallaCompleta(
            {[] { return nullptr; }, [](QWidget*) { return false; }, [](QWidget*) {}});
    VentanaPrincipal ventana(store, false);
    ventana.resize(1600, 1000);
    ventana.show();
    medir([] {});

    QTextStream salida(stdout);
    salida << "The stage's fade-in lasts 200 ms whatever the song: its work is timed without it, "
              "its longest pause with it.\n"
              "líneas  hoja ms  escenario ms  escenario/hoja  con fundido ms  guardar ms  pausa "
              "máx ms\n";
    for (const int n : largos) {
        const QString id = QStringLiteral("larga-%1").arg(n);
        qint64 hoja = -1, escenario = -1, fundido = -1, guardado = -1, pausa = -1;
        // The best of the rounds: what the code costs, not what the machine was doing.
        const auto mejor = [](qint64& actual, qint64 nuevo) {
            if (actual < 0 || nuevo < actual) actual = nuevo;
        };
        for (int v = 0; v < vueltas; ++v) {
            qint64 pausaVuelta = 0;
            const auto anotar = [&](const Medida& m) {
                pausaVuelta = std::max(pausaVuelta, m.pausaMs);
                return m.totalMs;
            };
            store.setSeccion(Seccion::canciones);
            mejor(hoja, anotar(medir(
                            [&] { store.setRuta(Seccion::canciones, {Destino::aCancion(id)}); })));
            const Cancion c = *cancion(store, id);
            // Saved from the open sheet, as the song form does: the sheet follows the change.
            Cancion editada = c;
            editada.letra += QStringLiteral("\nAmén");
            mejor(guardado, anotar(medir([&] { guardar(store, editada); })));
            medir([&] { guardar(store, c); });
            for (const bool animar : {false, true}) {
                Estilo::setAnimaciones(animar);
                const qint64 t = anotar(medir([&] { abrirEscenario(store, c, c.tono); }));
                mejor(animar ? fundido : escenario, t);
                medir([&] { store.setEscenario(std::nullopt); });
            }
            medir([&] { store.setRuta(Seccion::canciones, {}); });
            mejor(pausa, pausaVuelta);
        }
        salida << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                      .arg(n, 6)
                      .arg(hoja, 7)
                      .arg(escenario, 12)
                      .arg(hoja > 0 ? double(escenario) / double(hoja) : 0.0, 14, 'f', 2)
                      .arg(fundido, 14)
                      .arg(guardado, 10)
                      .arg(pausa, 12);
        salida.flush();
    }
    return 0;
}
