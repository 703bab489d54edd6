// The sign-in and no-church screens without a backend: modes, texts, the ready rules, mode
// changes, the Google mark and screenshots.
#include "EntornoPrueba.h"

#include "MusicUI/Acceso.h"
#include "MusicUI/AccesoSocial.h"
#include "MusicUI/Store.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Modo = VistaAcceso::Modo;
using namespace Qt::StringLiterals;

namespace {

template <typename W> W* hijo(QWidget* w, const QString& nombre) {
    W* h = w->findChild<W*>(nombre);
    if (!h) qFatal("no child %s", qPrintable(nombre));
    return h;
}

// The visible texts of the buttons in the links block, top to bottom then left to right.
QStringList textosEnlaces(QWidget* vista) {
    QStringList textos;
    for (QWidget* bloque : vista->findChildren<QWidget*>(u"enlaces"_s))
        if (bloque->isVisibleTo(vista))
            for (QPushButton* b : bloque->findChildren<QPushButton*>())
                if (b->isVisibleTo(vista) && b->parentWidget()->objectName() != u"accesoSocial"_s)
                    textos << b->text();
    return textos;
}

QStringList camposVisibles(VistaAcceso& v) {
    QStringList nombres;
    for (const QString& n : {u"nombre"_s, u"correo"_s, u"codigo"_s, u"contrasena"_s})
        if (hijo<QLineEdit>(&v, n)->isVisibleTo(&v))
            nombres << n + u":"_s + hijo<QLineEdit>(&v, n)->placeholderText();
    return nombres;
}

QString carpetaCapturas() {
    const QString dir = QDir::current().absoluteFilePath(u"capturas"_s);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TstAcceso : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;
    std::unique_ptr<Store> store;

private slots:
    void init() { store = std::make_unique<Store>(Store::iglesiaVacia(), prueba.entorno()); }
    void cleanup() { store.reset(); }

    void modos_data();
    void modos();
    void listo_data();
    void listo();
    void cambiarLimpiaLoQueToca();
    void sinServidorNoEnvia();
    void logoG();
    void nonceYHash();
    void sinIglesiaBotones_data();
    void sinIglesiaBotones();
    void sinIglesiaTextos();
    void capturas();
};

void TstAcceso::modos_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("subtitulo");
    QTest::addColumn<QStringList>("campos");
    QTest::addColumn<QString>("boton");
    QTest::addColumn<QStringList>("enlaces");
    const QString correo = u" Ana@Ejemplo.MX"_s;
    QTest::newRow("entrar") << Modo::entrar << u"Velkaro Music"_s
                            << u"Coordina a tu equipo de alabanza:\nservicios, canciones y quién "
                               "toca qué."_s
                            << QStringList{u"correo:Correo"_s, u"contrasena:Contraseña"_s}
                            << u"Iniciar sesión"_s
                            << QStringList{u"¿Olvidaste tu contraseña?"_s,
                                           u"¿No tienes cuenta? Crear una"_s};
    QTest::newRow("crear") << Modo::crear << u"Velkaro Music"_s
                           << u"Usa el mismo correo con el que tu iglesia te registró\npara que "
                              "te reconozca."_s
                           << QStringList{u"nombre:Tu nombre"_s, u"correo:Correo"_s,
                                          u"contrasena:Contraseña (mínimo 6)"_s}
                           << u"Crear cuenta"_s << QStringList{u"Ya tengo cuenta"_s};
    QTest::newRow("codigo") << Modo::codigo << u"Revisa tu correo"_s
                            << u"Te enviamos un código de 6 dígitos a\n"_s + correo
                            << QStringList{u"codigo:123456"_s} << u"Confirmar"_s
                            << QStringList{u"Reenviar código"_s, u"Volver"_s};
    QTest::newRow("olvide") << Modo::olvide << u"Recupera tu cuenta"_s
                            << u"Escribe tu correo y te enviaremos un código\npara poner una "
                               "contraseña nueva."_s
                            << QStringList{u"correo:Correo"_s} << u"Enviar código"_s
                            << QStringList{u"Volver"_s};
    QTest::newRow("restablecer") << Modo::restablecer << u"Revisa tu correo"_s
                                 << u"Escribe el código de 6 dígitos que enviamos a\n"_s + correo +
                                        u" y tu contraseña nueva."_s
                                 << QStringList{u"codigo:123456"_s,
                                                u"contrasena:Contraseña nueva (mínimo 6)"_s}
                                 << u"Guardar y entrar"_s
                                 << QStringList{u"Reenviar código"_s, u"Volver"_s};
}

void TstAcceso::modos() {
    QFETCH(Modo, modo);
    QFETCH(QString, titulo);
    QFETCH(QString, subtitulo);
    QFETCH(QStringList, campos);
    QFETCH(QString, boton);
    QFETCH(QStringList, enlaces);
    VistaAcceso v(*store);
    v.resize(980, 760);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u" Ana@Ejemplo.MX"_s);
    v.cambiar(modo);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(v.modo(), modo);
    QCOMPARE(hijo<QLabel>(&v, u"titulo"_s)->text(), titulo);
    QCOMPARE(hijo<QLabel>(&v, u"subtitulo"_s)->text(), subtitulo);
    QCOMPARE(v.subtitulo(), subtitulo);
    QCOMPARE(camposVisibles(v), campos);
    auto* principal = hijo<QPushButton>(&v, u"continuar"_s);
    QCOMPARE(principal->text(), boton);
    QCOMPARE(principal->width(), 320);
    QCOMPARE(textosEnlaces(&v), enlaces);
    // The provider block belongs to entrar and crear only, and is empty without a backend.
    auto* social = v.findChild<AccesoSocial*>();
    QCOMPARE(social != nullptr, modo == Modo::entrar || modo == Modo::crear);
    if (social) {
        QVERIFY(social->proveedores().isEmpty());
        QVERIFY(!social->botonApple()->isVisibleTo(social));
        QVERIFY(!social->botonGoogle()->isVisibleTo(social));
    }
    QVERIFY(!hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));
    QVERIFY(!hijo<QLabel>(&v, u"aviso"_s)->isVisibleTo(&v));
}

void TstAcceso::listo_data() {
    QTest::addColumn<Modo>("modo");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("correo");
    QTest::addColumn<QString>("contrasena");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("listo");
    const QString e = u"a@b"_s;
    QTest::newRow("entrar") << Modo::entrar << "" << e << "123456"
                            << "" << true;
    QTest::newRow("entrar sin arroba") << Modo::entrar << ""
                                       << "ab"
                                       << "123456"
                                       << "" << false;
    QTest::newRow("entrar clave corta") << Modo::entrar << "" << e << "12345"
                                        << "" << false;
    QTest::newRow("entrar seis espacios") << Modo::entrar << "" << e << "      "
                                          << "" << true;
    // Five user-perceived characters, more code units.
    QTest::newRow("entrar cinco grafemas")
        << Modo::entrar << "" << e << u"👍🏽e\u0301abc"_s << "" << false;
    QTest::newRow("entrar seis grafemas")
        << Modo::entrar << "" << e << u"👍🏽e\u0301abcd"_s << "" << true;
    QTest::newRow("crear") << Modo::crear << "Ana" << e << "123456"
                           << "" << true;
    QTest::newRow("crear nombre de espacios") << Modo::crear << " \t " << e << "123456"
                                              << "" << false;
    QTest::newRow("crear sin nombre") << Modo::crear << "" << e << "123456"
                                      << "" << false;
    QTest::newRow("codigo seis") << Modo::codigo << ""
                                 << ""
                                 << ""
                                 << "123456" << true;
    QTest::newRow("codigo con separadores") << Modo::codigo << ""
                                            << ""
                                            << ""
                                            << "12 34-5x6" << true;
    QTest::newRow("codigo siete") << Modo::codigo << ""
                                  << ""
                                  << ""
                                  << "1234567" << false;
    QTest::newRow("codigo cinco y letras") << Modo::codigo << ""
                                           << ""
                                           << ""
                                           << "12345a" << false;
    QTest::newRow("codigo arabe-indico") << Modo::codigo << ""
                                         << ""
                                         << "" << u"١٢٣٤٥٦"_s << true;
    QTest::newRow("olvide") << Modo::olvide << "" << e << ""
                            << "" << true;
    QTest::newRow("olvide sin arroba") << Modo::olvide << ""
                                       << "a"
                                       << ""
                                       << "" << false;
    QTest::newRow("restablecer") << Modo::restablecer << ""
                                 << ""
                                 << "abcdef"
                                 << "123456" << true;
    QTest::newRow("restablecer clave corta") << Modo::restablecer << ""
                                             << ""
                                             << "abcde"
                                             << "123456" << false;
    QTest::newRow("restablecer codigo corto") << Modo::restablecer << ""
                                              << ""
                                              << "abcdef"
                                              << "12345" << false;
}

void TstAcceso::listo() {
    QFETCH(Modo, modo);
    QFETCH(QString, nombre);
    QFETCH(QString, correo);
    QFETCH(QString, contrasena);
    QFETCH(QString, codigo);
    QFETCH(bool, listo);
    VistaAcceso v(*store);
    v.cambiar(modo);
    hijo<QLineEdit>(&v, u"nombre"_s)->setText(nombre);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(correo);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(contrasena);
    hijo<QLineEdit>(&v, u"codigo"_s)->setText(codigo);
    QCOMPARE(v.listo(), listo);
    QCOMPARE(hijo<QPushButton>(&v, u"continuar"_s)->isEnabled(), listo);
}

void TstAcceso::cambiarLimpiaLoQueToca() {
    VistaAcceso v(*store);
    auto* nombre = hijo<QLineEdit>(&v, u"nombre"_s);
    auto* correo = hijo<QLineEdit>(&v, u"correo"_s);
    auto* clave = hijo<QLineEdit>(&v, u"contrasena"_s);
    auto* codigo = hijo<QLineEdit>(&v, u"codigo"_s);
    const auto ponerError = [&] {
        // The provider block owns the same error line as the form.
        emit v.findChild<AccesoSocial*>()->errorCambiado(u"Falló"_s);
        QCOMPARE(v.error(), std::optional<QString>(u"Falló"_s));
        QVERIFY(hijo<QLabel>(&v, u"error"_s)->isVisibleTo(&v));
        QCOMPARE(hijo<QLabel>(&v, u"error"_s)->text(), u"Falló"_s);
    };

    v.cambiar(Modo::crear);
    nombre->setText(u"Ana"_s);
    correo->setText(u"ana@x.mx"_s);
    clave->setText(u"secreta"_s);
    codigo->setText(u"99"_s);
    ponerError();
    v.cambiar(Modo::entrar);
    QCOMPARE(v.error(), std::nullopt);
    QCOMPARE(nombre->text(), u"Ana"_s);
    QCOMPARE(clave->text(), u"secreta"_s);
    QCOMPARE(codigo->text(), u"99"_s);

    // Towards olvide and restablecer the code and the password go; name and e-mail stay.
    v.cambiar(Modo::olvide);
    QCOMPARE(clave->text(), QString());
    QCOMPARE(codigo->text(), QString());
    QCOMPARE(correo->text(), u"ana@x.mx"_s);
    QCOMPARE(nombre->text(), u"Ana"_s);
    v.cambiar(Modo::restablecer);
    clave->setText(u"nuevaclave"_s);
    v.cambiar(Modo::entrar);
    QCOMPARE(clave->text(), u"nuevaclave"_s);
    v.cambiar(Modo::codigo);
    QCOMPARE(clave->text(), u"nuevaclave"_s);

    // Clicking a link switches at once; the old links go after the click returns.
    v.cambiar(Modo::entrar);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton* olvide = nullptr;
    for (QPushButton* b : v.findChild<QWidget*>(u"enlaces"_s)->findChildren<QPushButton*>())
        if (b->text() == u"¿Olvidaste tu contraseña?"_s) olvide = b;
    QVERIFY(olvide);
    olvide->click();
    QCOMPARE(v.modo(), Modo::olvide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(v.findChildren<QWidget*>(u"enlaces"_s).size(), 1);
}

void TstAcceso::sinServidorNoEnvia() {
    // The demo store has no gateway: a ready form submits nothing and nothing changes.
    VistaAcceso v(*store);
    hijo<QLineEdit>(&v, u"correo"_s)->setText(u"a@b.mx"_s);
    hijo<QLineEdit>(&v, u"contrasena"_s)->setText(u"123456"_s);
    QVERIFY(v.listo());
    emit hijo<QLineEdit>(&v, u"contrasena"_s)->returnPressed();
    QVERIFY(!v.trabajando());
    QCOMPARE(v.modo(), Modo::entrar);
    QCOMPARE(store->perfil(), std::nullopt);

    VistaSinIglesia s(*store);
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(u"ABCD"_s);
    s.unirse();
    QVERIFY(!s.trabajando());
    QVERIFY(!s.enviada());
}

void TstAcceso::logoG() {
    const int lado = 200;
    QImage img(lado, lado, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        LogoG::pintar(p, QRectF(0, 0, lado, lado));
    }
    const qreal r = lado / 2.0, t = 0.38 * r, anillo = r - t / 2;
    const auto en = [&](qreal grados) {
        const qreal a = qDegreesToRadians(grados);
        return img.pixelColor(qRound(r + anillo * qCos(a)), qRound(r + anillo * qSin(a)));
    };
    const auto cerca = [](const QColor& c, float rr, float g, float b) {
        return c.alpha() == 255 && qAbs(c.redF() - rr) < 0.03 && qAbs(c.greenF() - g) < 0.03 &&
               qAbs(c.blueF() - b) < 0.03;
    };
    // Angles grow clockwise on screen: 90° is straight down.
    struct Caso {
        qreal grados;
        float rr, g, b;
    } casos[] = {
        {-20, 0.26f, 0.52f, 0.96f}, {30, 0.26f, 0.52f, 0.96f},  {90, 0.2f, 0.66f, 0.33f},
        {120, 0.2f, 0.66f, 0.33f},  {170, 0.98f, 0.74f, 0.02f}, {200, 0.98f, 0.74f, 0.02f},
        {240, 0.92f, 0.26f, 0.21f}, {270, 0.92f, 0.26f, 0.21f}, {300, 0.92f, 0.26f, 0.21f}};
    for (const Caso& c : casos)
        QVERIFY2(cerca(en(c.grados), c.rr, c.g, c.b),
                 qPrintable(u"%1°: %2"_s.arg(c.grados).arg(en(c.grados).name(QColor::HexArgb))));
    // The bar runs from the centre to the right edge; the rest of the inside is clear.
    QVERIFY(cerca(img.pixelColor(qRound(r + 5), qRound(r)), 0.26f, 0.52f, 0.96f));
    QVERIFY(cerca(img.pixelColor(lado - 2, qRound(r)), 0.26f, 0.52f, 0.96f));
    QCOMPARE(img.pixelColor(qRound(r - 5), qRound(r)).alpha(), 0);
    QCOMPARE(img.pixelColor(qRound(r + 5), qRound(r - t)).alpha(), 0);
    QCOMPARE(img.pixelColor(2, 2).alpha(), 0);
}

void TstAcceso::nonceYHash() {
    static const QString alfabeto =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._"_s;
    QCOMPARE(alfabeto.size(), 64);
    const QString a = AccesoSocial::nonceAleatorio();
    const QString b = AccesoSocial::nonceAleatorio();
    QCOMPARE(a.size(), 32);
    QVERIFY(a != b);
    for (const QChar c : a + b)
        QVERIFY2(alfabeto.contains(c), qPrintable(QString(c)));
    QCOMPARE(AccesoSocial::sha256(u"abc"_s),
             u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    QVERIFY(!AccesoSocial::appleDisponible());
}

void TstAcceso::sinIglesiaBotones_data() {
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("unirme");
    QTest::addColumn<bool>("crear");
    QTest::newRow("vacios") << ""
                            << "" << false << false;
    QTest::newRow("tres") << "abc"
                          << "Gracia" << false << true;
    QTest::newRow("cuatro espacios") << "    "
                                     << " \t " << true << false;
    QTest::newRow("siete con espacios") << " ab12c "
                                        << "x" << true << true;
    // Three user-perceived characters in more code units.
    QTest::newRow("tres grafemas") << u"e\u0301e\u0301e\u0301"_s << "" << false << false;
}

void TstAcceso::sinIglesiaBotones() {
    QFETCH(QString, codigo);
    QFETCH(QString, nombre);
    QFETCH(bool, unirme);
    QFETCH(bool, crear);
    VistaSinIglesia s(*store);
    hijo<QLineEdit>(&s, u"codigo"_s)->setText(codigo);
    hijo<QLineEdit>(&s, u"nombre"_s)->setText(nombre);
    QCOMPARE(hijo<QPushButton>(&s, u"unirme"_s)->isEnabled(), unirme);
    QCOMPARE(hijo<QPushButton>(&s, u"crear"_s)->isEnabled(), crear);
    QVERIFY(hijo<QPushButton>(&s, u"cerrarSesion"_s)->isEnabled());
}

void TstAcceso::sinIglesiaTextos() {
    VistaSinIglesia s(*store);
    QCOMPARE(hijo<QLineEdit>(&s, u"codigo"_s)->placeholderText(), u"Código (p. ej. 7KQ2M4XZ)"_s);
    static const QRegularExpression muestra(u"^[A-Z0-9]{8}$"_s);
    QVERIFY(muestra.match(VistaSinIglesia::codigoMuestra()).hasMatch());
    QCOMPARE(hijo<QPlainTextEdit>(&s, u"motivo"_s)->placeholderText(),
             u"¿Por qué quieres servir? (opcional)"_s);
    QCOMPARE(hijo<QLineEdit>(&s, u"nombre"_s)->placeholderText(), u"Nombre de la iglesia"_s);
    QStringList textos;
    for (QLabel* l : s.findChildren<QLabel*>())
        if (!l->text().isEmpty()) textos << l->text();
    for (const QString& t :
         {u"Únete a tu iglesia"_s,
          u"Pide a un líder el código de invitación o el código de tu iglesia."_s,
          u"Tu solicitud está en espera. Te avisaremos cuando un líder la apruebe."_s,
          u"Tengo un código"_s, u"Crear una iglesia nueva"_s})
        QVERIFY2(textos.contains(t), qPrintable(t));
    // No pending request and nothing sent: no waiting note, no error.
    QVERIFY(!s.notaVisible());
    QVERIFY(!hijo<QWidget>(&s, u"nota"_s)->isVisibleTo(&s));
    QVERIFY(!hijo<QLabel>(&s, u"error"_s)->isVisibleTo(&s));

    // The reason field grows from two lines to four, then scrolls.
    auto* motivo = hijo<QPlainTextEdit>(&s, u"motivo"_s);
    const int dos = motivo->height();
    motivo->setPlainText(u"a\nb\nc"_s);
    const int tres = motivo->height();
    motivo->setPlainText(u"a\nb\nc\nd\ne\nf"_s);
    const int cuatro = motivo->height();
    QVERIFY(dos < tres);
    QVERIFY(tres < cuatro);
    motivo->setPlainText(u"a\nb\nc\nd\ne\nf\ng\nh"_s);
    QCOMPARE(motivo->height(), cuatro);
}

void TstAcceso::capturas() {
    const QString dir = carpetaCapturas();
    const Modo modos[] = {Modo::entrar, Modo::crear, Modo::codigo, Modo::olvide, Modo::restablecer};
    for (const Modo m : modos) {
        VistaAcceso v(*store);
        v.resize(980, 760);
        hijo<QLineEdit>(&v, u"correo"_s)->setText(u"ana@ejemplo.mx"_s);
        v.cambiar(m);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        const QString nombre = QString::fromLatin1(QMetaEnum::fromType<Modo>().valueToKey(int(m)));
        QVERIFY(v.grab().save(dir + u"/acceso-"_s + nombre + u".png"_s));
    }
    VistaSinIglesia s(*store);
    s.resize(980, 900);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QVERIFY(s.grab().save(dir + u"/sin-iglesia.png"_s));
}

QTEST_MAIN(TstAcceso)
#include "tst_acceso.moc"
