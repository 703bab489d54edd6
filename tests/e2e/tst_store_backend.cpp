// The store against the local backend: sign in, choose the church, write, see another
// user's change arrive through the realtime feed with exactly one debounced reload, and split
// one date off a weekly series with its order of service and assignments; a member taken off
// the church leaves it by herself.

#include "BackendLocal.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Servidor.h"
#include "MusicData/Suscripcion.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real gateway, counting its church loads and noting when each started.
class ServidorContado : public Servidor {
public:
    ServidorContado(bool enMemoria, QUrl url, QString clavePublica)
        : Servidor(enMemoria, std::move(url), std::move(clavePublica)) {
        reloj.start();
    }
    int cargas = 0;
    QElapsedTimer reloj;
    QList<qint64> inicios; // reloj's reading at the start of each load

    QCoro::Task<DatosIglesia> cargar(QString iglesia, QString perfil,
                                     supabase::CancelToken cancel) override {
        ++cargas;
        inicios.append(reloj.elapsed());
        co_return co_await Servidor::cargar(iglesia, perfil, cancel);
    }
};

template <typename T> T esperar(QCoro::Task<T>&& tarea) {
    return QCoro::waitFor(std::move(tarea));
}

// Waits until no load has started for `calma` milliseconds (at most ten seconds in all).
void aquietar(const ServidorContado& s, int calma = 1200) {
    QElapsedTimer total;
    total.start();
    int antes = s.cargas;
    QElapsedTimer quieto;
    quieto.start();
    while (quieto.elapsed() < calma && total.elapsed() < 10000) {
        QTest::qWait(50);
        if (s.cargas != antes) {
            antes = s.cargas;
            quieto.restart();
        }
    }
}

} // namespace

class PruebaStoreBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    BackendLocal::Cuenta admin, otro;
    QString iglesia, miembroOtro;
    QTemporaryDir carpeta;

    // A store signed in as the admin (or `cuenta`), with the church loaded.
    std::unique_ptr<Store> entrar(ServidorContado*& servidor,
                                  std::optional<BackendLocal::Cuenta> cuenta = std::nullopt) {
        auto s = std::make_unique<ServidorContado>(true, b.url(), b.clavePublica());
        servidor = s.get();
        const BackendLocal::Cuenta quien = cuenta.value_or(admin);
        b.entrar(*s, quien);
        const QString perfil = quien.id;
        EntornoStore entorno;
        entorno.ajustes =
            std::make_shared<QSettings>(carpeta.filePath("ajustes.ini"), QSettings::IniFormat);
        auto store = std::make_unique<Store>(std::move(s), std::move(entorno));
        esperar(store->entrar(perfil));
        return store;
    }

private slots:
    void initTestCase() {
        if (!b.problema().isEmpty()) QFAIL(qPrintable(b.problema()));
        admin = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        otro = b.nuevaCuenta(QStringLiteral("Beto Otro"));
        iglesia = b.crearIglesia(admin, QStringLiteral("Iglesia del recorrido"));
        miembroOtro = b.unirse(admin, iglesia, otro);
    }

    void recorrido() {
        ServidorContado* s = nullptr;
        std::unique_ptr<Store> store = entrar(s);
        QCOMPARE(store->fase(), Store::Fase::lista);
        QVERIFY2(!store->error(), qPrintable(store->error().value_or(QString())));
        QCOMPARE(store->datos().iglesia.id, iglesia);
        QCOMPARE(store->perfil(), admin.id);
        QCOMPARE(yo(*store)->rol, RolApp::admin);
        QVERIFY(miembro(*store, miembroOtro));
        QCOMPARE(QSettings(carpeta.filePath("ajustes.ini"), QSettings::IniFormat)
                     .value("iglesia")
                     .toString(),
                 iglesia);
        QVERIFY(store->escucha() && store->escucha()->activa());
        // The feed's confirmation may bring one reload of its own: let it pass.
        aquietar(*s);

        // A write goes through; its own change report brings the church back.
        const int antesDeEscribir = s->cargas;
        Evento e = eventoNuevo(*store);
        e.titulo = QStringLiteral("Ensayo general");
        guardar(*store, e);
        QTRY_COMPARE(store->enCamino(), 0);
        QVERIFY2(!store->error(), qPrintable(store->error().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(s->cargas > antesDeEscribir, 60000);
        aquietar(*s);
        QCOMPARE(evento(*store, e.id)->titulo, e.titulo);

        // Another user changes their own record: the report arrives through the feed and
        // exactly one reload follows, no sooner than 400 ms after the change was sent.
        Servidor suyo(true, b.url(), b.clavePublica());
        b.entrar(suyo, otro);
        const QDateTime dia = store->ahora().addSecs(10 * 86400);
        QVERIFY(!bloqueada(*store, miembroOtro, dia));
        const int antes = s->cargas;
        const qint64 enviado = s->reloj.elapsed();
        esperar(suyo.bloquear({dia}, miembroOtro));
        QTRY_VERIFY_WITH_TIMEOUT(bloqueada(*store, miembroOtro, dia), 60000);
        aquietar(*s);
        QCOMPARE(s->cargas, antes + 1);
        QVERIFY2(s->inicios.last() - enviado >= 400,
                 qPrintable(QString::number(s->inicios.last() - enviado)));
        QVERIFY(!store->error());
    }

    void separarUnaFecha() {
        ServidorContado* s = nullptr;
        std::unique_ptr<Store> store = entrar(s);
        QCOMPARE(store->fase(), Store::Fase::lista);
        const QTimeZone zona = store->zona();

        // A weekly series from next Sunday, with an item and an assignment on its first and on
        // its second date.
        Evento serie = eventoNuevo(*store);
        serie.titulo = QStringLiteral("Servicio dominical");
        serie.estado = Evento::Estado::publicado;
        serie.repeticion = Repeticion::semanal;
        guardar(*store, serie);
        // Separate writes travel side by side, as on the hosted service: the rows below need
        // the series saved first.
        QTRY_COMPARE(store->enCamino(), 0);
        const Instancia primera(serie, serie.inicio);
        const Instancia segunda = Instancia(
            serie, mismaHoraEnDia(diaLocal(serie.inicio, zona).addDays(7), serie.inicio, zona));
        QCOMPARE(*segunda.fechaInstancia(), segunda.fecha);
        const QString ig = iglesia;
        const auto elemento = [&](const QString& titulo, std::optional<QDateTime> clave) {
            ElementoItinerario x(store->nuevoID(), serie.id, 1, ElementoItinerario::Tipo::mensaje,
                                 titulo, std::nullopt, std::nullopt, QString(), 10, {},
                                 std::nullopt);
            x.fechaInstancia = std::move(clave);
            return x;
        };
        const ElementoItinerario deLaPrimera = elemento("Primera", std::nullopt);
        const ElementoItinerario deLaSegunda = elemento("Segunda", segunda.fechaInstancia());
        Asignacion asignacion(store->nuevoID(), serie.id, miembroOtro, std::nullopt, std::nullopt,
                              Asignacion::Estado::pendiente);
        asignacion.fechaInstancia = segunda.fechaInstancia();
        const QList<ElementoItinerario> elementos{deLaPrimera, deLaSegunda};
        store->enviar([=](Servidor& servidor) -> QCoro::Task<> {
            co_await servidor.guardar(elementos, ig);
            co_await servidor.crear(asignacion, ig);
        });
        QTRY_COMPARE(store->enCamino(), 0);
        QVERIFY2(!store->error(), qPrintable(store->error().value_or(QString())));
        esperar(store->refrescar());
        QCOMPARE(store->datos().itinerario.size(), 2);

        // Split the second date with a new start, then read everything back.
        Evento editado = serie;
        editado.titulo = QStringLiteral("Domingo especial");
        editado.inicio = segunda.fecha.addSecs(3600);
        editado.fin = editado.inicio.addSecs(7200);
        separar(*store, segunda, editado);
        QTRY_COMPARE(store->enCamino(), 0);
        QVERIFY2(!store->error(), qPrintable(store->error().value_or(QString())));
        aquietar(*s);
        esperar(store->refrescar());

        const Evento delBackend = *evento(*store, serie.id);
        QCOMPARE(delBackend.fechasOmitidas, QSet<QString>({Evento::dia(segunda.fecha, zona)}));
        std::optional<Evento> nuevo;
        for (const Evento& x : store->datos().eventos)
            if (x.padreID == serie.id) nuevo = x;
        QVERIFY(nuevo);
        QCOMPARE(nuevo->titulo, editado.titulo);
        QCOMPARE(nuevo->inicio, editado.inicio);
        QCOMPARE(nuevo->repeticion, Repeticion::ninguna);

        // The series lacks that date; the new event holds its data, without a date key.
        const QList<Instancia> fechas =
            serie.instancias(serie.inicio, segunda.fecha.addDays(8), zona);
        QList<Instancia> quedan;
        for (const Instancia& i : instancias(*store, primera.fecha, 15))
            if (i.evento.id == serie.id) quedan.append(i);
        QCOMPARE(quedan.size(), fechas.size() - 1);
        for (const Instancia& i : quedan)
            QVERIFY(i.fecha != segunda.fecha);
        const Instancia suya(*nuevo, nuevo->inicio);
        QCOMPARE(asignaciones(*store, suya).size(), 1);
        QCOMPARE(asignaciones(*store, suya).first().id, asignacion.id);
        QVERIFY(!asignaciones(*store, suya).first().fechaInstancia);
        bool segundaMovida = false, primeraQueda = false;
        for (const ElementoItinerario& x : store->datos().itinerario) {
            if (x.id == deLaSegunda.id)
                segundaMovida = x.eventoID == nuevo->id && !x.fechaInstancia;
            if (x.id == deLaPrimera.id) primeraQueda = x.eventoID == serie.id && !x.fechaInstancia;
        }
        QVERIFY(segundaMovida);
        QVERIFY(primeraQueda);
    }

    // An inactive member still reads the church, and hears its changes as every member does:
    // the feed takes them in, and nothing says the connection is lost.
    void inactivoSigueLosCambios() {
        const BackendLocal::Cuenta diego = b.nuevaCuenta(QStringLiteral("Diego Inactivo"));
        const QString suyo = b.unirse(admin, iglesia, diego);
        b.consultarBase(
            QStringLiteral("update miembros set estado = 'inactivo' where id = '%1' returning id")
                .arg(suyo));
        ServidorContado* s = nullptr;
        std::unique_ptr<Store> store = entrar(s, diego);
        QCOMPARE(store->fase(), Store::Fase::lista);
        QCOMPARE(store->datos().iglesia.id, iglesia);
        QTRY_VERIFY_WITH_TIMEOUT(
            store->escucha() && store->escucha()->activa() && !store->sinConexion(), 60000);
        aquietar(*s);
        QVERIFY(store->escucha() && store->escucha()->activa());
        QVERIFY(!store->sinConexion());

        Servidor delAdmin(true, b.url(), b.clavePublica());
        b.entrar(delAdmin, admin);
        const QString miembroAdmin = b.miembroDe(admin, iglesia);
        const QDateTime dia = store->ahora().addSecs(20 * 86400);
        QVERIFY(!bloqueada(*store, miembroAdmin, dia));
        esperar(delAdmin.bloquear({dia}, miembroAdmin));
        QTRY_VERIFY_WITH_TIMEOUT(bloqueada(*store, miembroAdmin, dia), 60000);
        QVERIFY(!store->sinConexion());
    }

    // A feed the service refuses for want of membership is no lost connection: the store,
    // whose reads answer, says nothing of one. Its gateway asks here for another church's
    // feed, which the real service refuses this account.
    void escuchaRechazadaNoEsSinConexion() {
        class ServidorDesviado : public ServidorContado {
        public:
            using ServidorContado::ServidorContado;
            QString ajena;
            QCoro::Task<std::unique_ptr<Suscripcion>>
            escuchar(QString, std::function<void()> alCambiar) override {
                co_return co_await Servidor::escuchar(ajena, std::move(alCambiar));
            }
        };
        const BackendLocal::Cuenta otra = b.nuevaCuenta(QStringLiteral("Dueña de otra"));
        auto s = std::make_unique<ServidorDesviado>(true, b.url(), b.clavePublica());
        s->ajena = b.crearIglesia(otra, QStringLiteral("Iglesia ajena"));
        b.entrar(*s, admin);
        EntornoStore entorno;
        entorno.ajustes =
            std::make_shared<QSettings>(carpeta.filePath("desviado.ini"), QSettings::IniFormat);
        Store store(std::move(s), std::move(entorno));
        esperar(store.entrar(admin.id));
        QCOMPARE(store.datos().iglesia.id, iglesia);
        QTRY_VERIFY_WITH_TIMEOUT(
            store.escucha() && store.escucha()->rechazada() && !store.escucha()->activa(), 60000);
        // The channel's end has been reported to the store by now (it is what ends activa()).
        QVERIFY(!store.sinConexion());
        QVERIFY(!store.escucha()->cancelada());
    }

    // An admin takes a member off the church: her store, left alone, learns it from the
    // church's feed and opens her other church, or the no-church screen when she has none.
    void quitadaPasaALaSiguiente_data() {
        QTest::addColumn<bool>("otra");
        QTest::newRow("a su otra iglesia") << true;
        QTest::newRow("a ninguna") << false;
    }
    void quitadaPasaALaSiguiente() {
        QFETCH(bool, otra);
        const BackendLocal::Cuenta eva = b.nuevaCuenta(QStringLiteral("Eva Quitada"));
        const QString suya =
            otra ? b.crearIglesia(eva, QStringLiteral("Iglesia de Eva")) : QString();
        const QString suMiembro = b.unirse(admin, iglesia, eva);

        auto propio = std::make_unique<ServidorContado>(true, b.url(), b.clavePublica());
        const ServidorContado& s = *propio;
        b.entrar(*propio, eva);
        EntornoStore entorno;
        entorno.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(QStringLiteral("eva-%1.ini").arg(otra)), QSettings::IniFormat);
        entorno.ajustes->setValue("iglesia", iglesia);
        Store store(std::move(propio), std::move(entorno));
        esperar(store.entrar(eva.id));
        QCOMPARE(store.fase(), Store::Fase::lista);
        QCOMPARE(store.datos().iglesia.id, iglesia);
        store.setNavegacion(Seccion::personas,
                            {{Seccion::personas, {Destino::aPersona(miembroOtro)}}});
        QTRY_VERIFY_WITH_TIMEOUT(store.escucha() && store.escucha()->activa(), 60000);
        // The reload the feed's confirmation brings is over: what follows comes of the removal.
        aquietar(s);

        Servidor delAdmin(true, b.url(), b.clavePublica());
        b.entrar(delAdmin, admin);
        esperar(delAdmin.borrarMiembro(suMiembro));

        const Store::Fase fase = otra ? Store::Fase::lista : Store::Fase::sinIglesia;
        QTRY_VERIFY_WITH_TIMEOUT(store.fase() == fase && store.datos().iglesia.id == suya, 60000);
        QCOMPARE(store.nota(), QStringLiteral("Ya no eres miembro de «Iglesia del recorrido»."));
        QCOMPARE(store.error(), std::nullopt);
        QVERIFY(store.rutas().empty());
        QVERIFY(!miembro(store, miembroOtro));
        QVERIFY(!store.sinConexion());
        if (otra) {
            QTRY_VERIFY_WITH_TIMEOUT(store.escucha() && store.escucha()->activa(), 60000);
        } else {
            QCOMPARE(store.datos(), Store::iglesiaVacia());
            QVERIFY(!store.escucha());
        }
    }

    // Last: signing out ends every session of the admin. The church's feed is left with it.
    void cerrarSesionDejaLaEscucha() {
        ServidorContado* s = nullptr;
        std::unique_ptr<Store> store = entrar(s);
        QCOMPARE(store->fase(), Store::Fase::lista);
        const QPointer<Suscripcion> escucha = store->escucha();
        QVERIFY(escucha && escucha->activa());
        aquietar(*s);
        esperar(store->cerrarSesion());
        QCOMPARE(store->fase(), Store::Fase::acceso);
        QVERIFY(!escucha);
        QVERIFY(!store->escucha());
        QVERIFY(store->datos().miembros.isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaStoreBackend)
#include "tst_store_backend.moc"
