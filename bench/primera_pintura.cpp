// Start to first painted window of the application (demo church) against a bare Qt window of
// the same size, under the platform of the environment (an X server such as Xvfb when DISPLAY
// is set) and offscreen. Both run unchanged with the primerapintura plugin, which ends each
// process right after its first paint; the first (cold) run of each is shown apart. For
// reference, the median is also set against the same window showing one line of text: the
// font set-up that any text costs (fontconfig, the first font engines) is in that figure and
// not in the bare window's. In Release:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench
//   xvfb-run -s '-screen 0 1920x1080x24' build/bench/bench/bench_primera_pintura
//       build/bench/app/velkaro-music [rounds]
// (one command line).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Corrida {
    double ms = 0;
    QSize lado;
};

// One process from its start to its end after the first paint.
Corrida correr(const QString& programa, const QStringList& args, const QString& plataforma,
               const QString& config) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_PLUGIN_PATH"),
                   QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    entorno.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("primerapintura"));
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), plataforma);
    // Same settings every run: none.
    entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), config);
    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer reloj;
    reloj.start();
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s did not paint\n", qPrintable(programa));
        std::exit(1);
    }
    const double ms = reloj.nsecsElapsed() / 1e6;
    const QList<QByteArray> lado = p.readAllStandardOutput().trimmed().split(' ');
    if (lado.size() != 2) {
        std::fprintf(stderr, "%s: the plugin was not loaded\n", qPrintable(programa));
        std::exit(1);
    }
    return {ms, QSize(lado[0].toInt(), lado[1].toInt())};
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void medir(const QString& app, const QString& plataforma, int rondas) {
    QTemporaryDir config;
    const QString yo = QCoreApplication::applicationFilePath();
    const Corrida appFria = correr(app, {QStringLiteral("--demo")}, plataforma, config.path());
    const QStringList vacia{QStringLiteral("--vacia"), QString::number(appFria.lado.width()),
                            QString::number(appFria.lado.height())};
    const Corrida vaciaFria = correr(yo, vacia, plataforma, config.path());
    QStringList conTexto = vacia;
    conTexto[0] = QStringLiteral("--texto");
    std::vector<double> a, v, t;
    for (int i = 0; i < rondas; ++i) {
        a.push_back(correr(app, {QStringLiteral("--demo")}, plataforma, config.path()).ms);
        v.push_back(correr(yo, vacia, plataforma, config.path()).ms);
        t.push_back(correr(yo, conTexto, plataforma, config.path()).ms);
    }
    const double am = mediana(a), vm = mediana(v), tm = mediana(t);
    std::printf("%-10s window %dx%d\n", qPrintable(plataforma), appFria.lado.width(),
                appFria.lado.height());
    std::printf("  %-34s %8.1f ms %8.1f ms %6.2fx\n", "first paint, cold", appFria.ms, vaciaFria.ms,
                appFria.ms / vaciaFria.ms);
    std::printf("  %-34s %8.1f ms %8.1f ms %6.2fx\n",
                qPrintable(QStringLiteral("first paint, median of %1").arg(rondas)), am, vm,
                am / vm);
    std::printf("  %-34s %8.1f ms %8.1f ms %6.2fx\n", "  vs a window with one label", am, tm,
                am / tm);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && (QByteArray(argv[1]) == "--vacia" || QByteArray(argv[1]) == "--texto")) {
        // The baseline: a bare window of the application's size, or the same with one label.
        QApplication aplicacion(argc, argv);
        QWidget ventana;
        ventana.resize(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
        if (QByteArray(argv[1]) == "--texto") {
            auto* etiqueta = new QLabel(QStringLiteral("Velkaro Music"), &ventana);
            etiqueta->move(20, 20);
        }
        ventana.show();
        return QApplication::exec();
    }
    QCoreApplication aplicacion(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_primera_pintura <velkaro-music> [rounds]\n");
        return 2;
    }
    const QString app = QDir(args.first()).absolutePath();
    const int rondas = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 9;
    std::printf("%-36s %11s %11s %7s\n", "application / bare Qt window", "measured", "baseline",
                "ratio");
    if (qEnvironmentVariableIsSet("DISPLAY")) medir(app, QStringLiteral("xcb"), rondas);
    medir(app, QStringLiteral("offscreen"), rondas);
    return 0;
}
