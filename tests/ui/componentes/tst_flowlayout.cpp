#include "Caja.h"

#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FlowLayout.h"

#include <QApplication>
#include <QtTest>

namespace {

// "[0@0 1@48 y0 h20 w88][2@0 y28 h20 w40]"
QString describir(const QList<FlowLayout::Fila>& filas) {
    QString s;
    for (const FlowLayout::Fila& f : filas) {
        s += u'[';
        for (int k = 0; k < f.indices.size(); ++k)
            s += QStringLiteral("%1@%2 ").arg(f.indices[k]).arg(f.xs[k]);
        s += QStringLiteral("y%1 h%2 w%3]").arg(f.y).arg(f.alto).arg(f.ancho);
    }
    return s;
}

QList<QSize> tamanos(std::initializer_list<QSize> lista) {
    return QList<QSize>(lista);
}

} // namespace

class TstFlowLayout : public QObject {
    Q_OBJECT

private slots:
    void acomodar_data();
    void acomodar();
    void colocar_data();
    void colocar();
    void altoParaAncho();
    void ocultosNoOcupanLugar();
    void unoQueSeEncogeNoEnsanchaLaFila();
    void margenPagina_data();
    void margenPagina();
    void margenConContenidoQueEnvuelve();
};

void TstFlowLayout::acomodar_data() {
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("espacio");
    QTest::addColumn<QList<QSize>>("items");
    QTest::addColumn<QString>("filas");
    QTest::addColumn<QSize>("tamano");

    const int sin = FlowLayout::sinLimite;
    QTest::newRow("sin items") << 100 << 8 << QList<QSize>{} << "[y0 h0 w0]" << QSize(0, 0);
    QTest::newRow("tercero salta") << 100 << 8 << tamanos({{40, 20}, {40, 20}, {40, 20}})
                                   << "[0@0 1@48 y0 h20 w88][2@0 y28 h20 w40]" << QSize(88, 48);
    QTest::newRow("justo cabe") << 100 << 8 << tamanos({{46, 20}, {46, 20}})
                                << "[0@0 1@54 y0 h20 w100]" << QSize(100, 20);
    QTest::newRow("un punto de más") << 100 << 8 << tamanos({{46, 20}, {47, 20}})
                                     << "[0@0 y0 h20 w46][1@0 y28 h20 w47]" << QSize(47, 48);
    QTest::newRow("sin ancho propuesto") << sin << 8 << tamanos({{40, 20}, {40, 20}, {40, 20}})
                                         << "[0@0 1@48 2@96 y0 h20 w136]" << QSize(136, 20);
    QTest::newRow("primero más ancho que todo")
        << 100 << 8 << tamanos({{150, 20}, {30, 20}}) << "[0@0 y0 h20 w150][1@0 y28 h20 w30]"
        << QSize(100, 48);
    QTest::newRow("ancho de fila nueva acotado")
        << 100 << 8 << tamanos({{30, 20}, {150, 10}}) << "[0@0 y0 h20 w30][1@0 y28 h10 w100]"
        << QSize(100, 38);
    QTest::newRow("alturas distintas")
        << 200 << 6 << tamanos({{40, 20}, {40, 30}}) << "[0@0 1@46 y0 h30 w86]" << QSize(86, 30);
    QTest::newRow("espacio 6") << 100 << 6 << tamanos({{40, 20}, {40, 20}, {40, 20}})
                               << "[0@0 1@46 y0 h20 w86][2@0 y26 h20 w40]" << QSize(86, 46);
    QTest::newRow("ancho cero sin espacio no salta")
        << 100 << 0 << tamanos({{100, 10}, {0, 10}}) << "[0@0 1@100 y0 h10 w100]" << QSize(100, 10);
    QTest::newRow("tres filas") << 50 << 4 << tamanos({{30, 10}, {30, 12}, {30, 14}})
                                << "[0@0 y0 h10 w30][1@0 y14 h12 w30][2@0 y30 h14 w30]"
                                << QSize(30, 44);
}

void TstFlowLayout::acomodar() {
    QFETCH(int, ancho);
    QFETCH(int, espacio);
    QFETCH(QList<QSize>, items);
    QFETCH(QString, filas);
    QFETCH(QSize, tamano);
    QCOMPARE(describir(FlowLayout::acomodar(ancho, items, espacio)), filas);
    QCOMPARE(FlowLayout::medir(ancho, items, espacio), tamano);
}

void TstFlowLayout::colocar_data() {
    QTest::addColumn<QRect>("limites");
    QTest::addColumn<int>("espacio");
    QTest::addColumn<QList<QSize>>("items");
    QTest::addColumn<QList<QRect>>("lugares");

    QTest::newRow("centrado vertical y origen desplazado")
        << QRect(10, 20, 100, 200) << 6 << tamanos({{40, 20}, {40, 30}, {40, 20}})
        << QList<QRect>{{10, 25, 40, 20}, {56, 20, 40, 30}, {10, 56, 40, 20}};
    QTest::newRow("más ancho que los límites")
        << QRect(0, 0, 100, 50) << 8 << tamanos({{150, 20}}) << QList<QRect>{{0, 0, 100, 20}};
    QTest::newRow("dos filas con espacio 6")
        << QRect(0, 0, 100, 100) << 6 << tamanos({{40, 20}, {40, 20}, {40, 20}})
        << QList<QRect>{{0, 0, 40, 20}, {46, 0, 40, 20}, {0, 26, 40, 20}};
}

void TstFlowLayout::colocar() {
    QFETCH(QRect, limites);
    QFETCH(int, espacio);
    QFETCH(QList<QSize>, items);
    QFETCH(QList<QRect>, lugares);

    QWidget contenedor;
    auto* flujo = new FlowLayout(espacio, &contenedor);
    QList<Caja*> cajas;
    for (const QSize& t : items) {
        cajas.append(new Caja(t, &contenedor));
        flujo->addWidget(cajas.last());
    }
    flujo->setGeometry(limites);
    for (int i = 0; i < cajas.size(); ++i)
        QCOMPARE(cajas[i]->geometry(), lugares[i]);
}

void TstFlowLayout::altoParaAncho() {
    QWidget contenedor;
    auto* flujo = new FlowLayout(8, &contenedor);
    for (int i = 0; i < 3; ++i)
        flujo->addWidget(new Caja(QSize(40, 20), &contenedor));
    QVERIFY(flujo->hasHeightForWidth());
    QCOMPARE(flujo->heightForWidth(100), 48);
    QCOMPARE(flujo->heightForWidth(200), 20);
    QCOMPARE(flujo->heightForWidth(40), 76);
    QCOMPARE(flujo->sizeHint(), QSize(136, 20));
    QCOMPARE(flujo->minimumSize(), QSize(40, 20));

    // Margins count on every side, and the widget asks the layout.
    flujo->setContentsMargins(5, 5, 5, 5);
    QCOMPARE(flujo->heightForWidth(110), 58);
    QVERIFY(contenedor.hasHeightForWidth());
    QCOMPARE(contenedor.heightForWidth(110), 58);

    // A parent layout gives the wrapped height.
    contenedor.resize(110, flujo->heightForWidth(110));
    contenedor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&contenedor));
    QCOMPARE(contenedor.children().size(), 4); // layout + three boxes
    const auto* tercera = static_cast<QWidget*>(contenedor.children().last());
    QCOMPARE(tercera->geometry(), QRect(5, 33, 40, 20));
}

void TstFlowLayout::ocultosNoOcupanLugar() {
    QWidget contenedor;
    auto* flujo = new FlowLayout(8, &contenedor);
    auto* a = new Caja(QSize(40, 20), &contenedor);
    auto* b = new Caja(QSize(40, 20), &contenedor);
    auto* c = new Caja(QSize(40, 20), &contenedor);
    flujo->addWidget(a);
    flujo->addWidget(b);
    flujo->addWidget(c);
    b->hide();
    flujo->setGeometry(QRect(0, 0, 100, 100));
    QCOMPARE(c->geometry(), QRect(48, 0, 40, 20));
    QCOMPARE(flujo->heightForWidth(100), 20);
}

// An item that may be narrower than its ideal (a chip with a long name that elides) does not
// set the layout's minimum at that ideal: alone on a narrower row, it takes the row's width.
void TstFlowLayout::unoQueSeEncogeNoEnsanchaLaFila() {
    QWidget contenedor;
    auto* flujo = new FlowLayout(8, &contenedor);
    auto* corta = new Caja(QSize(40, 20), &contenedor);
    auto* larga = new EtiquetaElidida(QString(80, QLatin1Char('m')), &contenedor);
    flujo->addWidget(corta);
    flujo->addWidget(larga);
    QVERIFY(larga->sizeHint().width() > 200);
    QCOMPARE(flujo->minimumSize().width(), 40);
    flujo->setGeometry(QRect(0, 0, 100, 100));
    QCOMPARE(larga->geometry(), QRect(0, 28, 100, larga->sizeHint().height()));
    // An item that cannot shrink keeps its ideal width as the minimum.
    flujo->addWidget(new Caja(QSize(300, 20), &contenedor));
    QCOMPARE(flujo->minimumSize().width(), 300);
}

void TstFlowLayout::margenPagina_data() {
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("compacto");
    QTest::addColumn<QSize>("pagina");
    QTest::addColumn<QRect>("area");

    QTest::newRow("regular centrado")
        << 600 << false << QSize(1000, 500) << QRect(228, 28, 544, 444);
    QTest::newRow("compacto") << 600 << true << QSize(1000, 500) << QRect(216, 16, 568, 468);
    QTest::newRow("más angosto que el máximo")
        << 600 << false << QSize(500, 300) << QRect(28, 28, 444, 244);
    QTest::newRow("impar") << 600 << false << QSize(901, 100) << QRect(178, 28, 544, 44);
}

void TstFlowLayout::margenPagina() {
    QFETCH(int, ancho);
    QFETCH(bool, compacto);
    QFETCH(QSize, pagina);
    QFETCH(QRect, area);

    auto* contenido = new QWidget;
    contenido->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    MargenPagina margen(contenido, ancho);
    margen.setCompacto(compacto);
    QCOMPARE(margen.areaContenido(pagina), area);
    margen.resize(pagina);
    margen.show(); // a hidden widget gets its resize event when shown
    QCOMPARE(contenido->geometry(), area);
}

void TstFlowLayout::margenConContenidoQueEnvuelve() {
    // Twelve 100-wide chips: 544 usable pixels hold five per row (5 × 100 + 4 × 8 = 532).
    auto* contenido = new QWidget;
    auto* flujo = new FlowLayout(8, contenido);
    for (int i = 0; i < 12; ++i)
        flujo->addWidget(new Caja(QSize(100, 20), contenido));
    MargenPagina margen(contenido, 600);
    QVERIFY(margen.hasHeightForWidth());
    QCOMPARE(margen.heightForWidth(1000), 3 * 20 + 2 * 8 + 2 * 28);
    // Content that does not ask to grow keeps its own height at the top of the page.
    QCOMPARE(margen.areaContenido(QSize(1000, 800)), QRect(228, 28, 544, 76));
}

QTEST_MAIN(TstFlowLayout)
#include "tst_flowlayout.moc"
