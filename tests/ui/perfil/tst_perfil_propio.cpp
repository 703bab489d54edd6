// The own profile's pieces on a store: the photo editor, the blocked days and notice switches,
// and the account section with its password and deletion sheets. On the demo church and on the
// scripted gateway.

#include "Contraste.h"
#include "StoreVivo.h"

#include "ArchivosPrueba.h"
#include "MusicCore/Calendario.h"
#include "MusicStore/Bloqueos.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Notificaciones.h"
#include "MusicStore/Perfil.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Indicador.h"
#include "MusicUI/perfil/FotoEditable.h"
#include "MusicUI/perfil/PerfilPropio.h"
#include "MusicUI/perfil/SeccionCuenta.h"
#include "MusicUI/perfil/SeccionesMiPerfil.h"
#include "Pantallas.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using G = ServidorFalso::Guion;

namespace {

const QDate kHoy(2026, 3, 11);

QStringList textos(const QMenu* menu) {
    QStringList r;
    for (const QAction* a : menu->actions())
        r << a->text();
    return r;
}

QString fotoEn(const QTemporaryDir& carpeta, int ancho, int alto) {
    QImage imagen(ancho, alto, QImage::Format_RGB32);
    imagen.fill(Qt::darkCyan);
    const QString ruta = carpeta.filePath("foto.png");
    imagen.save(ruta);
    return ruta;
}

// A window holding one piece, as the person page does.
struct Ventana {
    explicit Ventana(QWidget* pieza) {
        auto* columna = new QVBoxLayout(&marco);
        pieza->setParent(&marco);
        columna->addWidget(pieza);
        mostrar(marco);
    }
    QWidget marco;
};

class PermisoFalso : public Notificaciones {
public:
    std::optional<QString> token() const override { return std::nullopt; }
    QCoro::Task<> activar(QPointer<Store>) override { co_return; }
    std::optional<bool> permitidas() const override { return permiso; }
    bool abrirAjustes() override {
        ++ajustes;
        return conAjustes && abren;
    }
    bool hayAjustes() const override { return conAjustes; }
    std::optional<bool> permiso;
    bool conAjustes = true;
    bool abren = true; // the settings program starts
    int ajustes = 0;
};

// The dividers a form section shows between its rows (one-pixel lines).
int divisoresVisibles(SeccionFormulario* seccion) {
    int n = 0;
    for (QFrame* f : seccion->findChildren<QFrame*>())
        if (f->maximumHeight() == 1 && f->isVisible()) ++n;
    return n;
}

QString texto(QWidget* raiz, const char* nombre) {
    auto* e = raiz->findChild<QLabel*>(nombre);
    return e ? e->text() : QStringLiteral("<ninguno>");
}

// The password change sheet open over a window, on a live store.
struct HojaContrasenaAbierta {
    EntornoPrueba prueba;
    StoreVivo v{prueba};
    QWidget marco;
    QPointer<HojaCambiarContrasena> hoja;

    HojaContrasenaAbierta() {
        v.cargar();
        mostrar(marco);
        hoja = new HojaCambiarContrasena(*v.store, false, &marco);
        hoja->open();
        asentar();
    }
};

// A desktop's dark scheme: dark grey behind white text, grey text on disabled controls.
QPalette aparienciaOscura(QPalette p) {
    for (const auto& [rol, color] : {std::pair{QPalette::Window, QColor(30, 30, 30)},
                                     {QPalette::WindowText, Qt::white},
                                     {QPalette::Base, QColor(44, 44, 46)},
                                     {QPalette::Text, Qt::white},
                                     {QPalette::Button, QColor(58, 58, 60)},
                                     {QPalette::ButtonText, Qt::white}})
        p.setColor(rol, color);
    for (const auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rol, QColor(128, 128, 128));
    return p;
}

// The ink of a button's label: inside its frame, the pixel that stands out most from the face
// (the most common colour there).
QColor tinta(QWidget& boton) {
    const QImage imagen = boton.grab().toImage();
    const QRect dentro = imagen.rect().adjusted(6, 5, -6, -5);
    QHash<QRgb, int> veces;
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            ++veces[imagen.pixel(x, y)];
    QRgb cara = 0;
    for (auto i = veces.cbegin(); i != veces.cend(); ++i)
        if (i.value() > veces.value(cara) || (i.value() == veces.value(cara) && i.key() < cara))
            cara = i.key();
    QColor mejor = QColor(cara);
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            if (contraste(imagen.pixelColor(x, y), QColor(cara)) > contraste(mejor, QColor(cara)))
                mejor = imagen.pixelColor(x, y);
    return mejor;
}

int distancia(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

} // namespace

class PruebaPerfilPropio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico)); }
    void init() { Notificaciones::setDelProceso({}); }

    // --- The photo editor ---

    void menuSegunLaFoto_data() {
        QTest::addColumn<bool>("conFoto");
        QTest::addColumn<QStringList>("entradas");
        QTest::newRow("con foto") << true << QStringList{"Cambiar foto…", "Quitar foto"};
        QTest::newRow("sin foto") << false << QStringList{"Poner foto…"};
    }
    void menuSegunLaFoto() {
        QFETCH(bool, conFoto);
        QFETCH(QStringList, entradas);
        EntornoPrueba prueba;
        auto store = storeDemo(prueba, prueba.local(kHoy, 9));
        Miembro m = *yo(*store);
        m.fotoRuta = conFoto ? std::optional<QString>("ig/fotos/x.jpg") : std::nullopt;
        FotoEditable foto(*store, m);
        QCOMPARE(textos(foto.menuFoto()), entradas);
        QCOMPARE(foto.toolTip(), QStringLiteral("Cambiar foto"));
        QCOMPARE(foto.size(), QSize(64, 64));
        QCOMPARE(foto.popupMode(), QToolButton::InstantPopup);
        QVERIFY(foto.findChild<QWidget*>("insignia"));
        // The entries follow the value given, not the store.
        m.fotoRuta = conFoto ? std::nullopt : std::optional<QString>("ig/fotos/x.jpg");
        foto.setMiembro(m);
        asentar();
        QCOMPARE(textos(foto.menuFoto()).size(), conFoto ? 1 : 2);
    }

    // A chosen file uploads with the spinner turning and nothing disabled; the new photo
    // reaches the store, and the piece's menu follows it.
    void subeUnaFoto() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        d.miembros[0].fotoRuta.reset();
        v.cargar(d);
        auto compuerta = std::make_shared<Compuerta>();
        v.falso->guionar("subirFoto", G{.compuerta = compuerta});
        Ventana w(perfil::crearFotoEditable(*v.store, *yo(*v.store), nullptr));
        auto* foto = w.marco.findChild<FotoEditable*>();
        QVERIFY(foto);
        QCOMPARE(textos(foto->menuFoto()), QStringList{"Poner foto…"});
        QTemporaryDir carpeta;
        foto->archivoElegido(fotoEn(carpeta, 1000, 700));
        QTRY_COMPARE(v.falso->llamadas("subirFoto").size(), 1);
        QVERIFY(foto->subiendo());
        QVERIFY(foto->findChild<Indicador*>("subiendo")->isVisible());
        QVERIFY(foto->isEnabled());
        compuerta->abrir();
        QTRY_VERIFY(!foto->subiendo());
        QVERIFY(!foto->findChild<Indicador*>("subiendo")->isVisible());
        QCOMPARE(v.falso->llamadas("subirFoto"), QStringList{"subirFoto(600x600, ig-a, m-yo, -)"});
        QCOMPARE(yo(*v.store)->fotoRuta, std::optional<QString>("ig-a/fotos/m-yo-1.jpg"));
        asentar();
        QCOMPARE(textos(foto->menuFoto()), (QStringList{"Cambiar foto…", "Quitar foto"}));
        QCOMPARE(foto->avatar()->miembro()->fotoRuta, yo(*v.store)->fotoRuta);

        // "Quitar foto" at once, without a question.
        v.falso->limpiarRegistro();
        accion(*foto->menuFoto(), "quitarFoto")->trigger();
        QCOMPARE(yo(*v.store)->fotoRuta, std::nullopt);
        QTRY_COMPARE(v.falso->llamadas("quitarFoto"),
                     QStringList{"quitarFoto(m-yo, ig-a/fotos/m-yo-1.jpg)"});
    }

    void archivosQueNoSirven() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        FotoEditable foto(*v.store, *yo(*v.store));
        QTemporaryDir carpeta;
        // Not an image: the store's message.
        const QString texto = carpeta.filePath("notas.jpg");
        QVERIFY(escribir(texto, "solo texto"));
        foto.archivoElegido(texto);
        QTRY_VERIFY(!foto.subiendo());
        QCOMPARE(v.store->error(), std::optional<QString>(mensajeImagenIlegible()));
        // A cancelled dialog or a file that cannot be read: nothing.
        v.store->setError(std::nullopt);
        foto.archivoElegido(QString());
        foto.archivoElegido(carpeta.filePath("no-existe.png"));
        QTRY_VERIFY(!foto.subiendo());
        QCOMPARE(v.store->error(), std::nullopt);
        QVERIFY(v.falso->registro().isEmpty());
    }

    // --- Blocked days ---

    void bloqueos() {
        EntornoPrueba prueba;
        auto store = storeDemo(prueba, prueba.local(kHoy, 15));
        for (const QDateTime& d : misBloqueos(*store))
            alternarBloqueo(*store, d);
        SeccionesMiPerfil s(*store);
        mostrar(s);
        QCOMPARE(s.campoFecha()->minimumDate(), kHoy);
        QCOMPARE(s.campoFecha()->date(), kHoy);
        QVERIFY(s.findChildren<QToolButton*>("desbloquear").isEmpty());

        s.campoFecha()->setDate(kHoy.addDays(5));
        QTest::mouseClick(s.botonBloquear(), Qt::LeftButton);
        asentar();
        QCOMPARE(misBloqueos(*store), QList<QDateTime>{prueba.local(kHoy.addDays(5), 0)});
        // The picked day stays, and cannot be blocked twice.
        QCOMPARE(s.campoFecha()->date(), kHoy.addDays(5));
        QVERIFY(!s.botonBloquear()->isEnabled());
        s.campoFecha()->setDate(kHoy.addDays(2));
        QVERIFY(s.botonBloquear()->isEnabled());
        QTest::mouseClick(s.botonBloquear(), Qt::LeftButton);
        asentar();
        const QList<QLabel*> filas = s.findChildren<QLabel*>("diaBloqueado");
        QCOMPARE(filas.size(), 2);
        QCOMPARE(filas[0]->text(), QStringLiteral("Viernes, 13 de marzo"));
        QCOMPARE(filas[1]->text(), QStringLiteral("Lunes, 16 de marzo"));
        auto* quitar = s.findChild<QWidget*>("bloqueo-2026-03-13")->findChild<QToolButton*>();
        QCOMPARE(quitar->accessibleName(), QStringLiteral("Desbloquear"));
        QTest::mouseClick(quitar, Qt::LeftButton);
        asentar();
        QCOMPARE(misBloqueos(*store), QList<QDateTime>{prueba.local(kHoy.addDays(5), 0)});
        QCOMPARE(s.findChildren<QLabel*>("diaBloqueado").size(), 1);
        QCOMPARE(s.findChild<SeccionFormulario*>("seccionBloqueos")->pie()->text(),
                 QStringLiteral("Quien arma los equipos verá el aviso al asignarte en esas "
                                "fechas. También puedes tocarlas en el Calendario."));
    }

    // Left open past midnight, the picker never blocks yesterday.
    void pasadaLaMedianoche() {
        EntornoPrueba prueba;
        auto store = storeDemo(prueba, prueba.local(kHoy, 23, 50));
        for (const QDateTime& d : misBloqueos(*store))
            alternarBloqueo(*store, d);
        SeccionesMiPerfil s(*store);
        mostrar(s);
        QCOMPARE(s.campoFecha()->date(), kHoy);
        prueba.fijarReloj(prueba.local(kHoy.addDays(1), 0, 5));
        QTest::mouseClick(s.botonBloquear(), Qt::LeftButton);
        asentar();
        QCOMPARE(misBloqueos(*store), QList<QDateTime>{prueba.local(kHoy.addDays(1), 0)});
        QCOMPARE(s.campoFecha()->minimumDate(), kHoy.addDays(1));
    }

    // --- Notice switches ---

    void interruptores() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        SeccionesMiPerfil s(*v.store);
        mostrar(s);
        for (const char* n : {"correo", "asignaciones", "cambios", "recordatorios", "anuncios",
                              "push", "pushAsignaciones", "pushRecordatorios", "pushAnuncios"})
            QVERIFY2(s.findChild<QCheckBox*>(n)->isChecked(), n);
        auto* grupo = s.findChild<QWidget*>("grupoCorreo");
        QVERIFY(grupo->isEnabled());

        s.findChild<QCheckBox*>("correo")->click();
        asentar();
        QVERIFY(!yo(*v.store)->avisos.correo);
        QVERIFY(!grupo->isEnabled());
        // The group keeps its values.
        QVERIFY(s.findChild<QCheckBox*>("cambios")->isChecked());
        s.findChild<QCheckBox*>("pushAnuncios")->click();
        asentar();
        QTRY_COMPARE(v.falso->llamadas("guardarAvisos").size(), 2);
        const QString ultima = v.falso->llamadas("guardarAvisos").last();
        QVERIFY2(ultima.contains("\"correo\":false") && ultima.contains("\"pushAnuncios\":false") &&
                     ultima.contains("\"horasAntes\":24"),
                 qPrintable(ultima));

        // A refresh from the store writes nothing back.
        v.falso->limpiarRegistro();
        esperar(v.store->refrescar());
        asentar();
        girar();
        QVERIFY(v.falso->llamadas("guardarAvisos").isEmpty());
    }

    // Without a member the switch flips back: nothing is kept.
    void sinMiembroVuelveAEncender() {
        EntornoPrueba prueba;
        DatosIglesia d = iglesiaDemo(prueba, prueba.local(kHoy, 9));
        d.yo = QStringLiteral("nadie");
        auto store = storeDemo(prueba, prueba.local(kHoy, 9), d);
        SeccionesMiPerfil s(*store);
        mostrar(s);
        auto* push = s.findChild<QCheckBox*>("push");
        push->click();
        asentar();
        QVERIFY(push->isChecked());
        QVERIFY(s.findChild<QWidget*>("grupoPush")->isEnabled());
        QCOMPARE(s.findChild<SeccionFormulario*>("seccionCorreo")->pie()->text().left(10),
                 QStringLiteral("Tu iglesia"));
    }

    void pies_data() {
        QTest::addColumn<bool>("correos");
        QTest::addColumn<std::optional<bool>>("permiso");
        QTest::addColumn<bool>("conAjustes");
        QTest::addColumn<QString>("pieCorreo");
        QTest::addColumn<QString>("piePush");
        QTest::addColumn<bool>("boton");
        // Notices reach this computer while the application runs: no push service on Linux.
        const QString llegan = "Llegan a esta computadora mientras Velkaro Music está abierta. "
                               "En una asignación puedes confirmar desde la notificación.";
        QTest::newRow("correos encendidos, permitidas")
            << true << std::optional<bool>(true) << true << "Se mandan a yo@x.example." << llegan
            << false;
        QTest::newRow("sin correos, sin preguntar")
            << false << std::optional<bool>() << true
            << "Tu iglesia todavía no envía correos desde Velkaro Music; esto queda listo para "
               "cuando los encienda."
            << llegan << false;
        QTest::newRow("apagadas, con ajustes del escritorio")
            << true << std::optional<bool>(false) << true << "Se mandan a yo@x.example."
            << "Las notificaciones de Velkaro Music están apagadas en este dispositivo." << true;
        // No settings program to open: no button that would do nothing, and the plain reason.
        QTest::newRow("sin servicio ni ajustes")
            << true << std::optional<bool>(false) << false << "Se mandan a yo@x.example."
            << "Este escritorio no tiene un servicio de notificaciones en marcha; Velkaro Music "
               "no puede mostrarlas."
            << false;
    }
    void pies() {
        QFETCH(bool, correos);
        QFETCH(std::optional<bool>, permiso);
        QFETCH(bool, conAjustes);
        QFETCH(QString, pieCorreo);
        QFETCH(QString, piePush);
        QFETCH(bool, boton);
        auto notificaciones = std::make_shared<PermisoFalso>();
        notificaciones->permiso = permiso;
        notificaciones->conAjustes = conAjustes;
        Notificaciones::setDelProceso(notificaciones);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        d.iglesia.correosActivos = correos;
        v.cargar(d);
        SeccionesMiPerfil s(*v.store);
        mostrar(s);
        QCOMPARE(s.findChild<SeccionFormulario*>("seccionCorreo")->pie()->text(), pieCorreo);
        QCOMPARE(s.findChild<SeccionFormulario*>("seccionNotificaciones")->pie()->text(), piePush);
        auto* ajustes = s.findChild<QPushButton*>("abrirAjustes");
        QCOMPARE(ajustes->isVisible(), boton);
        // A hidden button takes its divider with it: none left over under the last row.
        auto* push = s.findChild<SeccionFormulario*>("seccionNotificaciones");
        QCOMPARE(divisoresVisibles(push), boton ? 2 : 1);
        if (boton) {
            QTest::mouseClick(ajustes, Qt::LeftButton);
            QCOMPARE(notificaciones->ajustes, 1);
        }
        // Asked again each time the section comes on screen.
        notificaciones->permiso = true;
        s.hide();
        s.show();
        asentar();
        QVERIFY(!ajustes->isVisible());
        QCOMPARE(divisoresVisibles(push), 1);
    }

    // Settings that do not open say so under their button, until the section is shown again.
    void ajustesQueNoAbren() {
        auto notificaciones = std::make_shared<PermisoFalso>();
        notificaciones->permiso = false;
        notificaciones->abren = false;
        Notificaciones::setDelProceso(notificaciones);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        SeccionesMiPerfil s(*v.store);
        mostrar(s);
        auto* pie = s.findChild<SeccionFormulario*>("seccionNotificaciones")->pie();
        const QString antes = pie->text();
        QTest::mouseClick(s.findChild<QPushButton*>("abrirAjustes"), Qt::LeftButton);
        QCOMPARE(notificaciones->ajustes, 1);
        QCOMPARE(pie->text(),
                 QStringLiteral("No se pudieron abrir los ajustes del sistema. Ábrelos "
                                "tú y activa ahí las notificaciones de Velkaro Music."));
        QVERIFY(pie->isVisible());
        s.hide();
        s.show();
        asentar();
        QCOMPARE(pie->text(), antes);
    }

    // --- The account ---

    void cuenta_data() {
        QTest::addColumn<std::optional<QString>>("correo");
        QTest::addColumn<bool>("contrasena");
        QTest::addColumn<QString>("boton");
        QTest::newRow("con contraseña")
            << std::optional<QString>("yo@x.example") << true << "Cambiar contraseña";
        QTest::newRow("sin contraseña ni correo")
            << std::optional<QString>() << false << "Crear contraseña";
    }
    void cuenta() {
        QFETCH(std::optional<QString>, correo);
        QFETCH(bool, contrasena);
        QFETCH(QString, boton);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->correoSesion = correo;
        v.falso->conContrasena = contrasena;
        v.cargar();
        QWidget* pieza = perfil::crearSeccionCuenta(*v.store, nullptr);
        QVERIFY(pieza);
        Ventana w(pieza);
        auto* etiqueta = pieza->findChild<QLabel*>("correo");
        QCOMPARE(etiqueta != nullptr, correo.has_value());
        if (correo) QCOMPARE(etiqueta->text(), *correo);
        QCOMPARE(pieza->findChild<QPushButton*>("contrasena")->text(), boton);
        QCOMPARE(pieza->findChild<QPushButton*>("eliminarCuenta")->text(),
                 QStringLiteral("Eliminar mi cuenta"));
        // At most one sheet.
        QTest::mouseClick(pieza->findChild<QPushButton*>("contrasena"), Qt::LeftButton);
        asentar();
        auto* hoja = w.marco.findChild<HojaCambiarContrasena*>();
        QVERIFY(hoja);
        QCOMPARE(hoja->findChild<QLabel*>("titulo")->text(), boton);
        static_cast<SeccionCuenta*>(pieza)->findChild<QPushButton*>("eliminarCuenta")->click();
        asentar();
        QCOMPARE(w.marco.findChildren<QDialog*>().size(), 1);

        hoja->reject();
        asentar();
        // Read afresh: an account made with Apple or Google creates its password here, and
        // from then on the page offers to change it.
        if (!contrasena) {
            QTest::mouseClick(pieza->findChild<QPushButton*>("contrasena"), Qt::LeftButton);
            asentar();
            QPointer<HojaCambiarContrasena> crear;
            for (HojaCambiarContrasena* h : w.marco.findChildren<HojaCambiarContrasena*>())
                if (h->isVisible()) crear = h;
            QVERIFY(crear);
            QCOMPARE(crear->findChild<QLabel*>("titulo")->text(),
                     QStringLiteral("Crear contraseña"));
            QTest::keyClicks(crear->findChild<QLineEdit*>("nueva"), "secreta1");
            QTest::keyClicks(crear->findChild<QLineEdit*>("repetir"), "secreta1");
            // The session holds a password once the change went through.
            v.falso->conContrasena = true;
            QTest::mouseClick(crear->findChild<QPushButton*>("guardar"), Qt::LeftButton);
            QTRY_VERIFY(!crear || !crear->isVisible());
            QCOMPARE(v.falso->llamadas("cambiarContrasena").size(), 1);
            QTRY_COMPARE(pieza->findChild<QPushButton*>("contrasena")->text(),
                         QStringLiteral("Cambiar contraseña"));
        }

        // "Cerrar sesión": at once.
        QTest::mouseClick(pieza->findChild<QPushButton*>("cerrarSesion"), Qt::LeftButton);
        QTRY_COMPARE(v.store->fase(), Store::Fase::acceso);
    }

    // The three pieces as the profile shows them, with long names, at the narrowest and a wide
    // window, light and dark: nothing clipped or overlapping. With VELKARO_CAPTURAS set, each
    // is saved there as a picture.
    void todoCabe_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("oscura");
        QTest::newRow("980 clara") << 980 << false;
        QTest::newRow("980 oscura") << 980 << true;
        QTest::newRow("1600 clara") << 1600 << false;
        QTest::newRow("1600 oscura") << 1600 << true;
    }
    void todoCabe() {
        QFETCH(int, ancho);
        QFETCH(bool, oscura);
        auto notificaciones = std::make_shared<PermisoFalso>();
        notificaciones->permiso = false;
        Notificaciones::setDelProceso(notificaciones);
        EntornoPrueba prueba;
        prueba.fijarReloj(prueba.local(kHoy, 9));
        StoreVivo v(prueba);
        v.falso->correoSesion = QStringLiteral("maria.jose.de.la.concepcion.hernandez@example.org");
        DatosIglesia d = StoreVivo::iglesia("ig-a");
        d.iglesia.nombre = QStringLiteral("Alabanza y Adoración Dominical");
        d.iglesia.correosActivos = true;
        d.miembros[0].nombre = QStringLiteral("María José de la Concepción Hernández");
        d.miembros[0].correo = v.falso->correoSesion.value();
        d.miembros[0].avisos.push = false;
        for (int n : {2, 9, 30})
            d.miembros[0].fechasBloqueadas.append(prueba.local(kHoy.addDays(n), 0));
        v.cargar(d);

        // The dark appearance of the whole application, windows of the sheets too.
        const QPalette clara = QApplication::palette();
        if (oscura) QApplication::setPalette(aparienciaOscura(clara));
        const auto restaurar = qScopeGuard([clara] { QApplication::setPalette(clara); });
        QWidget perfil;
        auto* columna = new QVBoxLayout(&perfil);
        columna->setContentsMargins(20, 20, 20, 20);
        columna->setSpacing(24);
        columna->addWidget(perfil::crearFotoEditable(*v.store, *yo(*v.store), &perfil), 0,
                           Qt::AlignHCenter);
        columna->addWidget(perfil::crearSeccionesMiPerfil(*v.store, &perfil));
        columna->addWidget(perfil::crearSeccionCuenta(*v.store, &perfil));
        perfil.resize(ancho, perfil.sizeHint().height());
        perfil.show();
        QVERIFY(QTest::qWaitForWindowExposed(&perfil));
        asentar();
        for (auto* seccion : perfil.findChildren<SeccionFormulario*>())
            QVERIFY2(noCaben(seccion).isEmpty(), qPrintable(noCaben(seccion).join('\n')));
        QVERIFY(perfil.findChild<QPushButton*>("abrirAjustes")->isVisible());
        // The brand colour's texts ("Activar en Ajustes del sistema") readable in dark.
        if (oscura) QCOMPARE(marcaTenue(perfil), QStringList());

        HojaEliminarCuenta hoja(*v.store, &perfil);
        v.falso->afectadas = {IglesiaAfectada{"Alabanza y Adoración Dominical", true},
                              IglesiaAfectada{"Iglesia de la Comunidad Hispana del Norte", false}};
        hoja.resize(hoja.sizeHint());
        hoja.show();
        QTRY_VERIFY(hoja.cargada());
        asentar();
        QVERIFY2(noCaben(&hoja).isEmpty(), qPrintable(noCaben(&hoja).join('\n')));
        HojaCambiarContrasena contrasena(*v.store, false, &perfil);
        contrasena.resize(contrasena.sizeHint());
        contrasena.show();
        asentar();
        QVERIFY2(noCaben(&contrasena).isEmpty(), qPrintable(noCaben(&contrasena).join('\n')));

        const QString capturas = qEnvironmentVariable("VELKARO_CAPTURAS");
        if (capturas.isEmpty()) return;
        QDir().mkpath(capturas);
        const QString sufijo =
            QStringLiteral("-%1-%2.png").arg(ancho).arg(oscura ? "oscura" : "clara");
        QVERIFY(perfil.grab().save(capturas + "/perfil" + sufijo));
        QVERIFY(hoja.grab().save(capturas + "/eliminar" + sufijo));
        QVERIFY(contrasena.grab().save(capturas + "/contrasena" + sufijo));
    }

    // A disabled destructive button looks like any disabled button, light and dark: "Eliminar"
    // waiting for the typed word is not drawn in the red of the enabled one.
    void destructivoApagado_data() {
        QTest::addColumn<bool>("oscura");
        QTest::newRow("clara") << false;
        QTest::newRow("oscura") << true;
    }
    void destructivoApagado() {
        QFETCH(bool, oscura);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        const QPalette clara = QApplication::palette();
        if (oscura) QApplication::setPalette(aparienciaOscura(clara));
        const auto restaurar = qScopeGuard([clara] { QApplication::setPalette(clara); });
        QWidget marco;
        mostrar(marco);
        auto* hoja = new HojaEliminarCuenta(*v.store, &marco);
        hoja->open();
        QTRY_VERIFY(hoja->cargada());
        auto* eliminar = hoja->findChild<QPushButton*>("eliminar");
        auto* comun = new QPushButton(eliminar->text(), hoja);
        comun->setEnabled(false);
        comun->resize(eliminar->size());
        QVERIFY(!eliminar->isEnabled());
        const QColor apagado = tinta(*eliminar);
        const QColor gris = tinta(*comun);
        QTest::keyClicks(hoja->findChild<QLineEdit*>("confirmacion"), "ELIMINAR");
        QVERIFY(eliminar->isEnabled());
        const QColor encendido = tinta(*eliminar);
        const auto nombres = [&] {
            return QStringLiteral("apagado %1, común apagado %2, encendido %3")
                .arg(apagado.name(), gris.name(), encendido.name());
        };
        QVERIFY2(encendido.red() - std::max(encendido.green(), encendido.blue()) > 80,
                 qPrintable(nombres()));
        QVERIFY2(distancia(apagado, gris) <= 24, qPrintable(nombres()));
        QVERIFY2(distancia(apagado, encendido) >= 80, qPrintable(nombres()));
    }

    void sinServidorNoHayCuenta() {
        EntornoPrueba prueba;
        auto store = storeDemo(prueba, prueba.local(kHoy, 9));
        QCOMPARE(perfil::crearSeccionCuenta(*store, nullptr), nullptr);
    }

    void cambiarContrasena() {
        HojaContrasenaAbierta abierta;
        StoreVivo& v = abierta.v;
        QPointer<HojaCambiarContrasena>& hoja = abierta.hoja;
        auto* nueva = hoja->findChild<QLineEdit*>("nueva");
        auto* repetir = hoja->findChild<QLineEdit*>("repetir");
        auto* guardar = hoja->findChild<QPushButton*>("guardar");
        QCOMPARE(nueva->echoMode(), QLineEdit::Password);
        QCOMPARE(hoja->focusWidget(), nueva);
        QCOMPARE(texto(hoja, "pie"), QStringLiteral("Mínimo 6 caracteres."));
        QVERIFY(!guardar->isEnabled());
        // Six characters as the user sees them: five accented letters written decomposed
        // and an emoji are 6, not 13.
        const QString seis = QStringLiteral("a\u0301e\u0301i\u0301o\u0301u\u0301👍");
        QTest::keyClicks(nueva, "abc");
        QTest::keyClicks(repetir, "x");
        QCOMPARE(texto(hoja, "pie"), QStringLiteral("Las contraseñas no coinciden."));
        repetir->clear();
        QCOMPARE(texto(hoja, "pie"), QStringLiteral("Mínimo 6 caracteres."));
        nueva->setText(seis);
        repetir->setText("x");
        QCOMPARE(texto(hoja, "pie"), QStringLiteral("Las contraseñas no coinciden."));
        QVERIFY(!guardar->isEnabled());
        repetir->setText(seis);
        QVERIFY(guardar->isEnabled());
        nueva->setText("cinco");
        repetir->setText("cinco");
        QVERIFY(!guardar->isEnabled());

        // A refusal shows and the sheet stays.
        v.falso->guionar("cambiarContrasena",
                         G{.error = ServidorFalso::fallo(
                               "La contraseña nueva debe ser distinta de la anterior.")});
        nueva->setText("secreta1");
        repetir->setText("secreta1");
        QTest::keyClick(repetir, Qt::Key_Return);
        QCOMPARE(guardar->text(), QStringLiteral("Guardando…"));
        QVERIFY(!guardar->isEnabled());
        QTRY_COMPARE(texto(hoja, "error"),
                     QStringLiteral("La contraseña nueva debe ser distinta de la anterior."));
        QVERIFY(hoja->isVisible());
        QVERIFY(guardar->isEnabled());
        QCOMPARE(guardar->text(), QStringLiteral("Guardar"));
        QTest::mouseClick(guardar, Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        QCOMPARE(v.falso->llamadas("cambiarContrasena"),
                 (QStringList{"cambiarContrasena(secreta1)", "cambiarContrasena(secreta1)"}));
    }

    // The accounts service takes at most 72 bytes: the sheet keeps "Guardar" off and says why
    // as soon as the password is longer, before it is repeated, as sign-up does.
    void contrasenaLarga_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<bool>("admitida");
        QTest::newRow("72 bytes") << QString(72, u'a') << true;
        QTest::newRow("73 bytes") << QString(73, u'a') << false;
        // 37 letters, two bytes each.
        QTest::newRow("74 bytes con acentos") << QString(37, u'é') << false;
    }
    void contrasenaLarga() {
        QFETCH(QString, clave);
        QFETCH(bool, admitida);
        HojaContrasenaAbierta abierta;
        HojaCambiarContrasena* hoja = abierta.hoja;
        auto* guardar = hoja->findChild<QPushButton*>("guardar");
        const QString pie =
            admitida ? QStringLiteral("Mínimo 6 caracteres.")
                     : QStringLiteral("Máximo 72 bytes (unos 72 caracteres sin acentos)");
        hoja->findChild<QLineEdit*>("nueva")->setText(clave);
        QCOMPARE(texto(hoja, "pie"), pie);
        hoja->findChild<QLineEdit*>("repetir")->setText(clave);
        QCOMPARE(texto(hoja, "pie"), pie);
        QCOMPARE(guardar->isEnabled(), admitida);
        QTest::keyClick(hoja->findChild<QLineEdit*>("repetir"), Qt::Key_Return);
        QCOMPARE(abierta.v.falso->llamadas("cambiarContrasena").size(), admitida ? 1 : 0);
    }

    void eliminarCuenta_data() {
        QTest::addColumn<bool>("leidas");
        QTest::addColumn<QStringList>("filas");
        QTest::newRow("leídas") << true << QStringList{"seBorra", "sigue"};
        QTest::newRow("sin leer") << false << QStringList{"sinLeer"};
    }
    void eliminarCuenta() {
        QFETCH(bool, leidas);
        QFETCH(QStringList, filas);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.falso->afectadas = {IglesiaAfectada{"Alabanza y Adoración Dominical", true},
                              IglesiaAfectada{"Iglesia B", false}};
        if (!leidas)
            v.falso->guionar("antesDeEliminarCuenta", G{.error = ServidorFalso::fallo("Sin red.")});
        v.cargar();
        QWidget marco;
        mostrar(marco);
        QPointer<HojaEliminarCuenta> hoja = new HojaEliminarCuenta(*v.store, &marco);
        hoja->open();
        QTRY_VERIFY(hoja->cargada());
        QStringList vistas;
        for (QWidget* f : hoja->findChild<QWidget*>("iglesias")->findChildren<QWidget*>())
            if (filas.contains(f->objectName())) vistas << f->objectName();
        QCOMPARE(vistas, filas);
        if (leidas)
            QCOMPARE(hoja->findChild<QWidget*>("seBorra")->findChild<QLabel*>("texto")->text(),
                     QStringLiteral("Nadie más tiene cuenta aquí: la iglesia se borra completa, "
                                    "con sus canciones, eventos y equipos."));

        auto* confirmacion = hoja->findChild<QLineEdit*>("confirmacion");
        auto* eliminar = hoja->findChild<QPushButton*>("eliminar");
        QCOMPARE(confirmacion->placeholderText(), QStringLiteral("Escribe ELIMINAR"));
        QVERIFY(!eliminar->isEnabled());
        QTest::keyClicks(confirmacion, "eliminar");
        QVERIFY(eliminar->isEnabled());
        confirmacion->setText(QStringLiteral("\t elimina\u00A0"));
        QVERIFY(!eliminar->isEnabled());
        confirmacion->setText(QStringLiteral("\u00A0 Eliminar\t"));
        QVERIFY(eliminar->isEnabled());

        v.falso->guionar("eliminarMiCuenta",
                         G{.error = ServidorFalso::fallo("Sin conexión a internet.")});
        QTest::mouseClick(eliminar, Qt::LeftButton);
        QCOMPARE(eliminar->text(), QStringLiteral("Eliminando…"));
        QTRY_COMPARE(texto(hoja, "error"), QStringLiteral("Sin conexión a internet."));
        QVERIFY(hoja->isVisible());
        QCOMPARE(v.store->fase(), Store::Fase::lista);

        QTest::mouseClick(eliminar, Qt::LeftButton);
        QTRY_VERIFY(!hoja);
        QTRY_COMPARE(v.store->fase(), Store::Fase::acceso);
        QCOMPARE(v.falso->llamadas("eliminarMiCuenta").size(), 2);
        QCOMPARE(v.falso->llamadas("cerrarSesion").size(), 1);
    }
};

QTEST_MAIN(PruebaPerfilPropio)
#include "tst_perfil_propio.moc"
