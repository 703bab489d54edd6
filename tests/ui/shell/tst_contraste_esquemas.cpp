// What the screens draw reads in light, in dark (a near-black desktop and a grey one) and after a
// live switch between them: the focus ring stands out (3:1) from every fill it is drawn on or
// beside, coloured texts read (4.5:1) on their fill in their own hue, and no widget keeps a
// colour of the scheme it was built in. Measured on the screens' pixels, or for the last, on
// every colour a widget holds (its palette, its style sheet, its symbol).

#include "Contraste.h"
#include "EntornoPrueba.h"
#include "IglesiaPersonas.h"
#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Destino.h"
#include "MusicStore/Store.h"
#include "MusicUI/acceso/Acceso.h"
#include "MusicUI/acceso/AccesoSocial.h"
#include "MusicUI/asignaciones/EquipoDelEvento.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/personas/AjustesIglesia.h"
#include "MusicUI/personas/DetallePersona.h"
#include "MusicUI/personas/RegistroCorreos.h"
#include "MusicUI/shell/Raiz.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <map>

// The schemes a desktop gives: light, a near-black dark one and a grey dark one, whose lighter
// cards are where marks and texts read least.
enum class Esquema { claro, oscuro, gris };
Q_DECLARE_METATYPE(Esquema)

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

QPalette paletaClara() {
    static const QPalette clara = QApplication::palette();
    return clara;
}

QPalette paletaDe(Esquema esquema) {
    if (esquema == Esquema::claro) return paletaClara();
    QPalette p = paletaOscura(paletaClara(), esquema == Esquema::gris ? QColor(0x35, 0x35, 0x35)
                                                                      : QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8A));
    p.setColor(QPalette::Button, QColor(0x4A, 0x4A, 0x4D));
    p.setColor(QPalette::ButtonText, Qt::white);
    return p;
}

// The schemes a test goes through: the screens are built in the first, each later one comes as a
// live switch, with the theme handing every widget the new palette too (as qt6ct does) when
// `tema`, or only the application's palette.
void filasDeEsquemas() {
    QTest::addColumn<QList<Esquema>>("esquemas");
    QTest::addColumn<bool>("tema");
    QTest::newRow("claro") << QList<Esquema>{Esquema::claro} << true;
    QTest::newRow("oscuro") << QList<Esquema>{Esquema::oscuro} << true;
    QTest::newRow("gris") << QList<Esquema>{Esquema::gris} << true;
    QTest::newRow("claro a gris") << QList<Esquema>{Esquema::claro, Esquema::gris} << true;
    QTest::newRow("oscuro a claro, solo la paleta")
        << QList<Esquema>{Esquema::oscuro, Esquema::claro} << false;
}

// Sets a scheme as a desktop does.
void poner(std::unique_ptr<PaletaDeApp>& paleta, Esquema esquema, bool tema) {
    paleta.reset();
    paleta = std::make_unique<PaletaDeApp>(paletaDe(esquema));
    if (tema) paletasComoElTema();
    asentar();
}

// A colour within rounding of another, alpha included.
bool igual(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alphaF() - b.alphaF()) <= 0.02;
}

QString nombre(const QColor& c) {
    return c.name(QColor::HexArgb);
}

// An orange of text or marks; a blue one.
bool anaranjado(const QColor& c) {
    return c.hslHue() >= 25 && c.hslHue() <= 45 && c.hslSaturationF() > 0.5;
}
bool azul(const QColor& c) {
    return c.hslHue() >= 200 && c.hslHue() <= 235 && c.hslSaturationF() > 0.5;
}

// Every colour the screens work out from a palette, and the palette's own.
QList<QColor> coloresDe(const QPalette& p) {
    using Estilo::Nivel;
    QList<QColor> lista;
    for (Nivel n : {Nivel::primario, Nivel::secundario, Nivel::terciario, Nivel::cuaternario})
        lista << Estilo::color(n, p) << Estilo::relleno(n, p) << Estilo::fondo(n, p);
    lista << Estilo::marca(p) << Estilo::rojo(p) << Estilo::naranja(p) << Estilo::colorFoco(p);
    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Window,
                     QPalette::Base, QPalette::Button})
        lista << p.color(rol);
    return lista;
}

// The colours of the scheme `viejo` that `nuevo` does not give. Opaque white and black and the
// brand blue are left out: glyphs on a coloured tile, a filled button's text and brand marks
// take them in every scheme.
QList<QColor> ajenos(const QPalette& viejo, const QPalette& nuevo) {
    const QList<QColor> suyos = coloresDe(nuevo);
    QList<QColor> lista;
    for (const QColor& c : coloresDe(viejo)) {
        const bool fijo = igual(c, Qt::white) || igual(c, Qt::black) || igual(c, colorVelkaro());
        const bool tambienNuevo =
            std::any_of(suyos.begin(), suyos.end(), [&](const QColor& s) { return igual(s, c); });
        if (!fijo && !tambienNuevo) lista << c;
    }
    return lista;
}

// The colour a symbol is drawn in: that of its most opaque pixel. Invalid for an empty image.
QColor tintaDeSimbolo(const QImage& imagen) {
    QColor mas;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            if (c.alpha() > 0 && (!mas.isValid() || c.alpha() > mas.alpha())) mas = c;
        }
    return mas;
}

// Whether a symbol drawn in one colour was drawn in `c`: its tint's colour, and its most opaque
// pixel no more opaque than `c` but more than half (a thin line covers no pixel whole).
bool simboloEn(const QColor& tinta, const QColor& c) {
    return std::abs(tinta.red() - c.red()) <= 3 && std::abs(tinta.green() - c.green()) <= 3 &&
           std::abs(tinta.blue() - c.blue()) <= 3 && tinta.alphaF() <= c.alphaF() + 0.03 &&
           tinta.alphaF() >= c.alphaF() * 0.5;
}

// The widgets of the application holding a colour of `lista`, as "widget: where colour".
QStringList quienGuarda(const QList<QColor>& lista) {
    QStringList fallos;
    // A sheet's text and fill colours (a fixed border, as a white capsule's, is no scheme's).
    static const QRegularExpression enHoja(QStringLiteral(
        R"((?:color|background): *(?:rgba\((\d+), (\d+), (\d+), ([\d.]+)\)|#([0-9a-fA-F]{6})\b))"));
    const auto de = [&](const QColor& c) {
        return std::find_if(lista.begin(), lista.end(),
                            [&](const QColor& a) { return igual(a, c); }) != lista.end();
    };
    for (QWidget* w : QApplication::allWidgets()) {
        // Qt's own parts (a menu bar's extension arrow) draw in the style's colours.
        if (w->objectName().startsWith(QStringLiteral("qt_"))) continue;
        const QString quien = nombreEnFallo(w) + QStringLiteral(" (") +
                              QString::fromLatin1(w->metaObject()->className()) +
                              QStringLiteral(")");
        for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                         QPalette::Window, QPalette::Base, QPalette::Button}) {
            const QColor c = w->palette().color(QPalette::Active, rol);
            if (de(c)) fallos << quien + QStringLiteral(": palette ") + nombre(c);
        }
        for (auto it = enHoja.globalMatch(w->styleSheet()); it.hasNext();) {
            const auto m = it.next();
            const QColor c =
                m.captured(5).isEmpty()
                    ? QColor::fromRgbF(m.captured(1).toFloat() / 255, m.captured(2).toFloat() / 255,
                                       m.captured(3).toFloat() / 255, m.captured(4).toFloat())
                    : QColor(QLatin1Char('#') + m.captured(5));
            if (de(c)) fallos << quien + QStringLiteral(": style sheet ") + nombre(c);
        }
        QImage simbolo;
        if (const auto* l = qobject_cast<QLabel*>(w))
            simbolo = l->pixmap().toImage();
        else if (const auto* b = qobject_cast<QAbstractButton*>(w); b && !b->icon().isNull())
            simbolo = b->icon().pixmap(QSize(16, 16)).toImage();
        if (const QColor t = tintaDeSimbolo(simbolo); t.isValid())
            for (const QColor& c : lista)
                if (simboloEn(t, c))
                    fallos << quien + QStringLiteral(": symbol ") + nombre(t) +
                                  QStringLiteral(" (") + nombre(c) + QStringLiteral(")");
    }
    return fallos;
}

// The main window of the demo church showing `seccion`, active.
std::unique_ptr<VentanaPrincipal> ventanaEn(Store& store, Seccion seccion) {
    store.setSeccion(seccion);
    auto ventana = std::make_unique<VentanaPrincipal>(store, false);
    mostrarActiva(*ventana);
    asentar();
    return ventana;
}

// The fill a label stands on: just left of it, as the window shows it.
QColor fondoJunto(const QImage& imagen, const QRect& caja) {
    return imagen.pixelColor((caja.topLeft() + QPoint(-2, caja.height() / 2)) *
                             imagen.devicePixelRatio());
}

} // namespace

class PruebaContrasteEsquemas : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

    // Builds the screen `pantalla` in `ventana` (or in windows of its own, the sheets), on a store
    // it keeps in `store`.
    void abrir(const QString& pantalla, std::unique_ptr<Store>& store,
               std::unique_ptr<QWidget>& ventana) {
        static const std::map<QString, Seccion> secciones{
            {QStringLiteral("inicio"), Seccion::inicio},
            {QStringLiteral("eventos"), Seccion::eventos},
            {QStringLiteral("calendario"), Seccion::calendario},
            {QStringLiteral("canciones"), Seccion::canciones},
            {QStringLiteral("equipos"), Seccion::equipos},
            {QStringLiteral("personas"), Seccion::personas}};
        if (const auto s = secciones.find(pantalla); s != secciones.end()) {
            store = storeDemo(prueba, kHoy);
            ventana = ventanaEn(*store, s->second);
            return;
        }
        const bool dePersonas = pantalla == u"ajustes" || pantalla == u"persona" ||
                                pantalla == u"equipo" || pantalla == u"acceso";
        store = pantalla == u"acceso"
                    ? std::make_unique<Store>(Store::iglesiaVacia(), prueba.entorno())
                : dePersonas ? demoPersonas(prueba, kHoy, QStringLiteral("m-admin"))
                             : storeDemo(prueba, kHoy);
        ventana = std::make_unique<QWidget>();
        auto* capa = new QVBoxLayout(ventana.get());
        const std::optional<Evento> e = evento(*store, QStringLiteral("ev-domingo"));
        const Instancia domingo = e ? Instancia(*e, e->inicio) : Instancia();
        const Cancion c = cancion(*store, QStringLiteral("c-fidelidad")).value_or(Cancion());
        if (pantalla == u"ajustes") capa->addWidget(new AjustesIglesia(*store));
        if (pantalla == u"persona")
            capa->addWidget(new DetallePersona(*store, QStringLiteral("m-lider")));
        if (pantalla == u"equipo") capa->addWidget(new DetalleEquipo(*store, QStringLiteral("A")));
        if (pantalla == u"acceso") capa->addWidget(new VistaAcceso(*store));
        if (pantalla == u"equipo del evento") capa->addWidget(new EquipoDelEvento(*store, domingo));
        if (pantalla == u"canción") capa->addWidget(new HojaCancion(*store, c, std::nullopt));
        mostrarActiva(*ventana);
        if (pantalla == u"registro de correos")
            (new RegistroCorreos(*store, ventana.get()))->open();
        if (pantalla == u"forma de canción") {
            auto* forma = new FormCancion(*store, c, false, {}, ventana.get());
            forma->mostrar();
            // The assistant's row, which the demo church (no assistant) leaves out of the form.
            capa->addWidget(new FilaClaudeCancion(*store, forma->estado()));
        }
        if (pantalla == u"hoja de rol")
            (new HojaAsignarRol(*store, domingo, *rol(*store, QStringLiteral("r-coros")),
                                ventana.get()))
                ->mostrar();
        asentar();
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        Estilo::setAnimaciones(false);
        paletaClara();
    }

    void anilloDeFoco_data() { filasDeEsquemas(); }
    // On Inicio: the ring of a card to confirm (on the window), of its framed "No puedo" and
    // brand-filled "Confirmar" (on the card) and of the flat "Nuevo anuncio". The light tint of
    // the ring read 2.2:1 on a light card and the framed button's own outline 2.8:1.
    void anilloDeFoco() {
        QFETCH(QList<Esquema>, esquemas);
        QFETCH(bool, tema);
        std::unique_ptr<PaletaDeApp> paleta;
        poner(paleta, esquemas.first(), tema);
        auto store = storeDemo(prueba, kHoy, iglesiaDemo(prueba, kHoy, true));
        const auto ventana = ventanaEn(*store, Seccion::inicio);
        for (Esquema esquema : esquemas.mid(1))
            poner(paleta, esquema, tema);
        QCOMPARE(Estilo::oscuro(ventana->palette()), esquemas.last() != Esquema::claro);
        QStringList fallos;
        int vistos = 0;
        for (const char* nombre : {"tarjetaConfirmar", "noPuedo", "confirmar", "nuevoAnuncio"}) {
            auto* control = ventana->findChild<QWidget*>(QLatin1String(nombre));
            QVERIFY2(control && control->isVisible(), nombre);
            ++vistos;
            QString junto;
            const qreal c = contrasteDelAnillo(control, &junto);
            if (c < 3)
                fallos << QStringLiteral("%1: %2, %3").arg(QLatin1String(nombre), junto).arg(c);
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
        QCOMPARE(vistos, 4);
    }

    void textos_data() { filasDeEsquemas(); }
    // Coloured and secondary texts read at 4.5:1 on the fill under them and keep their hue:
    // "Sin cuenta" and the role's badge on Personas, "Líder" on a person's page, "Sin enviar"
    // on a date's team tab and the sign-in links.
    void textos() {
        QFETCH(QList<Esquema>, esquemas);
        QFETCH(bool, tema);
        struct Caso {
            QString pantalla;
            QString etiqueta;
            std::function<bool(const QColor&)> tono;
        };
        const QList<Caso> casos{
            {QStringLiteral("personas"), QStringLiteral("sinCuenta"), anaranjado},
            {QStringLiteral("personas"), QStringLiteral("insignia"), {}},
            {QStringLiteral("persona"), QStringLiteral("lider"), anaranjado},
            {QStringLiteral("equipo"), QStringLiteral("lider"), anaranjado},
            {QStringLiteral("equipo del evento"), QStringLiteral("sinEnviar"), {}},
            {QStringLiteral("acceso"), QStringLiteral("enlace"), azul}};
        QStringList fallos;
        for (const Caso& caso : casos) {
            std::unique_ptr<PaletaDeApp> paleta;
            poner(paleta, esquemas.first(), tema);
            std::unique_ptr<Store> store;
            std::unique_ptr<QWidget> ventana;
            if (caso.pantalla == u"personas") {
                store = demoPersonas(prueba, kHoy, QStringLiteral("m-admin"));
                ventana = ventanaEn(*store, Seccion::personas);
            } else {
                abrir(caso.pantalla, store, ventana);
            }
            for (Esquema esquema : esquemas.mid(1))
                poner(paleta, esquema, tema);
            const QImage imagen = ventana->grab().toImage();
            QList<QWidget*> textos;
            if (caso.etiqueta == u"enlace") {
                // The links: the flat buttons of the sign-in's link block.
                for (QPushButton* b : ventana->findChild<QWidget*>(QStringLiteral("enlaces"))
                                          ->findChildren<QPushButton*>())
                    if (b->isFlat() && !b->text().isEmpty()) textos << b;
            } else {
                for (QLabel* l : ventana->findChildren<QLabel*>(caso.etiqueta))
                    textos << l;
            }
            int vistos = 0;
            for (QWidget* w : textos) {
                if (!w->isVisible()) continue;
                ++vistos;
                QRect caja(w->mapTo(ventana.get(), QPoint(0, 0)), w->size());
                QColor fondo = fondoJunto(imagen, caja);
                if (caso.etiqueta == u"insignia") {
                    // On its capsule, inside its rounded end.
                    fondo = imagen.pixelColor((caja.topLeft() + QPoint(2, caja.height() / 2)) *
                                              imagen.devicePixelRatio());
                    caja.adjust(4, 1, -4, -1);
                }
                const QColor letra = tinta(imagen, caja, fondo);
                const qreal c = contraste(letra, fondo);
                if (c < 4.5 || (caso.tono && !caso.tono(letra)))
                    fallos << QStringLiteral("%1 %2: %3 on %4, %5")
                                  .arg(caso.pantalla, caso.etiqueta, letra.name(), fondo.name())
                                  .arg(c, 0, 'f', 2);
            }
            if (vistos == 0) fallos << caso.pantalla + QStringLiteral(": no ") + caso.etiqueta;
        }
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
    }

    void ningunColorDelOtroEsquema_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<Esquema>("desde");
        QTest::addColumn<Esquema>("hacia");
        QTest::addColumn<bool>("tema");
        for (const char* pantalla :
             {"inicio", "eventos", "calendario", "canciones", "equipos", "personas", "ajustes",
              "registro de correos", "persona", "equipo", "acceso", "equipo del evento", "canción",
              "forma de canción", "hoja de rol"}) {
            QTest::addRow("%s, a oscuro", pantalla)
                << QString::fromUtf8(pantalla) << Esquema::claro << Esquema::oscuro << true;
            QTest::addRow("%s, a claro", pantalla)
                << QString::fromUtf8(pantalla) << Esquema::gris << Esquema::claro << false;
        }
    }
    // After a live switch, no widget of a screen or of a sheet open during it keeps a colour of
    // the scheme it was built in: every colour taken from the palette follows it. Symbols drawn
    // once (a row's chevron, an empty log's, the sparkles, a song's detail marks, a notice's, a
    // role's legend) had kept it.
    void ningunColorDelOtroEsquema() {
        QFETCH(QString, pantalla);
        QFETCH(Esquema, desde);
        QFETCH(Esquema, hacia);
        QFETCH(bool, tema);
        std::unique_ptr<PaletaDeApp> paleta;
        poner(paleta, desde, tema);
        std::unique_ptr<Store> store;
        std::unique_ptr<QWidget> ventana;
        abrir(pantalla, store, ventana);
        const QList<QColor> viejos = ajenos(paletaDe(desde), paletaDe(hacia));
        QVERIFY(!quienGuarda(viejos).isEmpty() || desde == hacia);
        poner(paleta, hacia, tema);
        const QStringList fallos = quienGuarda(viejos);
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(PruebaContrasteEsquemas)
#include "tst_contraste_esquemas.moc"
