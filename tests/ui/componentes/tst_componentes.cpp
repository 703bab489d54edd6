/*
 * Checks the small display widgets for members, teams, assignment states, keys, dates and
 * headings, both through their getters and through their pixels. Helper functions build sample
 * members and teams, and each test hands these to a widget that is never put on screen. Where
 * looks matter, the widget is rendered into a transparent image and single pixels or pixel counts
 * are compared. Expected day names depend on the default locale set before the first test. The
 * avatars' photo source is shared by the whole process, so it is cleared after every test.
 */
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

namespace {

// The id comes from the name, so two members with the same name share an id; the order check in
// avataresConResto needs distinct names. Having an account means only that perfilID is set: with
// conCuenta false it stays empty, which is what fades an avatar.
Miembro miembro(const QString& nombre, bool conCuenta = true) {
    Miembro m(QStringLiteral("m-") + nombre, QStringLiteral("ig"), nombre, QStringLiteral("x@y.mx"),
              RolApp::colaborador);
    if (conCuenta) m.perfilID = QStringLiteral("perfil-") + nombre;
    return m;
}

// As with members, the id comes from the name, so lists whose order is compared by id need
// different names.
Equipo equipo(const QString& nombre, const QString& color = QStringLiteral("#1E6BFF")) {
    return Equipo(QStringLiteral("e-") + nombre, QStringLiteral("ig"), nombre, color,
                  QStringLiteral("music.mic"), QString());
}

// The widget alone on a transparent image.
QImage pintar(QWidget& w) {
    // A widget that was never shown has not been polished yet, so this applies its style and font
    // before anything is drawn.
    w.ensurePolished();
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, so pixels the widget does not paint keep
    // alpha 0. The checks on corners outside a circle or a rounded square rely on that.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Compares channel by channel, with the tolerance included: at 12, a red of 100 matches 112 but
// not 113. Alpha is ignored, so callers that care about it must test it themselves.
bool parecido(QColor a, QColor b, int tolerancia = 12) {
    return std::abs(a.red() - b.red()) <= tolerancia &&
           std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}

int pixelesParecidos(const QImage& img, QColor c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // Nearly transparent pixels are left out, since their colour says little about what is
            // seen. The limit of 100 still lets through a widget faded to 0.55, whose alpha is
            // about 140.
            if (p.alpha() > 100 && parecido(p, c, 20)) ++n;
        }
    return n;
}

} // namespace

// Qt Test runs the private slots in the order declared here, initTestCase first and cleanup after
// each test. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class TstComponentes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void avatarColor_data();
    void avatarColor();
    void avatarInicialesYOpacidad();
    void avatarFoto();
    void avataresConResto_data();
    void avataresConResto();
    void inicialesEnLaParteVisible();

    void pilaEquipos_data();
    void pilaEquipos();
    void pilaEquiposNombraATodos();

    void estadoAsignacion_data();
    void estadoAsignacion();

    void iconoEquipo();
    void tonoFechaYEncabezado();
};

void TstComponentes::initTestCase() {
    // FechaMosaico's expected "DOM" is the Spanish short day name, so the result must not depend
    // on the machine's own locale.
    QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
    // Stops the run at once on a system without this time zone, instead of letting the date test
    // fail later with a puzzling day.
    QVERIFY(QTimeZone(QByteArrayLiteral("America/Monterrey")).isValid());
}

void TstComponentes::cleanup() {
    // Runs after a failed test too, so a photo source never leaks into the next one. avatarFoto
    // counts on starting without a source.
    FotosAvatar::instancia().setFuente(nullptr);
}

// The index is the sum of the name's Unicode scalar values modulo 9, the number of colours. For
// "abc" that is 97 + 98 + 99 = 294, and 294 % 9 = 6.
void TstComponentes::avatarColor_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("indice");
    QTest::newRow("sin miembro") << "?" << 0; // 63 % 9
    QTest::newRow("abc") << "abc" << 6;       // 294 % 9
    QTest::newRow("vacío") << "" << 0;        // no scalars
    // The sum is 272, which gives index 2.
    QTest::newRow("Ana") << "Ana" << (65 + 110 + 97) % 9;
    // One scalar above U+FFFF counts once, not as its two UTF-16 halves.
    QTest::newRow("emoji") << QString::fromUtf8("😀") << 0x1F600 % 9;
}

void TstComponentes::avatarColor() {
    QFETCH(QString, nombre);
    QFETCH(int, indice);
    QCOMPARE(Avatar::indiceColor(nombre), indice);
}

void TstComponentes::avatarInicialesYOpacidad() {
    // No member at all is not the same as a member with an empty name: the first shows "?", the
    // second, further down, no initials. Both end on colour 0, as 63 % 9 and an empty sum are both
    // 0.
    Avatar nadie(std::nullopt, 40);
    QCOMPARE(nadie.iniciales(), QStringLiteral("?"));
    QCOMPARE(nadie.colorFondo(), Avatar::colores()[0]);
    QCOMPARE(nadie.opacidad(), 1.0);
    QCOMPARE(nadie.size(), QSize(40, 40));

    Avatar rosa(miembro(QString::fromUtf8("rosa elena díaz")), 40);
    // Three words give two letters, taken from the first two words and put in upper case.
    QCOMPARE(rosa.iniciales(), QStringLiteral("RE"));
    QCOMPARE(rosa.opacidad(), 1.0);

    Avatar vacio(miembro(QString()), 40);
    QCOMPARE(vacio.iniciales(), QString());
    QCOMPARE(vacio.colorFondo(), Avatar::colores()[0]);

    Avatar sinCuenta(miembro(QStringLiteral("abc"), false), 40);
    QCOMPARE(sinCuenta.opacidad(), 0.55);
    QCOMPARE(sinCuenta.colorFondo(), Avatar::colores()[6]); // green

    // The circle is painted in the avatar colour, faded without an account.
    const QImage lleno = pintar(rosa);
    // In a 40 px circle centred on (20, 20), the point (1, 1) lies about 27 px from the centre,
    // outside the radius of 20. The point (20, 3) lies 17 px away, inside the circle and above the
    // initials.
    QCOMPARE(qAlpha(lleno.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(lleno.pixel(20, 3)), 255);
    const QImage tenue = pintar(sinCuenta);
    // An opacity of 0.55 gives an alpha of about 140 (0.55 × 255); the range leaves room for
    // rounding.
    QVERIFY(qAlpha(tenue.pixel(20, 3)) > 120 && qAlpha(tenue.pixel(20, 3)) < 160);
}

void TstComponentes::avatarFoto() {
    QPixmap roja(20, 10);
    roja.fill(Qt::red);
    const QHash<QString, QPixmap> fotos{{QStringLiteral("ig/ana.jpg"), roja}};

    Miembro conFoto = miembro(QStringLiteral("Ana"));
    conFoto.fotoRuta = QStringLiteral("ig/ana.jpg");
    Miembro sinDireccion = miembro(QStringLiteral("Beto"));
    sinDireccion.fotoRuta = QStringLiteral("ig/beto.jpg");
    // Copied after the path is set, so this member has the same photo as conFoto and differs only
    // in lacking an account.
    Miembro sinCuenta = conFoto;
    sinCuenta.perfilID.reset();

    Avatar a(conFoto, 40);
    Avatar b(sinDireccion, 40);
    Avatar c(sinCuenta, 40);
    QVERIFY(a.foto().isNull()); // no source yet: initials

    // The avatars already exist at this point, so the checks below also show that they pick up a
    // source set later. The lambda holds its own copy of the map, and an unknown path yields a
    // null pixmap, which leaves b on its initials.
    FotosAvatar::instancia().setFuente([fotos](const QString& ruta) { return fotos.value(ruta); });
    QVERIFY(!a.foto().isNull());
    QVERIFY(b.foto().isNull());

    // The photo fills the circle (scaled to fill), clipped to it.
    const QImage img = pintar(a);
    QCOMPARE(img.pixelColor(20, 20), QColor(Qt::red));
    QCOMPARE(img.pixelColor(3, 20), QColor(Qt::red));
    QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
    // Without an account the photo shows, faded.
    const QImage tenue = pintar(c);
    QVERIFY(qRed(tenue.pixel(20, 20)) > 100 && qAlpha(tenue.pixel(20, 20)) < 160);
    // Initials only where the store has no picture for the path.
    QVERIFY(!parecido(pintar(b).pixelColor(20, 3), QColor(Qt::red)));
}

// A few faces stay readable: up to four members all show; more give the first three and a "+N"
// bubble beside the last face, never over it, with every name in the tooltip.
void TstComponentes::avataresConResto_data() {
    QTest::addColumn<int>("miembros");
    QTest::addColumn<int>("caras");
    QTest::addColumn<QString>("resto");
    QTest::newRow("ninguno") << 0 << 0 << "";
    QTest::newRow("tres") << 3 << 3 << "";
    QTest::newRow("cuatro caben") << 4 << 4 << "";
    QTest::newRow("cinco") << 5 << 3 << "+2";
    QTest::newRow("diez") << 10 << 3 << "+7";
}

void TstComponentes::avataresConResto() {
    QFETCH(int, miembros);
    QFETCH(int, caras);
    QFETCH(QString, resto);
    QList<Miembro> lista;
    for (int i = 0; i < miembros; ++i)
        lista.append(miembro(QStringLiteral("M%1 N").arg(i)));
    Avatares fila(lista, 30);
    QCOMPARE(fila.avatares().size(), caras);
    QCOMPARE(fila.textoResto(), resto);
    QCOMPARE(fila.resto(), miembros - caras);
    // The faces are the first members of the list, in the list's order.
    for (int i = 0; i < caras; ++i)
        QCOMPARE(fila.avatares()[i]->miembro()->id, lista[i].id);
    if (caras > 1) QCOMPARE(fila.avatares()[1]->x(), 21); // overlaps the first by 30 %
    // The initials of a covered avatar stay in its uncovered part; the last one shows whole.
    for (qsizetype i = 0; i < fila.avatares().size(); ++i)
        QCOMPARE(fila.avatares()[i]->parteVisible(), i + 1 < fila.avatares().size() ? 0.7 : 1.0);
    // Each face after the first adds 21 px, as 30 % of its 30 px lies over its neighbour. Three
    // faces take 2 × 21 + 30 = 72 px, so the bubble may start at x = 72 at the earliest.
    const int anchoCaras = caras == 0 ? 0 : (caras - 1) * 21 + 30;
    auto* burbuja = fila.findChild<QWidget*>(QStringLiteral("resto"));
    QCOMPARE(burbuja != nullptr, !resto.isEmpty());
    if (burbuja) {
        QVERIFY(burbuja->x() >= anchoCaras);
        QCOMPARE(burbuja->height(), 30);
        QVERIFY(burbuja->width() >= 30);
        // QRect::right() is x + width - 1, hence the added 1 to get the full width up to the
        // bubble's far edge.
        QCOMPARE(fila.sizeHint(), QSize(burbuja->geometry().right() + 1, 30));
        // The last member is one of those behind the bubble, so finding that name shows that the
        // tooltip covers hidden members too.
        QVERIFY(fila.toolTip().contains(lista.last().nombre));
    } else {
        QCOMPARE(fila.sizeHint(), QSize(anchoCaras, caras == 0 ? 0 : 30));
    }
}

// The initials of a covered avatar stay in its uncovered part.
void TstComponentes::inicialesEnLaParteVisible() {
    Avatar cubierto(miembro(QStringLiteral("Daniel Ortega")), 40);
    // With 0.7 of 40 px visible, the columns from x = 28 on count as covered. The loop below sorts
    // white pixels by that limit; unpainted ones read as black and are not counted.
    cubierto.setParteVisible(0.7);
    const QImage img = pintar(cubierto);
    int blancosFuera = 0;
    int blancosDentro = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qRed(img.pixel(x, y)) > 240 && qGreen(img.pixel(x, y)) > 240 &&
                qBlue(img.pixel(x, y)) > 240)
                ++(x >= 28 ? blancosFuera : blancosDentro);
    // Without this, an avatar that drew no initials at all would pass the next check.
    QVERIFY(blancosDentro > 0);
    QCOMPARE(blancosFuera, 0);
}

// Unlike the row of avatars, the bubble here takes up one of the maximo places. Four teams with a
// maximum of 3 show 2 icons and "+2", and with a maximum of 1 only the bubble is left.
void TstComponentes::pilaEquipos_data() {
    QTest::addColumn<int>("equipos");
    QTest::addColumn<int>("maximo");
    QTest::addColumn<int>("visibles");
    QTest::addColumn<QString>("resto");

    QTest::newRow("caben justos") << 3 << 3 << 3 << "";
    QTest::newRow("uno de más") << 4 << 3 << 2 << "+2";
    QTest::newRow("máximo uno") << 2 << 1 << 0 << "+2";
    QTest::newRow("máximo uno con uno") << 1 << 1 << 1 << "";
    QTest::newRow("sin equipos") << 0 << 3 << 0 << "";
    QTest::newRow("muchos") << 12 << 4 << 3 << "+9";
    QTest::newRow("máximo cero cuenta como uno") << 3 << 0 << 0 << "+3";
}

void TstComponentes::pilaEquipos() {
    QFETCH(int, equipos);
    QFETCH(int, maximo);
    QFETCH(int, visibles);
    QFETCH(QString, resto);
    QList<Equipo> lista;
    for (int i = 0; i < equipos; ++i)
        lista.append(equipo(QStringLiteral("E%1").arg(i)));
    PilaEquipos pila(lista, maximo, 24);
    QCOMPARE(pila.visibles(), visibles);
    QCOMPARE(pila.textoResto(), resto);
    QCOMPARE(pila.resto(), equipos - visibles);
    for (int i = 0; i < visibles; ++i)
        QCOMPARE(pila.iconos()[i]->equipo().id, lista[i].id);
    // Icons of 24 with 4 between, and a bubble at least 24 square.
    const int piezas = visibles + (resto.isEmpty() ? 0 : 1);
    // Only a lower bound, since the bubble may grow with its text. Four teams with a maximum of 3
    // make 3 pieces, so at least 3 × 24 + 2 × 4 = 80 px.
    if (piezas > 0) QVERIFY(pila.sizeHint().width() >= piezas * 24 + (piezas - 1) * 4);
}

void TstComponentes::pilaEquiposNombraATodos() {
    // Names with "&" and tags show whether the tooltip escapes them: unescaped, "<b>Medios</b>"
    // would lose its tags when read as HTML.
    const QList<Equipo> lista{equipo(QStringLiteral("Alabanza")),
                              equipo(QStringLiteral("Paz & Gracia")),
                              equipo(QStringLiteral("<b>Medios</b>"))};
    // A maximum of 2 for three teams leaves one icon and a bubble for two, so most of the names
    // checked below are hidden ones.
    PilaEquipos pila(lista, 2, 24);
    const QString todos = QStringLiteral("Alabanza, Paz & Gracia, <b>Medios</b>");
    QCOMPARE(pila.visibles(), 1);
    QCOMPARE(pila.nombres(), todos);
    QCOMPARE(pila.accessibleName(), todos);
    // The tooltip reads the names literally, also those behind the bubble.
    QTextDocument doc;
    doc.setHtml(pila.toolTip());
    QCOMPARE(doc.toPlainText(), todos);
}

void TstComponentes::estadoAsignacion_data() {
    QTest::addColumn<Asignacion::Estado>("estado");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("simbolo");
    QTest::addColumn<QColor>("color");
    QTest::newRow("pendiente") << Asignacion::Estado::pendiente << "Pendiente"
                               << "clock" << QColor(0xFF, 0x95, 0x00);
    QTest::newRow("confirmado") << Asignacion::Estado::confirmado << "Confirmado"
                                << "checkmark.circle.fill" << QColor(0x34, 0xC7, 0x59);
    QTest::newRow("declinado") << Asignacion::Estado::declinado << "Declinado"
                               << "xmark.circle.fill" << QColor(0xFF, 0x3B, 0x30);
}

void TstComponentes::estadoAsignacion() {
    QFETCH(Asignacion::Estado, estado);
    QFETCH(QString, titulo);
    QFETCH(QString, simbolo);
    QFETCH(QColor, color);

    EstadoAsignacion conTexto(estado);
    QCOMPARE(conTexto.titulo(), titulo);
    QCOMPARE(conTexto.simbolo(), simbolo);
    QCOMPARE(conTexto.color(), color);
    QCOMPARE(conTexto.accessibleName(), titulo);

    // Without text the symbol and colour stay; the badge gets narrower.
    EstadoAsignacion soloIcono(estado, EstadoAsignacion::Modo::SoloIcono);
    QCOMPARE(soloIcono.titulo(), QString());
    QCOMPARE(soloIcono.simbolo(), simbolo);
    QCOMPARE(soloIcono.color(), color);
    QVERIFY(soloIcono.sizeHint().width() < conTexto.sizeHint().width());
    // pintar takes the image size from the widget, and no layout has sized this one.
    soloIcono.resize(soloIcono.sizeHint());
    QVERIFY(pixelesParecidos(pintar(soloIcono), color) > 3);

    // Switching mode at run time is the same badge.
    soloIcono.setModo(EstadoAsignacion::Modo::ConTexto);
    QCOMPARE(soloIcono.titulo(), titulo);
    QCOMPARE(soloIcono.sizeHint(), conTexto.sizeHint());
}

void TstComponentes::iconoEquipo() {
    IconoEquipo icono(equipo(QStringLiteral("Producción"), QStringLiteral("#AF52DE")), 40);
    QCOMPARE(icono.size(), QSize(40, 40));
    const QImage img = pintar(icono);
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0); // rounded corner
    // The sampled point is halfway along the top, clear of the rounded corners and near the edge,
    // away from the symbol in the middle.
    QVERIFY(parecido(img.pixelColor(20, 3), QColor(0xAF, 0x52, 0xDE), 40));
    QVERIFY(pixelesParecidos(img, Qt::white) > 5); // the white symbol
}

void TstComponentes::tonoFechaYEncabezado() {
    Tono vacio;
    QVERIFY(vacio.isHidden());
    QCOMPARE(vacio.sizeHint(), QSize(0, 0));
    Tono eb(QStringLiteral("Eb"));
    QVERIFY(!eb.isHidden());
    QVERIFY(eb.sizeHint().width() > 12);
    eb.setTono(QString());
    QVERIFY(eb.isHidden());

    // At 03:00 UTC on Monday 5 January it is still 21:00 on Sunday 4 in Monterrey, six hours
    // behind. The tile must convert to the given zone before it takes the day, or it would show
    // Monday 5.
    const QDateTime noche(QDate(2026, 1, 5), QTime(3, 0), QTimeZone::utc());
    FechaMosaico fecha(noche, QTimeZone(QByteArrayLiteral("America/Monterrey")));
    QCOMPARE(fecha.size(), QSize(42, 42));
    QCOMPARE(fecha.diaSemana(), QStringLiteral("DOM"));
    QCOMPARE(fecha.diaMes(), QStringLiteral("4"));

    Encabezado encabezado(QStringLiteral("<i>Equipo</i> & voz"));
    QCOMPARE(encabezado.etiquetaTitulo()->textFormat(), Qt::PlainText);
    // The header itself is never shown, so isVisible() would be false with or without a detail;
    // isHidden() reads the label's own state.
    QVERIFY(encabezado.etiquetaDetalle()->isHidden());
    encabezado.setDetalle(QStringLiteral("3 personas"));
    QVERIFY(!encabezado.etiquetaDetalle()->isHidden());
    QCOMPARE(encabezado.etiquetaDetalle()->text(), QStringLiteral("3 personas"));
    QCOMPARE(encabezado.etiquetaTitulo()->font().weight(), QFont::DemiBold);
}

// Supplies main() with the QApplication that widgets and pixmaps need. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TstComponentes)
#include "tst_componentes.moc"
