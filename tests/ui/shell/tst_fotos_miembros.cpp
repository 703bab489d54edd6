// What the member-photo loader accepts: only web links are fetched, and only raster pictures of
// a sane size are decoded, reduced to the size avatars need.

#include "MusicUI/shell/FotosMiembros.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QUrl>

namespace {

QByteArray codificar(const QImage& imagen, const char* formato) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!imagen.save(&buffer, formato)) qWarning("No se pudo codificar %s", formato);
    return bytes;
}

QImage lleno(int ancho, int alto, Qt::GlobalColor color) {
    QImage imagen(ancho, alto, QImage::Format_RGB32);
    imagen.fill(color);
    return imagen;
}

// A small JPEG whose header claims another size (JPEG headers carry no checksum).
QByteArray jpegQueDice(int ancho, int alto) {
    QByteArray bytes = codificar(lleno(16, 16, Qt::red), "JPEG");
    const int sof = int(bytes.indexOf(QByteArray("\xFF\xC0", 2)));
    if (sof < 0) return {};
    // FF C0, length (2), precision (1), height (2), width (2)
    bytes[sof + 5] = char(alto >> 8);
    bytes[sof + 6] = char(alto & 0xFF);
    bytes[sof + 7] = char(ancho >> 8);
    bytes[sof + 8] = char(ancho & 0xFF);
    return bytes;
}

} // namespace

class PruebaFotosMiembros : public QObject {
    Q_OBJECT

private slots:
    void enlaceValido_data() {
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<bool>("valido");
        QTest::newRow("https") << "https://x.supabase.co/storage/v1/object/sign/f/a.jpg?token=t"
                               << true;
        QTest::newRow("http en el equipo") << "http://127.0.0.1:54321/storage/v1/a.jpg" << true;
        QTest::newRow("archivo local") << "file:///etc/passwd" << false;
        QTest::newRow("datos en línea") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("ftp") << "ftp://servidor/a.jpg" << false;
        QTest::newRow("recurso de Qt") << "qrc:/iconos/a.svg" << false;
        QTest::newRow("sin servidor") << "https:///a.jpg" << false;
        QTest::newRow("ruta suelta") << "fotos/a.jpg" << false;
    }
    void enlaceValido() {
        QFETCH(QString, enlace);
        QFETCH(bool, valido);
        QCOMPARE(FotosMiembros::enlaceValido(QUrl(enlace)), valido);
    }

    void decodificar_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("tamano"); // empty: refused
        QTest::newRow("jpeg") << codificar(lleno(40, 30, Qt::red), "JPEG") << QSize(40, 30);
        QTest::newRow("png") << codificar(lleno(20, 20, Qt::blue), "PNG") << QSize(20, 20);
        // Large photos are kept at the longest side avatars need, proportions kept.
        QTest::newRow("grande se reduce")
            << codificar(lleno(1600, 800, Qt::green), "JPEG")
            << QSize(FotosMiembros::kLadoMaximo, FotosMiembros::kLadoMaximo / 2);
        QTest::newRow("vertical se reduce")
            << codificar(lleno(300, 1200, Qt::green), "PNG")
            << QSize(FotosMiembros::kLadoMaximo / 4, FotosMiembros::kLadoMaximo);
        QTest::newRow("vacío") << QByteArray() << QSize();
        QTest::newRow("texto") << QByteArray("<html>404 Not Found</html>") << QSize();
        QTest::newRow("jpeg cortado")
            << codificar(lleno(40, 30, Qt::red), "JPEG").left(20) << QSize();
        // Documents are not drawn from outside sources, even when Qt could read them.
        QTest::newRow("svg") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                           R"(width="10" height="10"><rect width="10" )"
                                           R"(height="10" fill="red"/></svg>)")
                             << QSize();
        QTest::newRow("bmp") << codificar(lleno(10, 10, Qt::red), "BMP") << QSize();
        // A tiny file claiming a huge picture is refused before any memory is taken for it.
        QTest::newRow("cabecera reescrita") << jpegQueDice(16, 16) << QSize(16, 16);
        QTest::newRow("cabecera enorme") << jpegQueDice(6000, 5000) << QSize();
    }
    void decodificar() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, tamano);
        const QImage imagen = FotosMiembros::decodificar(bytes);
        if (tamano.isEmpty()) {
            QVERIFY(imagen.isNull());
            return;
        }
        QCOMPARE(imagen.size(), tamano);
        // The colour survives the trip (JPEG only nearly).
        const QColor esperado = QImage::fromData(bytes).pixelColor(0, 0);
        const QColor centro = imagen.pixelColor(imagen.width() / 2, imagen.height() / 2);
        QVERIFY2(std::abs(centro.red() - esperado.red()) < 12 &&
                     std::abs(centro.green() - esperado.green()) < 12 &&
                     std::abs(centro.blue() - esperado.blue()) < 12,
                 qPrintable(centro.name()));
    }
};

QTEST_MAIN(PruebaFotosMiembros)
#include "tst_fotos_miembros.moc"
