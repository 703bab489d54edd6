// Loading a large church from the local backend: `cargar` against the floor of the same reads
// fetched in parallel without decoding. Start a backend, then run this program in Release:
//   backend/local/start /tmp/banco.env
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKARO_TESTS=OFF
//   cmake --build build/bench && build/bench/bench/bench_cargar /tmp/banco.env
//   backend/local/stop /tmp/banco.env
#include "MusicData/Servidor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Runs a task to its end in a nested loop; QCoro::waitFor never returns when the task throws.
template <class T>
QCoro::Task<> correr(QCoro::Task<T>& t, std::optional<T>& r, bool& fin, QEventLoop& ciclo) {
    try {
        r.emplace(co_await t);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
    }
    fin = true;
    ciclo.quit();
}
template <class T> T esperar(QCoro::Task<T> t) {
    QEventLoop ciclo;
    std::optional<T> r;
    bool fin = false;
    auto envoltura = correr(t, r, fin, ciclo);
    if (!fin) ciclo.exec();
    if (!r) std::exit(1);
    return std::move(*r);
}

QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void insertar(Servidor& s, const QString& tabla, const QJsonArray& filas) {
    for (qsizetype i = 0; i < filas.size(); i += 1000) {
        QJsonArray lote;
        for (qsizetype j = i; j < std::min(filas.size(), i + 1000); ++j)
            lote.append(filas.at(j));
        esperar(s.cliente().from(tabla).insert(lote).execute());
    }
}

QString hoja(QRandomGenerator& azar) {
    static const QStringList acordes{"G", "D/F#", "Em7", "Cmaj7", "Am", "D", "Bm", "C"};
    static const QStringList palabras{"Cristo", "vive", "en",   "mi",      "corazón",
                                      "gloria", "a",    "Dios", "cantaré", "de",
                                      "tu",     "amor", "fiel", "gracia"};
    QString texto;
    for (int l = 0; l < 40; ++l) {
        QString a, p;
        for (int k = 0; k < 4; ++k)
            a += acordes.at(azar.bounded(acordes.size())) + "      ";
        for (int k = 0; k < 7; ++k)
            p += palabras.at(azar.bounded(palabras.size())) + " ";
        texto += a + "\n" + p + "\n";
    }
    return texto;
}

QString generar(Servidor& s) {
    QRandomGenerator azar(7);
    const QString ig = uuid();
    insertar(s, "iglesias",
             {QJsonObject{{"id", ig},
                          {"nombre", "Grande"},
                          {"codigo_solicitud", "B" + uuid().left(8).toUpper()}}});
    QJsonArray miembros, equipos, roles, integrantes, enlaces, generos, canciones, eventos, items,
        asignaciones, anuncios;
    QStringList m, e, r, c, ev;
    for (int i = 0; i < 400; ++i) {
        m.append(uuid());
        miembros.append(QJsonObject{
            {"id", m.last()}, {"iglesia_id", ig}, {"nombre", QString("Persona %1").arg(i)}});
    }
    for (int i = 0; i < 30; ++i) {
        e.append(uuid());
        equipos.append(QJsonObject{{"id", e.last()}, {"iglesia_id", ig}, {"orden", i}});
        for (int k = 0; k < 3; ++k) {
            r.append(uuid());
            roles.append(
                QJsonObject{{"id", r.last()}, {"iglesia_id", ig}, {"equipo_id", e.last()}});
        }
        for (int k = 0; k < 20; ++k) {
            const QString quien = m.at((i * 13 + k) % m.size());
            integrantes.append(QJsonObject{{"equipo_id", e.last()},
                                           {"miembro_id", quien},
                                           {"iglesia_id", ig},
                                           {"es_lider", k == 0}});
            enlaces.append(
                QJsonObject{{"miembro_id", quien}, {"rol_id", r.last()}, {"iglesia_id", ig}});
        }
    }
    for (int i = 0; i < 25; ++i)
        generos.append(QJsonObject{{"iglesia_id", ig}, {"nombre", QString("Género %1").arg(i)}});
    for (int i = 0; i < 3000; ++i) {
        c.append(uuid());
        canciones.append(QJsonObject{{"id", c.last()},
                                     {"iglesia_id", ig},
                                     {"titulo", QString("Canción %1").arg(i)},
                                     {"letra", hoja(azar)},
                                     {"etiquetas", QJsonArray{"adoración", "rápida"}}});
    }
    const QDateTime inicio = QDateTime(QDate(2025, 1, 5), QTime(16, 0), Qt::UTC);
    for (int i = 0; i < 300; ++i) {
        ev.append(uuid());
        eventos.append(QJsonObject{{"id", ev.last()},
                                   {"iglesia_id", ig},
                                   {"titulo", "Culto"},
                                   {"inicio", inicio.addDays(i).toString(Qt::ISODateWithMs)},
                                   {"repeticion", i % 3 ? "ninguna" : "semanal"}});
    }
    for (int i = 0; i < 20000; ++i)
        items.append(QJsonObject{
            {"iglesia_id", ig},
            {"evento_id", ev.at(i % ev.size())},
            {"fecha_instancia", QString("2025-%1-15").arg(1 + i % 12, 2, 10, QChar('0'))},
            {"orden", i},
            {"tipo", "cancion"},
            {"cancion_id", c.at(i % c.size())},
            {"cantantes", QJsonArray{m.at(i % m.size())}}});
    for (int i = 0; i < 30000; ++i)
        asignaciones.append(QJsonObject{{"iglesia_id", ig},
                                        {"evento_id", ev.at(i % ev.size())},
                                        {"miembro_id", m.at(i % m.size())},
                                        {"rol_id", r.at(i % r.size())}});
    for (int i = 0; i < 2000; ++i)
        anuncios.append(QJsonObject{{"iglesia_id", ig},
                                    {"titulo", QString("Aviso %1").arg(i)},
                                    {"contenido", "Nos vemos el domingo a las diez."}});
    insertar(s, "miembros", miembros);
    insertar(s, "equipos", equipos);
    insertar(s, "roles", roles);
    insertar(s, "equipo_miembros", integrantes);
    insertar(s, "miembro_roles", enlaces);
    insertar(s, "generos", generos);
    insertar(s, "canciones", canciones);
    insertar(s, "eventos", eventos);
    insertar(s, "itinerario", items);
    insertar(s, "asignaciones", asignaciones);
    insertar(s, "anuncios", anuncios);
    return ig;
}

// One table read page by page exactly as `leer` asks, keeping the bodies undecoded; a page's
// row count comes from its Content-Range.
QCoro::Task<qint64> crudo(Servidor* s, QString tabla, std::optional<QString> ig,
                          std::optional<QString> orden, QString clave) {
    qint64 bytes = 0;
    for (qint64 desde = 0;;) {
        auto q = s->cliente().from(tabla);
        q.select();
        if (ig) q.eq("iglesia_id", *ig);
        if (orden) q.order(*orden);
        for (const QString& c : clave.split(','))
            q.order(c);
        q.limit(Servidor::filasPorPagina);
        if (desde) q.offset(desde);
        const auto r = co_await q.execute();
        bytes += r.body.size();
        const QByteArray rango = r.header("Content-Range");
        const qint64 inicio = rango.left(rango.indexOf('-')).toLongLong();
        const qint64 fin =
            rango.mid(rango.indexOf('-') + 1, rango.indexOf('/') - rango.indexOf('-') - 1)
                .toLongLong();
        const qint64 filas = rango.startsWith('*') ? 0 : fin - inicio + 1;
        if (filas < Servidor::filasPorPagina) break;
        desde += filas;
    }
    co_return bytes;
}

QCoro::Task<qint64> piso(Servidor* s, QString ig) {
    const std::optional<QString> i = ig, no;
    auto o = [](const char* c) { return std::optional<QString>(c); };
    std::vector<QCoro::Task<qint64>> t;
    t.push_back(crudo(s, "iglesias", no, no, "id"));
    t.push_back(crudo(s, "miembros", i, o("nombre"), "id"));
    t.push_back(crudo(s, "equipos", i, no, "id"));
    t.push_back(crudo(s, "equipo_miembros", i, no, "equipo_id,miembro_id"));
    t.push_back(crudo(s, "roles", i, o("orden"), "id"));
    t.push_back(crudo(s, "miembro_roles", i, no, "miembro_id,rol_id"));
    t.push_back(crudo(s, "generos", i, no, "nombre"));
    t.push_back(crudo(s, "canciones", i, o("titulo"), "id"));
    t.push_back(crudo(s, "eventos", i, no, "id"));
    t.push_back(crudo(s, "itinerario", i, o("orden"), "id"));
    t.push_back(crudo(s, "asignaciones", i, no, "id"));
    t.push_back(crudo(s, "anuncios", i, o("creado"), "id"));
    qint64 total = 0;
    for (auto& tarea : t)
        total += co_await tarea;
    co_return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString ruta = argc > 1 ? argv[1] : qEnvironmentVariable("VELKARO_BACKEND_ENV");
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: bench_cargar <env file of a running local backend>\n");
        return 2;
    }
    QHash<QString, QString> env;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.indexOf('=') > 0)
            env.insert(l.left(l.indexOf('=')), l.mid(l.indexOf('=') + 1).trimmed());
    Servidor s(true, QUrl(env.value("VELKARO_URL")), env.value("VELKARO_SECRET_KEY"));

    QElapsedTimer reloj;
    reloj.start();
    const QString ig = generar(s);
    std::printf("generated the church in %.1f s\n", reloj.elapsed() / 1000.0);

    double mejorCargar = std::numeric_limits<double>::max();
    double mejorPiso = std::numeric_limits<double>::max();
    qint64 bytes = 0;
    DatosIglesia d;
    for (int ronda = 0; ronda < 5; ++ronda) {
        reloj.start();
        bytes = esperar(piso(&s, ig));
        mejorPiso = std::min(mejorPiso, reloj.nsecsElapsed() / 1e6);
        reloj.start();
        d = esperar(s.cargar(ig, QString()));
        mejorCargar = std::min(mejorCargar, reloj.nsecsElapsed() / 1e6);
    }
    std::printf("rows: %lld members, %lld teams, %lld songs, %lld events, %lld items, "
                "%lld assignments, %lld announcements; %.1f MB of JSON\n",
                qint64(d.miembros.size()), qint64(d.equipos.size()), qint64(d.canciones.size()),
                qint64(d.eventos.size()), qint64(d.itinerario.size()),
                qint64(d.asignaciones.size()), qint64(d.anuncios.size()), bytes / 1e6);
    std::printf("raw parallel fetch (best of 5): %.1f ms\n", mejorPiso);
    std::printf("cargar (best of 5):             %.1f ms\n", mejorCargar);
    std::printf("ratio: %.2f\n", mejorCargar / mejorPiso);
    return 0;
}
