// The row of one event date: the draft capsule, the repeat mark, the detail line, the serving
// teams, and the signed-in member's roles and answer.

#include "EntornoPrueba.h"

#include "MusicCore/Enumeracion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/FilaInstancia.h"

#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QTest>

using Estado = Asignacion::Estado;
using namespace Qt::StringLiterals;

namespace {

// An assignment of the row's event as "member|role|state|sent": role "-" is none, sent "1" or
// "0".
Asignacion leerAsignacion(const QString& texto, int n) {
    // Each text needs four fields and a state name that desdeCrudo knows, since its result is
    // dereferenced at once. With n = 1, "m-yo|-|declinado|1" becomes a-1: member m-yo, no role,
    // declined, sent. The team is e1 in every case, even for r-bajo, whose role belongs to e2.
    const QStringList p = texto.split(u'|');
    Asignacion a(u"a-%1"_s.arg(n), u"ev"_s, p[0], u"e1"_s,
                 p[1] == u"-"_s ? std::nullopt : std::optional(p[1]), *desdeCrudo<Estado>(p[2]));
    // Having a value here is what marks an assignment as sent; no row checks the moment itself.
    if (p[3] == u"1"_s) a.notificadaEn = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);
    return a;
}

// Keeps the order of the icons, so comparing the result checks their order as well as which teams
// are shown.
QStringList idsEquipos(const PilaEquipos& pila) {
    QStringList ids;
    for (const IconoEquipo* i : pila.iconos())
        ids << i->equipo().id;
    return ids;
}

} // namespace

// One data-driven test: each row of muestra_data gives an event and its assignments, and muestra
// builds a store and the widget from them, then inspects the widget's children.
class TstFilaInstancia : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    // Runs once before the data rows, so the expected "9:05" does not depend on the machine's
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(u"es_MX"_s)); }
    void muestra_data();
    void muestra();
};

void TstFilaInstancia::muestra_data() {
    // The first seven columns are input and the last seven are expectations. Every row must stream
    // its values in this order and with these types; a bare "" is accepted for a QString column.
    QTest::addColumn<Evento::Estado>("estado");
    QTest::addColumn<Repeticion>("repeticion");
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<QStringList>("equipos");
    QTest::addColumn<bool>("mostrarMiRol");
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<QStringList>("asignaciones");
    // Expected: capsule, repeat mark, detail line, icons (team ids), "+N" bubble, role text,
    // badge ("" for none).
    QTest::addColumn<bool>("borrador");
    QTest::addColumn<bool>("repite");
    QTest::addColumn<QString>("detalle");
    QTest::addColumn<QStringList>("iconos");
    QTest::addColumn<QString>("resto");
    QTest::addColumn<QString>("roles");
    // The raw name of the state, as crudo() returns it.
    QTest::addColumn<QString>("insignia");
    using E = Evento::Estado;
    using R = Repeticion;
    const QStringList uno{u"e1"_s};

    QTest::newRow("publicado, una vez, sin lugar")
        << E::publicado << R::ninguna << "" << uno << false << false << QStringList() << false
        << false << u"9:05"_s << uno << ""
        << ""
        << "";
    // Only the draft state brings the capsule; the place follows the time after " · ".
    QTest::newRow("borrador semanal con lugar")
        << E::borrador << R::semanal << u"Templo principal"_s << uno << false << false
        << QStringList() << true << true << u"9:05 · Templo principal"_s << uno << ""
        << ""
        << "";
    // A cancelled event is no draft, and a monthly one repeats just as a weekly one does.
    QTest::newRow("cancelado mensual")
        << E::cancelado << R::mensual << u"Sala 2"_s << uno << false << false << QStringList()
        << false << true << u"9:05 · Sala 2"_s << uno << ""
        << ""
        << "";
    // An empty place leaves the time alone, with no separator behind it.
    QTest::newRow("completado quincenal")
        << E::completado << R::quincenal << "" << uno << false << false << QStringList() << false
        << true << u"9:05"_s << uno << ""
        << ""
        << "";
    // "borrado" is not among the store's teams e1 to e5, so it is dropped and the rest keep the
    // event's own order, not the store's.
    QTest::newRow("equipos en orden, sin los que faltan")
        << E::publicado << R::ninguna << "" << QStringList{u"e3"_s, u"borrado"_s, u"e1"_s, u"e2"_s}
        << false << false << QStringList() << false << false << u"9:05"_s
        << QStringList{u"e3"_s, u"e1"_s, u"e2"_s} << ""
        << ""
        << "";
    // Four is the most that fits without a bubble.
    QTest::newRow("cuatro equipos caben")
        << E::publicado << R::ninguna << "" << QStringList{u"e4"_s, u"e3"_s, u"e2"_s, u"e1"_s}
        << false << false << QStringList() << false << false << u"9:05"_s
        << QStringList{u"e4"_s, u"e3"_s, u"e2"_s, u"e1"_s} << ""
        << ""
        << "";
    // One more than fits: the bubble takes the fourth place, so three icons stay and it counts 5 -
    // 3 = 2.
    QTest::newRow("cinco equipos: tres y burbuja")
        << E::publicado << R::ninguna << ""
        << QStringList{u"e5"_s, u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s} << false << false
        << QStringList() << false << false << u"9:05"_s << QStringList{u"e5"_s, u"e1"_s, u"e2"_s}
        << u"+2"_s << ""
        << "";
    // The stack itself is still there, with no icons and no bubble.
    QTest::newRow("equipos todos borrados")
        << E::publicado << R::ninguna << "" << QStringList{u"x"_s, u"y"_s} << false << false
        << QStringList() << false << false << u"9:05"_s << QStringList() << ""
        << ""
        << "";
    // The same five teams as above, now all shown because the compact row has a higher limit.
    QTest::newRow("compacto: hasta seis")
        << E::publicado << R::ninguna << ""
        << QStringList{u"e5"_s, u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s} << false << true
        << QStringList() << false << false << u"9:05"_s
        << QStringList{u"e5"_s, u"e1"_s, u"e2"_s, u"e3"_s, u"e4"_s} << ""
        << ""
        << "";

    // Another member's role is left out. Names follow the order of the assignments, and the badge
    // takes the first one's state, not the last one's.
    QTest::newRow("mis roles, insignia de la primera")
        << E::publicado << R::ninguna << "" << uno << true << false
        << QStringList{u"m-yo|r-gui|confirmado|1"_s, u"m-otro|r-bajo|pendiente|1"_s,
                       u"m-yo|r-voz|declinado|1"_s}
        << false << false << u"9:05"_s << QStringList() << "" << u"Guitarra, Voz"_s
        << u"confirmado"_s;
    // The first assignment has no role and so adds no name, yet it still decides the badge:
    // "declinado".
    QTest::newRow("sin rol o con rol borrado no suman nombre")
        << E::publicado << R::ninguna << "" << uno << true << false
        << QStringList{u"m-yo|-|declinado|1"_s, u"m-yo|r-borrado|confirmado|1"_s,
                       u"m-yo|r-voz|pendiente|1"_s}
        << false << false << u"9:05"_s << QStringList() << "" << u"Voz"_s << u"declinado"_s;
    // The unsent assignment comes first; if it counted, the text would be "Voz, Guitarra" and the
    // badge "pendiente".
    QTest::newRow("sin enviar no cuenta, ni para un admin")
        << E::borrador << R::semanal << u"Templo"_s << uno << true << false
        << QStringList{u"m-yo|r-voz|pendiente|0"_s, u"m-yo|r-gui|declinado|1"_s} << true << true
        << u"9:05 · Templo"_s << QStringList() << "" << u"Guitarra"_s << u"declinado"_s;
    // The role label exists but is empty.
    QTest::newRow("sin asignaciones: sin insignia")
        << E::publicado << R::ninguna << "" << uno << true << false
        << QStringList{u"m-yo|r-voz|pendiente|0"_s, u"m-otro|r-voz|confirmado|1"_s} << false
        << false << u"9:05"_s << QStringList() << ""
        << ""
        << "";
    QTest::newRow("compacto con mi rol")
        << E::publicado << R::ninguna << "" << uno << true << true
        << QStringList{u"m-yo|r-bajo|declinado|1"_s} << false << false << u"9:05"_s << QStringList()
        << "" << u"Bajo"_s << u"declinado"_s;
}

void TstFilaInstancia::muestra() {
    QFETCH(Evento::Estado, estado);
    QFETCH(Repeticion, repeticion);
    QFETCH(QString, lugar);
    QFETCH(QStringList, equipos);
    QFETCH(bool, mostrarMiRol);
    QFETCH(bool, compacto);
    QFETCH(QStringList, asignaciones);
    QFETCH(bool, borrador);
    QFETCH(bool, repite);
    QFETCH(QString, detalle);
    QFETCH(QStringList, iconos);
    QFETCH(QString, resto);
    QFETCH(QString, roles);
    QFETCH(QString, insignia);

    // The member is an admin: unsent assignments are in the store's view of the date.
    DatosIglesia d(Iglesia(u"ig"_s, u"Iglesia"_s), u"m-yo"_s);
    d.miembros = {Miembro(u"m-yo"_s, u"ig"_s, u"Yo"_s, u"yo@x.example"_s, RolApp::admin),
                  Miembro(u"m-otro"_s, u"ig"_s, u"Otro"_s, u"o@x.example"_s, RolApp::colaborador)};
    // Creates e1 to e5; any other id in a row stands for a deleted team.
    for (int i = 1; i <= 5; ++i)
        d.equipos.append(Equipo(u"e%1"_s.arg(i), u"ig"_s, u"Equipo %1"_s.arg(i), u"#336699"_s,
                                u"music.mic"_s, QString()));
    d.roles = {RolEquipo(u"r-voz"_s, u"e1"_s, u"Voz"_s, std::nullopt),
               RolEquipo(u"r-gui"_s, u"e1"_s, u"Guitarra"_s, std::nullopt),
               RolEquipo(u"r-bajo"_s, u"e2"_s, u"Bajo"_s, std::nullopt)};
    // The source of the expected "9:05" and of day "1" in the date tile.
    const QDateTime inicio = prueba.local(QDate(2026, 3, 1), 9, 5);
    const Evento evento(u"ev"_s, u"ig"_s, u"Culto dominical"_s, Evento::Tipo::servicio, inicio,
                        inicio.addSecs(7200), lugar, estado, repeticion, equipos);
    d.eventos = {evento};
    // Numbering from 1 gives each assignment its own id: a-1, a-2 and so on.
    for (int i = 0; i < asignaciones.size(); ++i)
        d.asignaciones.append(leerAsignacion(asignaciones[i], i + 1));
    // Two days before the start, so the date is still to come whatever the real day is.
    prueba.fijarReloj(inicio.addDays(-2));
    // d is moved from here and must not be read afterwards; evento is a separate object and stays
    // usable below.
    Store store(std::move(d), prueba.entorno());

    FilaInstancia fila(store, Instancia(evento, inicio), mostrarMiRol, compacto);
    QCOMPARE(fila.findChild<QLabel*>(u"titulo"_s)->text(), u"Culto dominical"_s);

    // The capsule is found by its text, so the texts of all labels are gathered first.
    QStringList textos;
    for (const QLabel* l : fila.findChildren<QLabel*>())
        textos << l->text();
    QCOMPARE(textos.count(u"Borrador"_s), borrador ? 1 : 0);
    const auto* marca = fila.findChild<QLabel*>(u"repite"_s);
    // QCOMPARE leaves the function when it fails, so the checks after it can rely on what it
    // established.
    QCOMPARE(marca != nullptr, repite);
    if (marca) QVERIFY(!marca->pixmap().isNull());
    QCOMPARE(fila.findChild<FechaMosaico*>()->diaMes(), u"1"_s);
    QCOMPARE(fila.findChild<QLabel*>(u"detalle"_s)->text(), detalle);

    // Teams only without my roles; my roles and answer only with them.
    const QList<PilaEquipos*> pilas = fila.findChildren<PilaEquipos*>();
    // Also guards the pilas.first() calls below against an empty list.
    QCOMPARE(pilas.size(), mostrarMiRol ? 0 : 1);
    if (!mostrarMiRol) {
        QCOMPARE(idsEquipos(*pilas.first()), iconos);
        QCOMPARE(pilas.first()->textoResto(), resto);
        for (const IconoEquipo* i : pilas.first()->iconos())
            QCOMPARE(i->sizeHint(), compacto ? QSize(18, 18) : QSize(20, 20));
    }
    auto* textoRoles = fila.findChild<QLabel*>(u"roles"_s);
    QCOMPARE(textoRoles != nullptr, mostrarMiRol);
    if (textoRoles) QCOMPARE(textoRoles->text(), roles);
    const QList<EstadoAsignacion*> insignias = fila.findChildren<EstadoAsignacion*>();
    QCOMPARE(insignias.size(), insignia.isEmpty() ? 0 : 1);
    if (!insignia.isEmpty()) {
        // Safe to take the first: the size was just compared with 1.
        QCOMPARE(crudo(insignias.first()->estado()), insignia);
        QCOMPARE(insignias.first()->modo(),
                 compacto ? EstadoAsignacion::Modo::SoloIcono : EstadoAsignacion::Modo::ConTexto);
    }
    // Side padding only around my roles.
    const QMargins margenes = fila.layout()->contentsMargins();
    QCOMPARE(margenes, mostrarMiRol ? QMargins(12, 6, 12, 6) : QMargins(0, 6, 0, 6));
}

// Creates the QApplication before the test object, as widgets need one.
QTEST_MAIN(TstFilaInstancia)
#include "tst_fila_instancia.moc"
