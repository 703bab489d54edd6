// Equality of a whole church's data: the store tells a real change from a reload that brought
// the same records back.

#include "MusicCore/DatosIglesia.h"

#include <QTest>

#include "ZonaDePrueba.h"

#include <functional>

namespace {

using Cambio = std::function<void(DatosIglesia&)>;

// The instant and the zone are fixed, so two calls build equal values. A clock reading here could
// make the copies differ before any edit is applied.
DatosIglesia base() {
    return DatosIglesia::ejemplo(QDateTime(QDate(2025, 3, 5), QTime(16, 0), Qt::UTC),
                                 zonaDePrueba("America/Monterrey"));
}

} // namespace

// QFETCH and addColumn need the callable registered as a metatype. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Cambio)

class PruebaDatosIglesia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One change of one field, in declaration order.
    void cadaCampoCuenta_data() {
        QTest::addColumn<Cambio>("cambio");
        QTest::newRow("iglesia") << Cambio([](DatosIglesia& d) { d.iglesia.nombre += "x"; });
        QTest::newRow("yo") << Cambio([](DatosIglesia& d) { d.yo += "x"; });
        QTest::newRow("miembros") << Cambio([](DatosIglesia& d) { d.miembros[1].bio += "x"; });
        QTest::newRow("equipos") << Cambio([](DatosIglesia& d) { d.equipos.removeLast(); });
        // Flipping the flag guarantees a difference whichever value the sample starts with. A
        // fixed assignment could be a no-op.
        QTest::newRow("integrantes") << Cambio(
            [](DatosIglesia& d) { d.integrantes[0].esLider = !d.integrantes[0].esLider; });
        QTest::newRow("roles") << Cambio([](DatosIglesia& d) { d.roles[0].maximo = 99; });
        // Edits the role set of the first key, so the map must not be empty and the set must not
        // already hold this id.
        QTest::newRow("miembroRoles: un rol más")
            << Cambio([](DatosIglesia& d) { d.miembroRoles.begin()->insert("r-nuevo"); });
        QTest::newRow("miembroRoles: otro miembro")
            << Cambio([](DatosIglesia& d) { d.miembroRoles.insert("m-nuevo", {"r-1"}); });
        QTest::newRow("canciones") << Cambio([](DatosIglesia& d) { d.canciones[0].tono = "F#"; });
        QTest::newRow("generos") << Cambio([](DatosIglesia& d) { d.generos.append("Gospel"); });
        QTest::newRow("eventos") << Cambio([](DatosIglesia& d) { d.eventos[0].lugar += "x"; });
        QTest::newRow("itinerario")
            << Cambio([](DatosIglesia& d) { d.itinerario[0].notas += "x"; });
        QTest::newRow("asignaciones")
            << Cambio([](DatosIglesia& d) { d.asignaciones[0].notas += "x"; });
        QTest::newRow("anuncios") << Cambio([](DatosIglesia& d) { d.anuncios[0].fijado ^= true; });
    }
    // Equality is checked before the edit, so the later inequality can come only from the row's
    // single change. Both operators are exercised because either could be wrong alone.
    void cadaCampoCuenta() {
        QFETCH(Cambio, cambio);
        const DatosIglesia a = base();
        DatosIglesia b = base();
        QVERIFY(a == b);
        cambio(b);
        QVERIFY(!(a == b));
        QVERIFY(a != b);
    }

    // Canonically equivalent spellings must compare equal: U+00E9 is one code unit, while e plus
    // U+0301 is two. QString's own == compares code units and would call them different, in plain
    // fields, list entries, map keys and set members alike.
    void textosCanonicos() {
        const QString compuesto = QStringLiteral("Jos\u00E9");
        const QString descompuesto = QStringLiteral("Jose\u0301");
        DatosIglesia a = base();
        DatosIglesia b = base();
        a.yo = compuesto;
        b.yo = descompuesto;
        a.generos.append(compuesto);
        b.generos.append(descompuesto);
        a.miembroRoles.insert(compuesto, {compuesto, QStringLiteral("r-1")});
        b.miembroRoles.insert(descompuesto, {QStringLiteral("r-1"), descompuesto});
        a.iglesia.nombre = compuesto;
        b.iglesia.nombre = descompuesto;
        QVERIFY(a == b);
        // The same ids under another member are a change.
        b.miembroRoles.insert(QStringLiteral("m-otro"), b.miembroRoles.take(descompuesto));
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(PruebaDatosIglesia)
#include "tst_datos_iglesia.moc"
