// A church the backend refuses to the user: when the user is no longer among its members the
// store leaves it for the next church, or for the no-church screen, leaving nothing of it on
// screen; a member refused for want of a role's permission stays where it was.

#include "StoreVivo.h"

#include "MusicStore/Personas.h"

#include <QTest>

using G = ServidorFalso::Guion;

namespace {

const QString kSinPermiso =
    QStringLiteral("No tienes permiso para hacer este cambio. Pídeselo a un líder u organizador.");
const QString kYaNoEsMiembro = QStringLiteral("Ya no eres miembro de «Iglesia ig-a».");
const QString kSinAcceso = QStringLiteral("No tienes acceso a esta iglesia.");

enum class Via { escucha, escritura, lectura };

} // namespace

class PruebaMembresia : public QObject {
    Q_OBJECT

private slots:
    // The refusal comes as the feed's end for want of membership, a write or a reload refused;
    // `quedan` are the user's churches by then.
    void rechazo_data() {
        QTest::addColumn<int>("via");
        QTest::addColumn<QStringList>("quedan");
        QTest::addColumn<QString>("destino"); // the church shown at the end; empty for none
        QTest::addColumn<QString>("motivo");  // why a write was refused
        const auto fila = [](const char* nombre, Via via, QStringList quedan, QString destino,
                             QString motivo = kSinPermiso) {
            QTest::newRow(nombre) << int(via) << quedan << destino << motivo;
        };
        const QStringList otra{QStringLiteral("ig-b")};
        const QStringList ambas{QStringLiteral("ig-a"), QStringLiteral("ig-b")};
        fila("escucha, a la otra iglesia", Via::escucha, otra, QStringLiteral("ig-b"));
        fila("escucha, a ninguna", Via::escucha, {}, QString());
        fila("escucha, aún es suya", Via::escucha, ambas, QStringLiteral("ig-a"));
        fila("escritura, a la otra iglesia", Via::escritura, otra, QStringLiteral("ig-b"));
        fila("escritura, a ninguna", Via::escritura, {}, QString());
        fila("escritura sin permiso del rol", Via::escritura, ambas, QStringLiteral("ig-a"));
        fila("escritura, aún es suya", Via::escritura, ambas, QStringLiteral("ig-a"), kSinAcceso);
        fila("lectura, a la otra iglesia", Via::lectura, otra, QStringLiteral("ig-b"));
        fila("lectura, a ninguna", Via::lectura, {}, QString());
        fila("lectura, aún es suya", Via::lectura, ambas, QStringLiteral("ig-a"));
    }
    void rechazo() {
        QFETCH(int, via);
        QFETCH(QStringList, quedan);
        QFETCH(QString, destino);
        QFETCH(QString, motivo);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        Store& store = *v.store;
        QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList{"ig-a"});
        // A person's page is open.
        const QString otro = QStringLiteral("m-otro");
        store.setNavegacion(Seccion::personas, {{Seccion::personas, {Destino::aPersona(otro)}}});
        const Rutas abiertas = store.rutas();

        const bool sigue = quedan.contains(QStringLiteral("ig-a"));
        QList<Iglesia> iglesias;
        for (const Iglesia& i : std::as_const(v.falso->iglesias))
            if (quedan.contains(i.id)) iglesias.append(i);
        v.falso->iglesias = iglesias;
        // The backend no longer shows the church to someone taken off it.
        if (!sigue) v.falso->datosDe.remove(QStringLiteral("ig-a"));
        const qsizetype revisiones = v.falso->llamadas("misIglesias").size();

        switch (Via(via)) {
        case Via::escucha:
            v.falso->rechazarEscuchas();
            break;
        case Via::escritura: {
            // Were the refusal to have the membership checked, that check may well answer
            // after the reload the write asks for.
            v.falso->guionar("misIglesias", {.demora = std::chrono::milliseconds(500)});
            v.falso->guionar(
                "actualizarMiembro",
                {.error = std::make_exception_ptr(ErrorMusic(motivo, TipoError::respuesta, 403))});
            Miembro m =
                *std::find_if(store.datos().miembros.cbegin(), store.datos().miembros.cend(),
                              [&](const Miembro& x) { return x.id == otro; });
            m.nombre = QStringLiteral("Otro nombre");
            ::guardarPersona(store, m);
            break;
        }
        case Via::lectura:
            // A member's read refused all the same, as a moment's refusal may be.
            if (sigue) v.falso->guionar("cargar", {.error = ServidorFalso::fallo(kSinAcceso)});
            esperar(store.refrescar());
            break;
        }

        if (destino != QStringLiteral("ig-a")) {
            const Store::Fase fase =
                destino.isEmpty() ? Store::Fase::sinIglesia : Store::Fase::lista;
            QTRY_VERIFY_WITH_TIMEOUT(store.fase() == fase && store.datos().iglesia.id == destino,
                                     10000);
            // Told as a note: nothing failed, and no error of the church that went is left.
            QCOMPARE(store.nota(), kYaNoEsMiembro);
            QCOMPARE(store.error(), std::nullopt);
            // Nothing of the old church is left, no page of it either.
            QVERIFY(store.rutas().empty());
            if (destino.isEmpty()) {
                QCOMPARE(store.datos(), Store::iglesiaVacia());
                QCOMPARE(v.falso->iglesiasEscuchadas(), QStringList());
            } else {
                QCOMPARE(store.datos(), StoreVivo::iglesia(destino));
                QTRY_COMPARE_WITH_TIMEOUT(v.falso->iglesiasEscuchadas(), QStringList{destino},
                                          10000);
                QCOMPARE(prueba.ajustes()->value("iglesia").toString(), destino);
            }
            QCOMPARE(store.iglesias(), iglesias);
            QVERIFY(!store.sinConexion());
            return;
        }

        // Still the user's church: it stays as it was, with its page and its error, also once
        // every check the refusal started is answered.
        if (Via(via) == Via::escritura) {
            QTRY_COMPARE_WITH_TIMEOUT(store.error(), motivo, 10000);
            recargado(v);
            QTRY_COMPARE_WITH_TIMEOUT(v.falso->enCurso(), 0, 10000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(v.falso->llamadas("misIglesias").size(), revisiones + 1,
                                      10000);
        }
        // The gateway answers in call order: once this reload is back, so is every check
        // asked for before it.
        esperar(store.refrescar());
        if (Via(via) == Via::escritura)
            QCOMPARE(store.error(), motivo);
        else
            QVERIFY(!store.error());
        QCOMPARE(store.nota(), std::nullopt);
        QCOMPARE(store.fase(), Store::Fase::lista);
        QCOMPARE(store.datos(), StoreVivo::iglesia(QStringLiteral("ig-a")));
        QCOMPARE(store.rutas(), abiertas);
        QCOMPARE(prueba.ajustes()->value("iglesia").toString(), QStringLiteral("ig-a"));
    }
};

QTEST_GUILESS_MAIN(PruebaMembresia)
#include "tst_membresia.moc"
