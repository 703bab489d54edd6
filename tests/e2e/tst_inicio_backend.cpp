// Screens on live stores against the local backend: a member's uploaded photo reaches the
// avatars of the window (a photo that cannot be fetched leaves the initials), and an answer
// given on the home screen reaches an organizer's copy through the realtime feed.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"

#include "MusicData/Servidor.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/inicio/Inicio.h"
#include "MusicUI/shell/BarraLateral.h"
#include "MusicUI/shell/FotosMiembros.h"
#include "MusicUI/shell/Raiz.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray jpeg(Qt::GlobalColor color) {
    QImage imagen(96, 96, QImage::Format_RGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "JPEG", 95);
    return bytes;
}

bool rojizo(const QColor& c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class PruebaInicioBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;
    BackendLocal::Cuenta ana, beto;
    QString iglesia, miembroAna, miembroBeto;

    EntornoStore entorno() {
        EntornoStore e;
        e.ajustes = std::make_shared<QSettings>(
            carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)),
            QSettings::IniFormat);
        return e;
    }

    std::unique_ptr<Servidor> servidor() const {
        return std::make_unique<Servidor>(true, b.url(), b.clavePublica());
    }

    // A live store signed in as the account, with the church loaded and its feed open.
    std::unique_ptr<Store> entrar(const BackendLocal::Cuenta& cuenta) {
        return entrarEn(b, cuenta, iglesia,
                        carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)));
    }

private slots:
    void initTestCase() {
        Estilo::setAnimaciones(false);
        ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de las fotos"));
        miembroAna = b.miembroDe(ana, iglesia);
        miembroBeto = b.unirse(ana, iglesia, beto);
    }

    void fotosDeLosMiembros() {
        Servidor deAna(true, b.url(), b.clavePublica());
        b.entrar(deAna, ana);
        Servidor deBeto(true, b.url(), b.clavePublica());
        b.entrar(deBeto, beto);
        const QString fotoAna = esperar(deAna.subirFoto(jpeg(Qt::red), iglesia, miembroAna, {}));
        const QString fotoBeto =
            esperar(deBeto.subirFoto(jpeg(Qt::blue), iglesia, miembroBeto, {}));

        // Ana starts the application on her stored session.
        auto gateway = servidor();
        QCOMPARE(esperar(gateway->iniciarSesion(ana.correo, ana.contrasena)), ana.id);
        auto store = std::make_unique<Store>(std::move(gateway), entorno());
        store->ajustes().setValue(QStringLiteral("iglesia"), iglesia);
        VentanaPrincipal ventana(*store, false);
        ventana.show();
        QTRY_COMPARE_WITH_TIMEOUT(ventana.raiz()->faseMostrada(), Store::Fase::lista, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            store->fotos().contains(fotoAna) && store->fotos().contains(fotoBeto), 60000);
        const std::optional<Miembro> betoConFoto = miembro(*store, miembroBeto);
        QCOMPARE(betoConFoto->fotoRuta, fotoBeto);

        // Beto takes his file away before anyone fetched it; the link Ana holds now fails.
        esperar(deBeto.quitarFoto(miembroBeto, fotoBeto));

        // The church card shows Ana's photo once it has arrived, not her initials. (The card
        // may be rebuilt by a reload meanwhile: ask the sidebar each time.)
        const auto avatarDeAna = [&ventana]() -> Avatar* {
            BarraLateral* barra = ventana.raiz()->barraLateral();
            return barra ? qobject_cast<Avatar*>(barra->tarjeta()->foto()) : nullptr;
        };
        QVERIFY(avatarDeAna());
        QCOMPARE(avatarDeAna()->miembro()->fotoRuta, fotoAna);
        QTRY_VERIFY_WITH_TIMEOUT(avatarDeAna() && !avatarDeAna()->foto().isNull(), 60000);
        asentar();
        const QImage pintado = avatarDeAna()->grab().toImage();
        const QColor centro = pintado.pixelColor(pintado.width() / 2, pintado.height() / 2);
        QVERIFY2(rojizo(centro), qPrintable(centro.name()));

        const QString capturas = qEnvironmentVariable("VELKARO_CAPTURAS");
        if (!capturas.isEmpty()) {
            QDir().mkpath(capturas);
            QVERIFY(ventana.raiz()->barraLateral()->grab().save(capturas + "/barra-foto.png"));
        }

        // Two avatars of Beto ask at once: one download, which fails, and the initials stay,
        // without a second try for the same link.
        FotosMiembros& fotos = FotosMiembros::instancia();
        QSignalSpy terminadas(&fotos, &FotosMiembros::descargaTerminada);
        Avatar primero(betoConFoto, 40);
        Avatar segundo(betoConFoto, 40);
        QVERIFY(primero.foto().isNull());
        QVERIFY(segundo.foto().isNull());
        QCOMPARE(fotos.descargasEnCurso(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.size(), 1, 60000);
        QCOMPARE(terminadas.first().at(0).toString(), fotoBeto);
        QCOMPARE(terminadas.first().at(1).toBool(), false);
        QVERIFY(primero.foto().isNull());
        QCOMPARE(fotos.descargasEnCurso(), 0);
        // Drawn exactly as the same member without a photo.
        Miembro sinFoto = *betoConFoto;
        sinFoto.fotoRuta.reset();
        Avatar soloIniciales(sinFoto, 40);
        QCOMPARE(primero.grab().toImage(), soloIniciales.grab().toImage());

        // A real photo too large to fetch is given up on during the download, not decoded.
        QImage ruido(2400, 2000, QImage::Format_RGB32);
        QRandomGenerator semilla(7);
        for (int y = 0; y < ruido.height(); ++y) {
            auto* linea = reinterpret_cast<quint32*>(ruido.scanLine(y));
            for (int x = 0; x < ruido.width(); ++x)
                linea[x] = semilla.generate() | 0xFF000000u;
        }
        QByteArray grande;
        QBuffer buffer(&grande);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ruido.save(&buffer, "JPEG", 100));
        QVERIFY(grande.size() > FotosMiembros::kBytesMaximos);
        QVERIFY(!FotosMiembros::decodificar(grande).isNull());
        const QString fotoGrande = esperar(deBeto.subirFoto(grande, iglesia, miembroBeto, {}));
        // Ana's copy follows through the feed, then fetches the new photo's link.
        QTRY_VERIFY_WITH_TIMEOUT(store->fotos().contains(fotoGrande), 60000);
        QSignalSpy grandes(&fotos, &FotosMiembros::descargaTerminada);
        Avatar conGrande(miembro(*store, miembroBeto), 40);
        QCOMPARE(conGrande.miembro()->fotoRuta, fotoGrande);
        QVERIFY(conGrande.foto().isNull());
        QTRY_COMPARE_WITH_TIMEOUT(grandes.size(), 1, 60000);
        QCOMPARE(grandes.first().at(0).toString(), fotoGrande);
        QCOMPARE(grandes.first().at(1).toBool(), false);
        QVERIFY(conGrande.foto().isNull());
    }

    void confirmarDesdeInicio() {
        // Ana's weekly team and role, Beto on it next Sunday, the assignment already sent.
        const QTimeZone zona("America/Monterrey");
        QVERIFY(zona.isValid());
        const TurnoPreparado preparado = prepararTurno(b, ana, iglesia, miembroBeto, zona);
        const Evento& servicio = preparado.evento;
        const Asignacion& turno = preparado.turno;
        Servidor deAna(true, b.url(), b.clavePublica());
        b.entrar(deAna, ana);
        esperar(deAna.marcarEnviadas({turno}));

        auto deOrganizador = entrar(ana);
        auto suyo = entrar(beto);
        QVERIFY(puedeOrganizar(*deOrganizador));
        const auto estadoPara = [&](const Store& store) {
            for (const Asignacion& a : store.datos().asignaciones)
                if (a.id == turno.id) return std::optional<Asignacion::Estado>(a.estado);
            return std::optional<Asignacion::Estado>();
        };
        QCOMPARE(estadoPara(*deOrganizador), Asignacion::Estado::pendiente);

        // Beto's home screen asks for his answer to that date.
        VistaInicio inicio(*suyo);
        inicio.resize(800, 900);
        inicio.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inicio));
        asentar();
        QCOMPARE(inicio.tarjetas().size(), 1);
        QPointer<TarjetaConfirmar> tarjeta = inicio.tarjetas().first();
        QCOMPARE(tarjeta->instancia().evento.id, servicio.id);
        QCOMPARE(tarjeta->roles(), QStringLiteral("Bajo"));

        QTest::mouseClick(tarjeta->botonConfirmar(), Qt::LeftButton);
        asentar();
        QVERIFY(!tarjeta);
        QVERIFY(inicio.tarjetas().isEmpty());
        QVERIFY(!inicio.bloquePorConfirmar()->isVisibleTo(&inicio));

        // The answer is stored, and the organizer's copy follows through the feed alone.
        QTRY_COMPARE_WITH_TIMEOUT(b.fila("asignaciones", turno.id).value("estado").toString(),
                                  QStringLiteral("confirmado"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(estadoPara(*deOrganizador), Asignacion::Estado::confirmado,
                                  10000);
        QVERIFY(!deOrganizador->error());

        // Beto's own reload brings the answer back from the backend: the card stays gone.
        esperar(suyo->refrescar());
        asentar();
        QVERIFY2(!suyo->error(), qPrintable(suyo->error().value_or(QString())));
        QCOMPARE(estadoPara(*suyo), Asignacion::Estado::confirmado);
        QVERIFY(porConfirmar(*suyo).isEmpty());
        QVERIFY(inicio.tarjetas().isEmpty());
        QCOMPARE(inicio.filas().size(), 1);
    }
};

QTEST_MAIN(PruebaInicioBackend)
#include "tst_inicio_backend.moc"
