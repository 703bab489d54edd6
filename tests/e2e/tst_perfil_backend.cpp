// The own profile against the local backend: a photo put through the photo editor reaches a
// second member's team page through the realtime feed; a new password signs in; deleting the
// account takes the church the member alone held and this computer's registration with it.

#include "BackendLocal.h"
#include "Esperar.h"
#include "Recorrido.h"

#include "MusicData/Servidor.h"
#include "MusicStore/AvisosEscritorio.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/perfil/FotoEditable.h"
#include "MusicUI/perfil/PerfilPropio.h"
#include "MusicUI/perfil/SeccionCuenta.h"
#include "MusicUI/shell/FotosMiembros.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A platform with a notification service that shows nothing: the device registers.
class PlataformaMuda : public PlataformaAvisos {
public:
    std::optional<bool> estadoPermiso() override { return true; }
    bool disponibles() override { return true; }
    void registrarCategorias() override {}
    void mostrar(const AvisoEscritorio&) override {}
    bool abrirAjustes() override { return false; }
    void alFrente(Store&) override {}
};

} // namespace

class PruebaPerfilBackend : public QObject {
    Q_OBJECT

    BackendLocal b;
    QTemporaryDir carpeta;
    int tiendas = 0;

    QString ajustes() { return carpeta.filePath(QStringLiteral("ajustes-%1.ini").arg(++tiendas)); }

private slots:
    void initTestCase() { Estilo::setAnimaciones(false); }

    void fotoEnLaPaginaDeOtro() {
        const BackendLocal::Cuenta ana = b.nuevaCuenta(QStringLiteral("Ana Admin"));
        const BackendLocal::Cuenta beto = b.nuevaCuenta(QStringLiteral("Beto Bajo"));
        const QString iglesia = b.crearIglesia(ana, QStringLiteral("Iglesia de las fotos"));
        const QString miembroAna = b.miembroDe(ana, iglesia);
        const QString miembroBeto = b.unirse(ana, iglesia, beto);
        auto deAna = entrarEn(b, ana, iglesia, ajustes());
        auto deBeto = entrarEn(b, beto, iglesia, ajustes());
        Equipo equipo = equipoNuevo(*deAna);
        equipo.nombre = QStringLiteral("Alabanza y Adoración Dominical");
        guardar(*deAna, equipo);
        // The team is there before its members are added.
        QTRY_VERIFY_WITH_TIMEOUT(deAna->enCamino() == 0, 60000);
        agregar(*deAna, {miembroAna, miembroBeto}, equipo.id);
        QTRY_VERIFY_WITH_TIMEOUT(deAna->enCamino() == 0, 60000);
        QVERIFY2(!deAna->error(), qPrintable(deAna->error().value_or(QString())));

        // Beto looks at the team's page.
        QTRY_VERIFY_WITH_TIMEOUT(::equipo(*deBeto, equipo.id).has_value() &&
                                     integrantes(*deBeto, equipo.id).size() == 2,
                                 60000);
        // Beto's window takes its avatars' pictures from his store, as the main window does.
        FotosMiembros::instancia().seguir(*deBeto);
        DetalleEquipo pagina(*deBeto, equipo.id);
        pagina.resize(900, 800);
        pagina.show();
        const auto avatarDeAna = [&pagina, &miembroAna]() -> Avatar* {
            for (Avatar* a : pagina.findChildren<Avatar*>())
                if (a->miembro() && a->miembro()->id == miembroAna && a->isVisibleTo(&pagina))
                    return a;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(avatarDeAna(), 60000);
        QVERIFY(avatarDeAna()->foto().isNull());

        // Ana puts a red photo through her photo editor.
        QWidget perfil;
        QWidget* foto = perfil::crearFotoEditable(*deAna, *yo(*deAna), &perfil);
        QImage imagen(1200, 900, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        const QString archivo = carpeta.filePath(QStringLiteral("ana.png"));
        QVERIFY(imagen.save(archivo));
        static_cast<FotoEditable*>(foto)->archivoElegido(archivo);
        QTRY_VERIFY_WITH_TIMEOUT(!static_cast<FotoEditable*>(foto)->subiendo(), 60000);
        QCOMPARE(deAna->error(), std::nullopt);
        const std::optional<QString> ruta = yo(*deAna)->fotoRuta;
        QVERIFY(ruta);
        QVERIFY(deAna->fotos().contains(*ruta));
        QCOMPARE(b.fila("miembros", miembroAna).value("foto_ruta").toString(), *ruta);

        // Beto's copy hears of it; his page shows her photo, not her initials.
        QTRY_VERIFY_WITH_TIMEOUT(miembro(*deBeto, miembroAna)->fotoRuta == ruta, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(avatarDeAna() && !avatarDeAna()->foto().isNull(), 60000);
        const QImage visto = avatarDeAna()->foto().toImage();
        const QColor centro = visto.pixelColor(visto.width() / 2, visto.height() / 2);
        QVERIFY2(centro.red() > 200 && centro.green() < 60, qPrintable(centro.name()));
    }

    void cambiaLaContrasena() {
        const BackendLocal::Cuenta carla = b.nuevaCuenta(QStringLiteral("Carla Canto"));
        const QString iglesia = b.crearIglesia(carla, QStringLiteral("Iglesia de las claves"));
        // Signed in with the password, as the sign-in screen does: the account's identities
        // are known.
        auto gateway = std::make_unique<Servidor>(true, b.url(), b.clavePublica());
        QCOMPARE(esperar(gateway->iniciarSesion(carla.correo, carla.contrasena)), carla.id);
        EntornoStore entorno;
        entorno.ajustes = std::make_shared<QSettings>(ajustes(), QSettings::IniFormat);
        auto store = std::make_unique<Store>(std::move(gateway), entorno);
        store->ajustes().setValue(QStringLiteral("iglesia"), iglesia);
        esperar(store->entrar(carla.id));
        QWidget perfil;
        QWidget* cuenta = perfil::crearSeccionCuenta(*store, &perfil);
        QVERIFY(cuenta);
        perfil.show();
        auto* boton = cuenta->findChild<QPushButton*>("contrasena");
        QCOMPARE(boton->text(), QStringLiteral("Cambiar contraseña"));
        boton->click();
        QPointer<HojaCambiarContrasena> hoja = perfil.findChild<HojaCambiarContrasena*>();
        QVERIFY(hoja);
        const QString nueva = QStringLiteral("Nueva clave 2026 ñ");
        hoja->findChild<QLineEdit*>("nueva")->setText(nueva);
        hoja->findChild<QLineEdit*>("repetir")->setText(nueva);
        QTest::mouseClick(hoja->findChild<QPushButton*>("guardar"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!hoja, 60000);

        Servidor otra(true, b.url(), b.clavePublica());
        QCOMPARE(esperar(otra.iniciarSesion(carla.correo, nueva)), carla.id);
        Servidor vieja(true, b.url(), b.clavePublica());
        QVERIFY_THROWS_EXCEPTION(ErrorMusic,
                                 esperar(vieja.iniciarSesion(carla.correo, carla.contrasena)));
    }

    void eliminaLaCuenta() {
        const BackendLocal::Cuenta dani = b.nuevaCuenta(QStringLiteral("Dani Sola"));
        const QString iglesia = b.crearIglesia(dani, QStringLiteral("Iglesia de una persona"));
        auto avisos =
            std::make_shared<NotificacionesEscritorio>(std::make_shared<PlataformaMuda>());
        auto store = entrarEn(b, dani, iglesia, ajustes(), std::nullopt, avisos);
        QCOMPARE(store->fase(), Store::Fase::lista);
        // This computer registered itself once the church loaded.
        const QString dispositivos =
            QStringLiteral("select token from private.dispositivos where perfil_id = '%1'")
                .arg(dani.id);
        QTRY_VERIFY_WITH_TIMEOUT(avisos->token().has_value(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(b.consultarBase(dispositivos), QStringList{*avisos->token()},
                                  60000);

        QWidget perfil;
        QWidget* cuenta = perfil::crearSeccionCuenta(*store, &perfil);
        perfil.show();
        cuenta->findChild<QPushButton*>("eliminarCuenta")->click();
        QPointer<HojaEliminarCuenta> hoja = perfil.findChild<HojaEliminarCuenta*>();
        QVERIFY(hoja);
        QTRY_VERIFY_WITH_TIMEOUT(hoja->cargada(), 60000);
        QVERIFY(hoja->findChild<QWidget*>("seBorra"));
        QCOMPARE(hoja->findChild<QLabel*>("nombreIglesia")->text(),
                 QStringLiteral("Iglesia de una persona"));
        QTest::keyClicks(hoja->findChild<QLineEdit*>("confirmacion"), "ELIMINAR");
        QTest::mouseClick(hoja->findChild<QPushButton*>("eliminar"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!hoja, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(store->fase(), Store::Fase::acceso, 60000);

        QVERIFY(b.filas("iglesias", "id=eq." + iglesia).isEmpty());
        QVERIFY(b.filas("miembros", "iglesia_id=eq." + iglesia).isEmpty());
        QVERIFY(b.consultarBase(dispositivos).isEmpty());
        Servidor otra(true, b.url(), b.clavePublica());
        QVERIFY_THROWS_EXCEPTION(ErrorMusic,
                                 esperar(otra.iniciarSesion(dani.correo, dani.contrasena)));
    }
};

QTEST_MAIN(PruebaPerfilBackend)
#include "tst_perfil_backend.moc"
