// When the backend goes away and comes back: the live store behind a stand-in that fails as a
// server does. The user reads what happened, stays signed in, and the store finds its way back
// by itself: the database's truth on screen and the feed listening again.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Intermediario.h"

#include "MusicData/Servidor.h"
#include "MusicData/SesionEnMemoria.h"
#include "MusicData/Suscripcion.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/shell/Raiz.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(Intermediario::Muerte)

namespace {

const QString noResponde =
    u"El servidor no responde en este momento. Inténtalo de nuevo en unos minutos."_s;

// The access token of the stored session ran out a minute ago: the next request refreshes it.
void caducar(supabase::SessionStorage& almacen, const QString& clave) {
    QJsonObject json = QJsonDocument::fromJson(*almacen.retrieve(clave)).object();
    json.insert(u"expires_at"_s, double(QDateTime::currentSecsSinceEpoch() - 60));
    almacen.store(clave, QJsonDocument(json).toJson(QJsonDocument::Compact));
}

QSet<QString> idsDe(const QList<Evento>& eventos) {
    QSet<QString> ids;
    for (const Evento& e : eventos)
        ids.insert(e.id);
    return ids;
}

// The line under the toolbar that says the store is cut off, where the window shows it.
bool avisoVisible(const VistaRaiz& vista) {
    for (const QLabel* aviso : vista.findChildren<QLabel*>(u"avisoConexion"_s))
        if (aviso->isVisibleTo(&vista)) return true;
    return false;
}

} // namespace

class PruebaCortes : public QObject {
    Q_OBJECT

    BackendLocal b;
    BackendLocal::Cuenta admin, otro;
    QString iglesia, miembroOtro;
    QTemporaryDir carpeta;
    int tiendas = 0;
    int dias = 0;

    // A store at `url` over the session storage, its saved choice the church; its requests
    // give up after `espera` without data.
    std::unique_ptr<Store> store(const QUrl& url, std::shared_ptr<SesionEnMemoria> almacen,
                                 std::chrono::milliseconds espera = std::chrono::seconds(60)) {
        EntornoStore entorno;
        entorno.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(u"ajustes-%1.ini"_s.arg(++tiendas)), QSettings::IniFormat);
        entorno.ajustes->setValue(u"iglesia"_s, iglesia);
        return std::make_unique<Store>(
            std::make_unique<Servidor>(almacen, url, b.clavePublica(), espera), std::move(entorno));
    }

    // A new event, saved through the store: its id.
    static QString eventoGuardado(Store& s, const QString& titulo) {
        Evento e = eventoNuevo(s);
        e.titulo = titulo;
        guardar(s, e);
        return e.id;
    }

    // The admin's session, signed in through `url`.
    std::shared_ptr<SesionEnMemoria> sesion(const QUrl& url) {
        auto almacen = std::make_shared<SesionEnMemoria>();
        Servidor s(almacen, url, b.clavePublica());
        esperar(s.iniciarSesion(admin.correo, admin.contrasena));
        return almacen;
    }

    // The other member marks one more day as unavailable, straight on the backend; the day.
    QDateTime cambioDelOtro() {
        const QDateTime dia = QDateTime::currentDateTimeUtc().addDays(20 + ++dias);
        Servidor suyo(true, b.url(), b.clavePublica());
        b.entrar(suyo, otro);
        esperar(suyo.bloquear({dia}, miembroOtro));
        return dia;
    }

    QSet<QString> eventosEnLaBase() const {
        QSet<QString> ids;
        for (const QJsonValue& fila : b.filas(u"eventos"_s, u"iglesia_id=eq."_s + iglesia))
            ids.insert(fila.toObject().value(u"id"_s).toString());
        return ids;
    }

private slots:
    void initTestCase() {
        admin = b.nuevaCuenta(u"Ana Admin"_s);
        otro = b.nuevaCuenta(u"Beto Otro"_s);
        iglesia = b.crearIglesia(admin, u"Iglesia de los cortes"_s);
        miembroOtro = b.unirse(admin, iglesia, otro);
    }

    // The server dies in the middle of twenty writes and is back 40 s later, after the realtime
    // client has given up its own tries.
    void servidorCaidoDuranteEscrituras() {
        Intermediario proxy(b.url());
        auto s = store(proxy.url(), sesion(proxy.url()));
        esperar(s->arrancar());
        QCOMPARE(s->fase(), Store::Fase::lista);
        QVERIFY(s->escucha() && s->escucha()->activa());

        for (int i = 0; i < 20; ++i) {
            Evento e = eventoNuevo(*s);
            e.titulo = u"Corte %1"_s.arg(i);
            guardar(*s, e);
            if (i == 4) {
                QTRY_COMPARE_WITH_TIMEOUT(s->enCamino(), 0, 20000);
                QVERIFY2(!s->error(), qPrintable(s->error().value_or(QString())));
                proxy.caer();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(s->enCamino(), 0, 30000);
        // The network is fine, the service is not: said so, and still signed in.
        QCOMPARE(s->error(), std::optional(noResponde));
        QTRY_VERIFY_WITH_TIMEOUT(s->sinConexion(), 20000);
        QCOMPARE(s->perfil(), std::optional(admin.id));
        QCOMPARE(s->fase(), Store::Fase::lista);
        s->setError(std::nullopt);

        QTest::qWait(40000);
        QVERIFY(s->sinConexion());
        QVERIFY(!s->error());
        proxy.volver();

        // Without a click: the database's truth, then the feed again.
        QTRY_VERIFY_WITH_TIMEOUT(!s->sinConexion(), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(idsDe(s->datos().eventos), eventosEnLaBase(), 20000);
        QCOMPARE(eventosEnLaBase().size(), 5);
        QVERIFY(s->escucha() && s->escucha()->activa());
        const QDateTime dia = cambioDelOtro();
        QTRY_VERIFY_WITH_TIMEOUT(bloqueada(*s, miembroOtro, dia), 20000);
        QVERIFY(!s->error());
    }

    // The server dies while it has an event's insert: after the database committed it, before
    // the answer left, or before the database ran it. Either way the store waits, the change
    // on screen and no message, saying it is saving; once the server is back, the database
    // decides: kept without a word, or gone with the failure's message.
    void servidorMuereConUnaEscritura_data() {
        QTest::addColumn<Intermediario::Muerte>("muerte");
        QTest::addColumn<bool>("guardada");
        QTest::newRow("tras guardar") << Intermediario::Muerte::sinRespuesta << true;
        QTest::newRow("antes de la base") << Intermediario::Muerte::antesDeLaBase << false;
    }
    void servidorMuereConUnaEscritura() {
        QFETCH(Intermediario::Muerte, muerte);
        QFETCH(bool, guardada);
        Intermediario proxy(b.url());
        auto s = store(proxy.url(), sesion(proxy.url()));
        esperar(s->arrancar());
        QCOMPARE(s->fase(), Store::Fase::lista);
        QSignalSpy errores(s.get(), &Store::errorCambiado);

        proxy.morirEn(muerte, u"POST /rest/v1/eventos"_s);
        const QString id = eventoGuardado(*s, u"Sin respuesta"_s);
        QTRY_VERIFY_WITH_TIMEOUT(proxy.murio(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(s->enCamino(), 0, 30000);
        QCOMPARE(eventosEnLaBase().contains(id), guardada);
        QTRY_VERIFY_WITH_TIMEOUT(s->guardando(), 20000);
        QVERIFY(idsDe(s->datos().eventos).contains(id));
        QCOMPARE(errores.size(), 0);

        proxy.volver();
        QTRY_VERIFY_WITH_TIMEOUT(!s->guardando(), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(idsDe(s->datos().eventos), eventosEnLaBase(), 20000);
        QCOMPARE(idsDe(s->datos().eventos).contains(id), guardada);
        if (guardada) {
            QCOMPARE(errores.size(), 0);
        } else {
            QCOMPARE(s->error(), std::optional(noResponde));
        }
    }

    // A server that stalls for longer than the store's requests wait: the window says it is
    // saving after about 2 s, the time-out says the change may still arrive, and once the
    // server answers again the screen shows what the database holds. (The store's requests
    // give up after 3 s here instead of 60, and the stall lasts a few seconds past that.)
    void servidorDetenido() {
        Intermediario proxy(b.url());
        auto s = store(proxy.url(), sesion(proxy.url()), std::chrono::seconds(3));
        esperar(s->arrancar());
        QCOMPARE(s->fase(), Store::Fase::lista);
        QSignalSpy errores(s.get(), &Store::errorCambiado);

        proxy.detener();
        QElapsedTimer reloj;
        reloj.start();
        const QString id = eventoGuardado(*s, u"Detenido"_s);
        QTRY_VERIFY_WITH_TIMEOUT(s->guardando(), 20000);
        QVERIFY2(reloj.elapsed() >= 1900, qPrintable(QString::number(reloj.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(s->nota(), 30000);
        QVERIFY(s->nota()->contains(u"todavía puede guardarse"_s));
        QCOMPARE(errores.size(), 0);
        QVERIFY(idsDe(s->datos().eventos).contains(id));
        QTest::qWait(3000);
        QVERIFY(s->guardando());

        proxy.seguir();
        QTRY_VERIFY_WITH_TIMEOUT(!s->guardando(), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(idsDe(s->datos().eventos), eventosEnLaBase(), 20000);
        // The stand-in dropped the request its client gave up on: never saved, and said so.
        QVERIFY(!eventosEnLaBase().contains(id));
        QCOMPARE(s->error(),
                 std::optional(u"El servidor tardó demasiado en responder. Inténtalo otra vez."_s));
    }

    // A burst of writes with the server dying in the middle (one insert committed without an
    // answer): after it is back the screen shows exactly what the database holds, and no write
    // the database holds was ever taken off the screen as failed.
    void rafagaConElServidorMuriendo() {
        Intermediario proxy(b.url());
        auto s = store(proxy.url(), sesion(proxy.url()));
        esperar(s->arrancar());
        QCOMPARE(s->fase(), Store::Fase::lista);
        const QSet<QString> antes = eventosEnLaBase();
        // Writes taken off the screen as failed, at any moment.
        QStringList ids;
        QSet<QString> quitados;
        connect(s.get(), &Store::datosCambiados, this, [&] {
            const QSet<QString> mostrados = idsDe(s->datos().eventos);
            for (const QString& id : std::as_const(ids))
                if (!mostrados.contains(id)) quitados.insert(id);
        });

        for (int i = 0; i < 12; ++i) {
            if (i == 4)
                proxy.morirEn(Intermediario::Muerte::sinRespuesta, u"POST /rest/v1/eventos"_s);
            ids.append(eventoGuardado(*s, u"Ráfaga %1"_s.arg(i)));
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(proxy.murio(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(s->enCamino(), 0, 30000);
        QTest::qWait(1000);
        proxy.volver();
        QTRY_VERIFY_WITH_TIMEOUT(!s->guardando(), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(idsDe(s->datos().eventos), eventosEnLaBase(), 30000);
        const QSet<QString> nuevos = eventosEnLaBase() - antes;
        // The one committed without an answer at least.
        QVERIFY(nuevos.size() >= 1);
        const QSet<QString> guardadosQuitados = quitados & nuevos;
        QVERIFY2(guardadosQuitados.isEmpty(),
                 qPrintable(QStringList(guardadosQuitados.values()).join(u", "_s)));
        disconnect(s.get(), &Store::datosCambiados, this, nullptr);
    }

    // The service answers 503 to everything at start-up for a few seconds: the window shows
    // the church loading with the notice, never the no-church screen, and the church appears
    // by itself.
    void servicioNoDisponibleAlArrancar() {
        Intermediario proxy(b.url());
        auto s = store(proxy.url(), sesion(proxy.url()));
        proxy.fallar(QString());
        VistaRaiz vista(*s, false);
        vista.resize(1000, 700);
        vista.show(); // starts the store

        QTRY_VERIFY_WITH_TIMEOUT(s->sinConexion(), 20000);
        QVERIFY(proxy.fallidas() > 0);
        QCOMPARE(s->perfil(), std::optional(admin.id));
        QCOMPARE(s->fase(), Store::Fase::arrancando);
        QVERIFY2(!s->error(), qPrintable(s->error().value_or(QString())));
        QTRY_VERIFY(avisoVisible(vista));
        QCOMPARE(vista.contenido()->objectName(), u"arrancando"_s);

        // It keeps trying, and stays on the church's loading meanwhile.
        const int antes = proxy.fallidas();
        QTRY_VERIFY_WITH_TIMEOUT(proxy.fallidas() > antes, 20000);
        QCOMPARE(s->fase(), Store::Fase::arrancando);
        proxy.fallar(std::nullopt);

        QTRY_COMPARE_WITH_TIMEOUT(s->fase(), Store::Fase::lista, 60000);
        QCOMPARE(s->datos().iglesia.id, iglesia);
        // Back once the church's feed listens too.
        QTRY_VERIFY_WITH_TIMEOUT(!s->sinConexion(), 20000);
        QVERIFY(!s->error());
        QTRY_VERIFY(!avisoVisible(vista));
        QVERIFY(s->escucha() && s->escucha()->activa());
    }

    // The access token has run out and its refresh gets 503: the user stays signed in, and
    // the church comes once the service answers.
    void refrescoNoDisponible() {
        Intermediario proxy(b.url());
        const auto almacen = sesion(proxy.url());
        const QString clave =
            Servidor(almacen, proxy.url(), b.clavePublica()).cliente().auth().storageKey();
        caducar(*almacen, clave);
        proxy.fallar(u"/auth/v1/token"_s);
        auto s = store(proxy.url(), almacen);
        esperar(s->arrancar());

        QTRY_VERIFY_WITH_TIMEOUT(s->sinConexion(), 20000);
        QVERIFY(proxy.fallidas() > 0);
        QCOMPARE(s->perfil(), std::optional(admin.id));
        QVERIFY(s->fase() != Store::Fase::acceso);
        QVERIFY(almacen->retrieve(clave));
        QVERIFY(!s->error());

        proxy.fallar(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(s->fase(), Store::Fase::lista, 60000);
        QCOMPARE(s->datos().iglesia.id, iglesia);
        QCOMPARE(s->perfil(), std::optional(admin.id));
        QTRY_VERIFY_WITH_TIMEOUT(!s->sinConexion(), 20000);
        QVERIFY(s->escucha() && s->escucha()->activa());
    }
};

QTEST_MAIN(PruebaCortes)
#include "tst_cortes.moc"
