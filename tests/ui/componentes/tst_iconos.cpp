#include "MusicUI/componentes/IconoApp.h"
#include "MusicUI/componentes/Iconos.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

// Pixels at least half opaque in the colour (antialiased edges round a little).
int pixelesConColor(const QImage& imagen, QRgb color) {
    int n = 0;
    const QImage img = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) >= 128 && std::abs(qRed(p) - qRed(color)) <= 2 &&
                std::abs(qGreen(p) - qGreen(color)) <= 2 && std::abs(qBlue(p) - qBlue(color)) <= 2)
                ++n;
        }
    return n;
}

// The figure filled black on white at a side of 200 (u = 2).
QImage figura(Qt::FillRule regla) {
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QPainterPath path = NotaRayo::path(QRectF(0, 0, 200, 200));
    path.setFillRule(regla);
    p.fillPath(path, Qt::black);
    return img;
}

bool lleno(const QImage& img, QPointF enRejilla) {
    return qGray(img.pixel((enRejilla * 2).toPoint())) < 40;
}

} // namespace

class TstIconos : public QObject {
    Q_OBJECT

private slots:
    void temaExplicito();
    void cadaSimboloTieneSuIcono();
    void desconocidoUsaElRespaldo();
    void circuloRellenoLlevaElGlifoEnBlanco();
    void iconoSigueLaPaleta();
    void repetidoGuardaColorYTamano();

    void notaRayoPuntos();
    void notaRayoUneLasPartes_data();
    void notaRayoUneLasPartes();
    void iconoApp();
};

void TstIconos::temaExplicito() {
    prepararIconos();
    QCOMPARE(QIcon::themeName(), QStringLiteral("breeze"));
    // Qt's own loader finds the theme as well (standard dialogs and fromTheme users).
    QVERIFY(QIcon::hasThemeIcon(QStringLiteral("go-home")));
}

void TstIconos::cadaSimboloTieneSuIcono() {
    const QStringList simbolos = simbolosConocidos();
    // Every symbol the sidebar, the teams and the badges name is in the table.
    for (const char* s : {"house", "calendar.badge.clock", "calendar", "music.note.list",
                          "person.3", "person.crop.circle", "music.mic", "music.note", "clock",
                          "checkmark.circle.fill", "xmark.circle.fill", "guitars", "pianokeys",
                          "leaf", "chevron.up.chevron.down", "rectangle.portrait.and.arrow.right"})
        QVERIFY2(simbolos.contains(QString::fromLatin1(s)), s);
    QCOMPARE(QSet<QString>(simbolos.begin(), simbolos.end()).size(), simbolos.size());

    const QString respaldo = archivoSimbolo(QStringLiteral("no.existe"));
    for (const QString& s : simbolos) {
        QVERIFY(simboloConocido(s));
        const QString archivo = archivoSimbolo(s);
        QVERIFY2(QFile::exists(archivo), qPrintable(s + " → " + nombreTemaSimbolo(s)));
        QVERIFY2(archivo != respaldo, qPrintable(s));
        QVERIFY2(archivo.contains(u'/' + nombreTemaSimbolo(s) + QStringLiteral(".svg")),
                 qPrintable(archivo));
        QVERIFY(!iconoSimbolo(s).isNull());
        // Drawn in the colour asked for, with something to see.
        const QImage img = pixmapSimbolo(s, 24, QColor(0x12, 0x34, 0x56)).toImage();
        QCOMPARE(img.size(), QSize(24, 24));
        QVERIFY2(pixelesConColor(img, qRgb(0x12, 0x34, 0x56)) >= 4, qPrintable(s));
    }
}

void TstIconos::desconocidoUsaElRespaldo() {
    const QString desconocido = QStringLiteral("no.existe.fill");
    QVERIFY(!simboloConocido(desconocido));
    QCOMPARE(nombreTemaSimbolo(desconocido), nombreTemaSimbolo(QStringLiteral("otro.mas")));
    const QString archivo = archivoSimbolo(desconocido);
    QVERIFY(QFile::exists(archivo));
    QVERIFY(!iconoSimbolo(desconocido).isNull());
    const QImage a = pixmapSimbolo(desconocido, 32, Qt::black).toImage();
    const QImage b = pixmapSimbolo(QStringLiteral("otro.mas"), 32, Qt::black).toImage();
    QVERIFY(pixelesConColor(a, qRgb(0, 0, 0)) > 0);
    QCOMPARE(a, b);
    // Data is case-sensitive: "House" is not "house".
    QVERIFY(!simboloConocido(QStringLiteral("House")));
}

void TstIconos::circuloRellenoLlevaElGlifoEnBlanco() {
    const QColor verde(0x34, 0xC7, 0x59);
    const QImage img = pixmapSimbolo(QStringLiteral("checkmark.circle.fill"), 44, verde).toImage();
    QCOMPARE(img.pixel(22, 5) & 0xFFFFFF, verde.rgb() & 0xFFFFFF); // the circle near its top
    QVERIFY(pixelesConColor(img, qRgb(255, 255, 255)) > 10);       // the tick
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);                          // outside the circle

    // The plain tick has no circle.
    const QImage simple = pixmapSimbolo(QStringLiteral("checkmark"), 44, verde).toImage();
    QCOMPARE(pixelesConColor(simple, qRgb(255, 255, 255)), 0);
    QCOMPARE(qAlpha(simple.pixel(22, 5)), 0);
}

// Drawings are kept between calls: each request still gets its own colour, opacity and size.
void TstIconos::repetidoGuardaColorYTamano() {
    const QString casa = QStringLiteral("house");
    const QColor rojo(0xDD, 0x11, 0x22);
    QColor rojoTenue = rojo;
    rojoTenue.setAlphaF(0.35f);
    const auto opacos = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 100;
        return n;
    };
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        const QPixmap rojoPx = pixmapSimbolo(casa, 24, rojo);
        QVERIFY(pixelesConColor(rojoPx.toImage(), rojo.rgb()) > 0);
        QVERIFY(opacos(rojoPx.toImage()) > 0);
        QCOMPARE(pixelesConColor(pixmapSimbolo(casa, 24, Qt::blue).toImage(), rojo.rgb()), 0);
        QCOMPARE(opacos(pixmapSimbolo(casa, 24, rojoTenue).toImage()), 0);
        const QPixmap doble = pixmapSimbolo(casa, 24, rojo, 2.0);
        QCOMPARE(doble.size(), QSize(48, 48));
        QCOMPARE(doble.devicePixelRatio(), 2.0);
        QCOMPARE(pixmapSimbolo(casa, 24, rojo).devicePixelRatio(), 1.0);
    }
}

void TstIconos::iconoSigueLaPaleta() {
    QPalette paleta = QApplication::palette();
    const QPalette antes = paleta;
    paleta.setColor(QPalette::WindowText, QColor(0xAA, 0x00, 0xBB));
    QApplication::setPalette(paleta);
    const QIcon icono = iconoSimbolo(QStringLiteral("house"));
    QVERIFY(pixelesConColor(icono.pixmap(32).toImage(), qRgb(0xAA, 0x00, 0xBB)) > 0);
    // Disabled icons are faded, never fully opaque.
    const QImage apagado = icono.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    int opacos = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opacos += qAlpha(apagado.pixel(x, y)) > 100;
    QCOMPARE(opacos, 0);
    QApplication::setPalette(antes);
    // An explicit colour wins over the palette.
    const QIcon rojo = iconoSimbolo(QStringLiteral("house"), Qt::red);
    QVERIFY(pixelesConColor(rojo.pixmap(32).toImage(), qRgb(255, 0, 0)) > 0);
}

void TstIconos::notaRayoPuntos() {
    const QPainterPath path = NotaRayo::path(QRectF(0, 0, 100, 100));
    QCOMPARE(path.fillRule(), Qt::WindingFill);
    const QList<QPolygonF> partes = path.toSubpathPolygons();
    QCOMPARE(partes.size(), 5);

    const QPointF rayo[] = {{24.151, 29.360}, {56.131, 17.060}, {54.239, 31.930}, {72.569, 24.880},
                            {82.203, 35.960}, {48.663, 48.860}, {49.693, 31.750}, {32.923, 38.200}};
    for (int i = 0; i < 8; ++i) {
        QVERIFY2(std::abs(partes[0][i].x() - rayo[i].x()) < 1e-3, qPrintable(QString::number(i)));
        QVERIFY2(std::abs(partes[0][i].y() - rayo[i].y()) < 1e-3, qPrintable(QString::number(i)));
    }
    // Stems: top-left corners and 6 × 36.
    const QRectF tallo1 = partes[1].boundingRect();
    const QRectF tallo2 = partes[3].boundingRect();
    QVERIFY(std::abs(tallo1.x() - 31.308) < 1e-3 && std::abs(tallo1.y() - 34.0) < 1e-3);
    QVERIFY(std::abs(tallo2.x() - 68.723) < 1e-3 && std::abs(tallo2.y() - 30.480) < 1e-3);
    QVERIFY(std::abs(tallo1.width() - 6) < 1e-9 && std::abs(tallo1.height() - 36) < 1e-9);
    // Heads: centred where the stems put them.
    QVERIFY(std::abs(partes[2].boundingRect().center().x() - 28.708) < 0.01);
    QVERIFY(std::abs(partes[2].boundingRect().center().y() - 69.0) < 0.01);
    QVERIFY(std::abs(partes[4].boundingRect().center().x() - 66.123) < 0.01);
    QVERIFY(std::abs(partes[4].boundingRect().center().y() - 65.480) < 0.01);

    // Scaled by the width and moved to the rectangle's corner; the height is not used.
    const QPainterPath doble = NotaRayo::path(QRectF(10, 20, 200, 50));
    const QPointF primero = doble.toSubpathPolygons().first().first();
    QVERIFY(std::abs(primero.x() - (10 + 2 * 24.151)) < 2e-3);
    QVERIFY(std::abs(primero.y() - (20 + 2 * 29.360)) < 2e-3);
}

void TstIconos::notaRayoUneLasPartes_data() {
    QTest::addColumn<QPointF>("punto");
    QTest::addColumn<bool>("relleno");
    QTest::newRow("cabeza sobre tallo izquierdo") << QPointF(33, 68) << true;
    QTest::newRow("cabeza sobre tallo derecho") << QPointF(70, 64.5) << true;
    QTest::newRow("rayo sobre tallo izquierdo") << QPointF(34, 36) << true;
    QTest::newRow("rayo sobre tallo derecho") << QPointF(70, 32) << true;
    QTest::newRow("centro del rayo") << QPointF(60, 36) << true;
    QTest::newRow("centro de cabeza") << QPointF(28.7, 69) << true;
    QTest::newRow("fuera, arriba a la izquierda") << QPointF(5, 5) << false;
    QTest::newRow("fuera, entre los tallos") << QPointF(52, 62) << false;
}

void TstIconos::notaRayoUneLasPartes() {
    QFETCH(QPointF, punto);
    QFETCH(bool, relleno);
    QCOMPARE(lleno(figura(Qt::WindingFill), punto), relleno);
}

void TstIconos::iconoApp() {
    IconoApp icono(84);
    QCOMPARE(icono.size(), QSize(84, 84));
    QImage img(84, 84, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        IconoApp::pintar(p, QPointF(0, 0), 84);
    }
    // Rounded corners stay clear, the top is the light blue, the figure is white.
    QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
    const QColor arriba = img.pixelColor(42, 2);
    QVERIFY(arriba.blue() > 240 && arriba.red() > 60 && arriba.red() < 90);
    const QColor abajo = img.pixelColor(42, 81);
    QVERIFY(abajo.red() < 20 && abajo.blue() > 200);
    QCOMPARE(img.pixelColor(QPointF(QPointF(60, 36) * 0.84).toPoint()), QColor(Qt::white));
    QVERIFY(!IconoApp::imagen(64).isNull());
}

QTEST_MAIN(TstIconos)
#include "tst_iconos.moc"
