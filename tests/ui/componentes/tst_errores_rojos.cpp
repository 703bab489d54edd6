// Red text (error lines, the weekday of a date tile, destructive buttons) reads at 4.5:1 on what it
// is drawn on, in the light and dark schemes, measured on the screen's pixels.

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"
#include "StoreVivo.h"

#include "MusicStore/Store.h"
#include "MusicUI/acceso/Acceso.h"
#include "MusicUI/acceso/AccesoSocial.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/perfil/SeccionCuenta.h"
#include "MusicUI/personas/AjustesClaudeIglesia.h"
#include "MusicUI/personas/FormPersona.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

using G = ServidorFalso::Guion;

namespace {

// The colour most pixels of `caja` have: the background the text is drawn on.
QColor fondoDe(const QImage& imagen, const QRect& caja) {
    QHash<QRgb, int> cuenta;
    const QRect pixeles =
        QRect(caja.topLeft() * imagen.devicePixelRatio(), caja.size() * imagen.devicePixelRatio())
            .intersected(imagen.rect());
    for (int y = pixeles.top(); y <= pixeles.bottom(); ++y)
        for (int x = pixeles.left(); x <= pixeles.right(); ++x)
            ++cuenta[imagen.pixel(x, y)];
    QRgb mas = 0;
    int veces = 0;
    for (auto it = cuenta.cbegin(); it != cuenta.cend(); ++it)
        if (it.value() > veces) {
            veces = it.value();
            mas = it.key();
        }
    return QColor::fromRgb(mas);
}

} // namespace

class TstErroresRojos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Estilo::setAnimaciones(false); }

    void legiblesEnAmbosEsquemas_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("oscura");
        // The cards' and fields' fill in dark; a desktop may give them lighter than usual.
        QTest::addColumn<QColor>("tarjetas");
        for (const char* caso :
             {"acceso", "claude", "contrasena", "seccion", "fecha", "quitar", "eliminarCuenta"}) {
            QTest::addRow("%s, claro", caso) << QString(caso) << false << QColor();
            QTest::addRow("%s, oscuro", caso) << QString(caso) << true << QColor(44, 44, 46);
            QTest::addRow("%s, oscuro, tarjetas claras", caso)
                << QString(caso) << true << QColor(0x3D, 0x3D, 0x3D);
        }
    }

    // Each case shows its red text the way a user meets it, then the text's core pixels are
    // measured against the background around them.
    void legiblesEnAmbosEsquemas() {
        QFETCH(QString, caso);
        QFETCH(bool, oscura);
        QFETCH(QColor, tarjetas);
        // In dark, cards and fields (Base) lighter than the window, as desktops give them.
        std::unique_ptr<PaletaDeApp> esquema;
        if (oscura) {
            QPalette paleta = paletaOscura(QApplication::palette());
            paleta.setColor(QPalette::Base, tarjetas);
            esquema = std::make_unique<PaletaDeApp>(paleta);
        }
        EntornoPrueba entorno;
        StoreVivo v(entorno);
        esperar(v.store->arrancar());

        std::unique_ptr<Store> demo;
        std::unique_ptr<QWidget> raiz;
        QWidget* texto = nullptr;
        if (caso == u"acceso") {
            auto* vista = new VistaAcceso(*v.store);
            raiz.reset(vista);
            mostrar(*vista);
            emit vista->findChild<AccesoSocial*>()->errorCambiado(QStringLiteral("Falló"));
            texto = vista->findChild<QLabel*>(QStringLiteral("error"));
        } else if (caso == u"claude") {
            v.store->setClaude(AjustesClaude{QStringLiteral("abcd"), 0, {}});
            Cancion c;
            c.id = QStringLiteral("n-1");
            c.titulo = QStringLiteral("Grande es");
            auto* form = new FormCancion(*v.store, c, true, {}, nullptr);
            raiz.reset(form);
            form->mostrar();
            v.falso->guionar("completarCancion",
                             G{.error = ServidorFalso::fallo("Sin créditos de Claude.")});
            form->filaClaude()->findChild<QPushButton*>(QStringLiteral("completarClaude"))->click();
            QTRY_VERIFY(!form->filaClaude()->trabajando());
            texto = form->filaClaude()->findChild<QLabel*>(QStringLiteral("errorClaude"));
        } else if (caso == u"contrasena") {
            auto* hoja = new HojaCambiarContrasena(*v.store, false);
            raiz.reset(hoja);
            mostrar(*hoja);
            // First the rule in grey, then the mismatch in red: the colour follows the text.
            QTest::keyClicks(hoja->findChild<QLineEdit*>(QStringLiteral("nueva")),
                             QStringLiteral("secreta1"));
            QTest::keyClicks(hoja->findChild<QLineEdit*>(QStringLiteral("repetir")),
                             QStringLiteral("secreta2"));
            texto = hoja->findChild<QLabel*>(QStringLiteral("pie"));
            QCOMPARE(qobject_cast<QLabel*>(texto)->text(),
                     QStringLiteral("Las contraseñas no coinciden."));
        } else if (caso == u"seccion") {
            // An error inside a settings section, on the section's grouped fill.
            v.cargar(iglesiaPersonas("m-admin", "ig-a"));
            auto* seccion = new AjustesClaudeIglesia(*v.store);
            raiz.reset(seccion);
            mostrar(*seccion);
            seccion->findChild<QLineEdit*>(QStringLiteral("clave"))
                ->setText(QStringLiteral("sk-ant-mala"));
            v.falso->guionar("configurarClaude",
                             G{.error = ServidorFalso::fallo("La clave no es válida.")});
            QTest::mouseClick(seccion->findChild<QPushButton*>(QStringLiteral("activarClaude")),
                              Qt::LeftButton);
            QTRY_VERIFY(!seccion->guardando());
            texto = seccion->findChild<QLabel*>(QStringLiteral("errorEnvio"));
        } else if (caso == u"quitar") {
            // "Quitar de la iglesia", a flat button on the person form's card.
            demo =
                demoPersonas(entorno, QDateTime::currentDateTimeUtc(), QStringLiteral("m-admin"));
            const QList<Miembro> miembros = demo->datos().miembros;
            const auto otra =
                std::find_if(miembros.cbegin(), miembros.cend(),
                             [](const Miembro& m) { return m.id == QStringLiteral("m-cola"); });
            QVERIFY(otra != miembros.cend());
            auto* form = new FormPersona(*demo, *otra, false, nullptr);
            raiz.reset(form);
            form->mostrar();
            texto = form->findChild<QPushButton*>(QStringLiteral("quitar"));
            QVERIFY(texto);
            asentar();
            form->findChild<QScrollArea*>()->ensureWidgetVisible(texto);
        } else if (caso == u"eliminarCuenta") {
            // "Eliminar mi cuenta" in the account section's card.
            auto* seccion = new SeccionCuenta(*v.store);
            raiz.reset(seccion);
            mostrar(*seccion);
            texto = seccion->findChild<QPushButton*>(QStringLiteral("eliminarCuenta"));
        } else {
            // The weekday of a date tile, painted on the tile's own fill.
            auto* fecha = new FechaMosaico(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
            raiz.reset(fecha);
            mostrar(*fecha);
            texto = fecha;
        }
        asentar();
        QVERIFY(texto);
        QVERIFY(texto->isVisibleTo(raiz.get()));

        const QImage imagen = raiz->grab().toImage();
        QRect caja(texto->mapTo(raiz.get(), QPoint(0, 0)), texto->size());
        // Inside the tile's rounded corners: only its fill around the letters.
        if (caso == u"fecha") caja.adjust(6, 6, -6, -6);
        const QColor fondo = fondoDe(imagen, caja);
        const QColor letra = tinta(imagen, caja, fondo, rojizo);
        const qreal c = contraste(letra, fondo);
        QVERIFY2(
            c >= 4.5,
            qPrintable(
                QStringLiteral("%1 on %2: %3").arg(letra.name(), fondo.name()).arg(c, 0, 'f', 2)));
    }
};

QTEST_MAIN(TstErroresRojos)
#include "tst_errores_rojos.moc"
