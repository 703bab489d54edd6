// The signed-in member's notice preferences and photo: the image reduction, and the actions on
// the demo store and on the scripted gateway.

#include "StoreVivo.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Perfil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <libheif/heif.h>

using G = ServidorFalso::Guion;

namespace {

// An image whose left half is red and right half blue, with a green band on its first rows.
QImage mitades(int ancho, int alto, int banda = 0) {
    QImage imagen(ancho, alto, QImage::Format_RGB32);
    imagen.fill(Qt::blue);
    QPainter p(&imagen);
    p.fillRect(0, 0, ancho / 2, alto, Qt::red);
    if (banda > 0) p.fillRect(0, 0, ancho, banda, Qt::green);
    return imagen;
}

QByteArray codificar(const QImage& imagen, const char* formato) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, formato);
    return bytes;
}

// A JPEG whose EXIF block says "rotate 90° clockwise to show" (orientation 6).
QByteArray jpegGirado(const QImage& imagen) {
    QByteArray jpeg = codificar(imagen, "JPEG");
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) +
                            QByteArray("\0\0\0\0", 4);
    const QByteArray cuerpo = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    const int largo = int(cuerpo.size()) + 2;
    app1.append(char(largo >> 8));
    app1.append(char(largo & 0xFF));
    app1.append(cuerpo);
    jpeg.insert(2, app1);
    return jpeg;
}

heif_error escribirEnMemoria(heif_context*, const void* datos, size_t tamano, void* destino) {
    static_cast<QByteArray*>(destino)->append(static_cast<const char*>(datos), qsizetype(tamano));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The image as a HEIC file, encoded by libheif; empty when this libheif cannot encode HEVC.
QByteArray heic(const QImage& original) {
    const QImage imagen = original.convertToFormat(QImage::Format_RGB888);
    heif_context* contexto = heif_context_alloc();
    heif_encoder* codificador = nullptr;
    QByteArray salida;
    if (heif_context_get_encoder_for_format(contexto, heif_compression_HEVC, &codificador).code ==
        heif_error_Ok) {
        heif_image* h = nullptr;
        heif_image_create(imagen.width(), imagen.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &h);
        heif_image_add_plane(h, heif_channel_interleaved, imagen.width(), imagen.height(), 8);
        int paso = 0;
        uint8_t* destino = heif_image_get_plane(h, heif_channel_interleaved, &paso);
        for (int y = 0; y < imagen.height(); ++y)
            memcpy(destino + qsizetype(y) * paso, imagen.constScanLine(y),
                   size_t(imagen.width()) * 3);
        heif_encoder_set_lossy_quality(codificador, 90);
        if (heif_context_encode_image(contexto, h, codificador, nullptr, nullptr).code ==
            heif_error_Ok) {
            heif_writer escritor{};
            escritor.writer_api_version = 1;
            escritor.write = &escribirEnMemoria;
            heif_context_write(contexto, &escritor, &salida);
        }
        heif_image_release(h);
        heif_encoder_release(codificador);
    }
    heif_context_free(contexto);
    return salida;
}

bool parecido(QRgb a, QColor b) {
    return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 &&
           qAbs(qBlue(a) - b.blue()) < 40;
}

} // namespace

class PruebaPerfil : public QObject {
    Q_OBJECT

private slots:
    void reduce_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("tamano");
        QTest::newRow("retrato 3000 × 4000")
            << codificar(mitades(3000, 4000), "JPEG") << QSize(600, 600);
        QTest::newRow("300 × 200 no se agranda")
            << codificar(mitades(300, 200), "PNG") << QSize(200, 200);
        QTest::newRow("200 × 300") << codificar(mitades(200, 300), "BMP") << QSize(200, 200);
        QTest::newRow("cuadrada pequeña") << codificar(mitades(90, 90), "PNG") << QSize(90, 90);
        QTest::newRow("apaisada 5000 × 1000")
            << codificar(mitades(5000, 1000), "JPEG") << QSize(240, 240);
    }
    void reduce() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, tamano);
        const std::optional<QByteArray> jpeg = reducir(bytes, 600);
        QVERIFY(jpeg);
        QVERIFY(jpeg->startsWith("\xFF\xD8"));
        const QImage r = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(r.size(), tamano);
        // The centred square keeps both halves: red on the left, blue on the right.
        QVERIFY(parecido(r.pixel(2, r.height() / 2), Qt::red));
        QVERIFY(parecido(r.pixel(r.width() - 3, r.height() / 2), Qt::blue));
    }

    // 3000 × 4000 → 900 × 1200 → the square from row 150: a band of 500 original rows (150
    // thumbnail rows) is cut off whole, one of 520 rows leaves a sliver.
    void recortaDesdeLaFila150_data() {
        QTest::addColumn<int>("banda");
        QTest::addColumn<bool>("seVe");
        QTest::newRow("480 filas quedan fuera") << 480 << false;
        QTest::newRow("560 filas asoman") << 560 << true;
    }
    void recortaDesdeLaFila150() {
        QFETCH(int, banda);
        QFETCH(bool, seVe);
        const std::optional<QByteArray> jpeg =
            reducir(codificar(mitades(3000, 4000, banda), "PNG"), 600);
        QVERIFY(jpeg);
        const QImage r = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(parecido(r.pixel(r.width() / 4, 3), Qt::green), seVe);
    }

    void aplicaLaOrientacion() {
        // 400 × 200, shown turned: 200 × 400 with the red half on top.
        const std::optional<QByteArray> jpeg = reducir(jpegGirado(mitades(400, 200)), 600);
        QVERIFY(jpeg);
        const QImage r = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(r.size(), QSize(200, 200));
        QVERIFY(parecido(r.pixel(r.width() - 3, 5), Qt::red));
        QVERIFY(parecido(r.pixel(r.width() - 3, r.height() - 5), Qt::blue));
    }

    void leeHeic() {
        const QByteArray bytes = heic(mitades(640, 480));
        QVERIFY2(!bytes.isEmpty(), "libheif no codifica HEVC aquí");
        const std::optional<QByteArray> jpeg = reducir(bytes, 600);
        QVERIFY(jpeg);
        const QImage r = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(r.size(), QSize(480, 480));
        QVERIFY(parecido(r.pixel(5, 240), Qt::red));
        QVERIFY(parecido(r.pixel(474, 240), Qt::blue));
    }

    void ilegible_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("texto") << QByteArray("no es una imagen");
        QTest::newRow("JPEG cortado") << codificar(mitades(300, 300), "JPEG").left(20);
        QTest::newRow("HEIC cortado") << heic(mitades(64, 64)).left(60);
    }
    void ilegible() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!reducir(bytes, 600));
    }

    // Upload, path, link; no counted write.
    void ponerFotoSube() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QSignalSpy fotos(v.store.get(), &Store::fotosCambiadas);
        esperar(ponerFoto(*v.store, codificar(mitades(3000, 4000), "JPEG")));
        QCOMPARE(v.falso->llamadas("subirFoto"),
                 QStringList{"subirFoto(600x600, ig-a, m-yo, ig-a/fotos/m-yo.jpg)"});
        QCOMPARE(yo(*v.store)->fotoRuta, std::optional<QString>("ig-a/fotos/m-yo-1.jpg"));
        QCOMPARE(v.falso->llamadas("enlaces"), QStringList{"enlaces(ig-a/fotos/m-yo-1.jpg)"});
        QVERIFY(v.store->fotos().contains("ig-a/fotos/m-yo-1.jpg"));
        QCOMPARE(fotos.size(), 1);
        QCOMPARE(v.store->enCamino(), 0);
        QVERIFY(!v.store->recargaPendiente());
        QCOMPARE(v.store->error(), std::nullopt);
    }

    void ponerFotoFalla_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("subida");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("imagen ilegible") << QByteArray("xx") << false << mensajeImagenIlegible();
        QTest::newRow("la subida falla") << codificar(mitades(50, 50), "PNG") << true
                                         << QStringLiteral("No se pudo subir la foto. Sin red.");
    }
    void ponerFotoFalla() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, subida);
        QFETCH(QString, mensaje);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        v.falso->guionar("subirFoto",
                         G{.error = ServidorFalso::fallo("No se pudo subir la foto. Sin red.")});
        const DatosIglesia antes = v.store->datos();
        esperar(ponerFoto(*v.store, bytes));
        QCOMPARE(v.falso->llamadas("subirFoto").size(), subida ? 1 : 0);
        QCOMPARE(v.store->error(), std::optional<QString>(mensaje));
        QVERIFY(v.store->datos() == antes);
        QVERIFY(v.falso->llamadas("enlaces").isEmpty());
    }

    // Demo or no member: nothing at all, no message.
    void ponerFotoSinEfecto() {
        EntornoPrueba prueba;
        DatosIglesia d(Iglesia("ig", "Iglesia"), "m");
        d.miembros = {Miembro("m", "ig", "Ana", "a@x.example", RolApp::colaborador)};
        Store demo(d, prueba.entorno());
        QSignalSpy cambios(&demo, &Store::datosCambiados);
        esperar(ponerFoto(demo, QByteArray("xx")));
        esperar(ponerFoto(demo, codificar(mitades(50, 50), "PNG")));
        QCOMPARE(cambios.size(), 0);
        QCOMPARE(demo.error(), std::nullopt);

        StoreVivo v(prueba);
        DatosIglesia sinMi = StoreVivo::iglesia("ig-a");
        sinMi.yo = QStringLiteral("nadie");
        v.cargar(sinMi);
        esperar(ponerFoto(*v.store, QByteArray("xx")));
        QCOMPARE(v.store->error(), std::nullopt);
        QVERIFY(v.falso->registro().isEmpty());
    }

    // A file above 40 MiB is refused before it is read; one that cannot be read does nothing.
    void desdeArchivo() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        QTemporaryDir carpeta;
        QFile grande(carpeta.filePath("grande.jpg"));
        QVERIFY(grande.open(QIODevice::WriteOnly));
        QVERIFY(grande.write(codificar(mitades(40, 40), "JPEG")) > 0);
        QVERIFY(grande.resize(kMaximoArchivoFoto + 1));
        grande.close();
        esperar(ponerFotoDeArchivo(*v.store, grande.fileName()));
        QCOMPARE(v.store->error(), std::optional<QString>(mensajeImagenIlegible()));
        QVERIFY(v.falso->registro().isEmpty());

        v.store->setError(std::nullopt);
        esperar(ponerFotoDeArchivo(*v.store, carpeta.filePath("no-existe.jpg")));
        QCOMPARE(v.store->error(), std::nullopt);
        QVERIFY(v.falso->registro().isEmpty());

        QFile bien(carpeta.filePath("bien.png"));
        QVERIFY(bien.open(QIODevice::WriteOnly));
        bien.write(codificar(mitades(800, 700), "PNG"));
        bien.close();
        esperar(ponerFotoDeArchivo(*v.store, bien.fileName()));
        QCOMPARE(v.falso->llamadas("subirFoto"),
                 QStringList{"subirFoto(600x600, ig-a, m-yo, ig-a/fotos/m-yo.jpg)"});
    }

    void quitaLaFoto_data() {
        QTest::addColumn<bool>("falla");
        QTest::newRow("bien") << false;
        QTest::newRow("falla") << true;
    }
    void quitaLaFoto() {
        QFETCH(bool, falla);
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        const QString ruta = "ig-a/fotos/m-yo.jpg";
        QVERIFY(v.store->fotos().contains(ruta));
        if (falla) v.falso->guionar("quitarFoto", G{.error = ServidorFalso::fallo("Sin red.")});
        quitarFoto(*v.store);
        QCOMPARE(yo(*v.store)->fotoRuta, std::nullopt);
        QVERIFY(v.store->fotos().contains(ruta));
        QTRY_COMPARE(v.store->enCamino(), 0);
        QCOMPARE(v.falso->llamadas("quitarFoto"), QStringList{"quitarFoto(m-yo, " + ruta + ")"});
        if (falla) {
            QCOMPARE(v.store->error(), std::optional<QString>("Sin red."));
            recargado(v);
            QCOMPARE(yo(*v.store)->fotoRuta, std::optional<QString>(ruta));
        }
        // Without a photo nothing is sent.
        if (!falla) {
            v.falso->limpiarRegistro();
            quitarFoto(*v.store);
            girar();
            QVERIFY(v.falso->registro().isEmpty());
        }
    }

    void guardaLosAvisos() {
        EntornoPrueba prueba;
        StoreVivo v(prueba);
        v.cargar();
        Avisos a;
        a.correo = false;
        a.pushAnuncios = false;
        a.horasAntes = 12;
        guardarAvisos(*v.store, a);
        QVERIFY(yo(*v.store)->avisos == a);
        QTRY_COMPARE(v.store->enCamino(), 0);
        const QStringList llamadas = v.falso->llamadas("guardarAvisos");
        QCOMPARE(llamadas.size(), 1);
        QVERIFY(llamadas.first().startsWith("guardarAvisos(m-yo, {"));
        // The whole set goes, every field.
        for (const char* campo : {"\"correo\":false", "\"horasAntes\":12", "\"pushAnuncios\":false",
                                  "\"pushRecordatorios\":true"})
            QVERIFY2(llamadas.first().contains(campo), qPrintable(llamadas.first()));

        // No member behind datos.yo: nothing changes, nothing is sent.
        StoreVivo w(prueba);
        DatosIglesia sinMi = StoreVivo::iglesia("ig-a");
        sinMi.yo = QStringLiteral("nadie");
        w.cargar(sinMi);
        QSignalSpy cambios(w.store.get(), &Store::datosCambiados);
        guardarAvisos(*w.store, a);
        girar();
        QCOMPARE(cambios.size(), 0);
        QVERIFY(w.falso->registro().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PruebaPerfil)
#include "tst_perfil.moc"
