// The edit-sheet frame and its rows: how a sheet saves and goes away, choice rows and fields.

#include "MusicUI/componentes/CampoLineas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "Pantallas.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

// A paint device that keeps the texts drawn on it and draws nothing.
class TextosDibujados : public QPaintDevice {
public:
    QStringList textos() const { return motor_.textos; }
    QPaintEngine* paintEngine() const override { return &motor_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        const QScreen* pantalla = QGuiApplication::primaryScreen();
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return qRound(pantalla->logicalDotsPerInchX());
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return qRound(pantalla->logicalDotsPerInchY());
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    struct Motor : QPaintEngine {
        Motor()
            : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& texto) override {
            textos << texto.text();
        }
        Type type() const override { return User; }
        QStringList textos;
    };
    mutable Motor motor_;
};

class PruebaFormularios : public QObject {
    Q_OBJECT

    // A sheet over a window, with counters for its two hooks and a line edit to type in.
    struct Hoja {
        QWidget ventana;
        QPointer<HojaFormulario> hoja;
        QLineEdit* campo = nullptr;
        int guardados = 0;
        int cierres = 0;

        explicit Hoja(bool puede) {
            ventana.resize(800, 700);
            ventana.show();
            hoja = new HojaFormulario(QStringLiteral("Nuevo anuncio"), QStringLiteral("Publicar"),
                                      &ventana);
            auto* campo = new CampoTexto(QStringLiteral("Título"), QString(), QString());
            hoja->agregarSeccion()->agregar(campo);
            this->campo = campo->campo();
            hoja->setPuedeGuardar(puede);
            hoja->setAlGuardar([this] { ++guardados; });
            hoja->setAlCerrar([this] { ++cierres; });
            hoja->mostrar();
            QVERIFY(QTest::qWaitForWindowExposed(hoja));
        }
    };

private slots:
    // A destructive question: Enter and Escape both choose "Cancelar", and only the action's
    // own button acts; the box goes once closed.
    void preguntaDestructivaCancelaPorOmision() {
        QWidget ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        int acciones = 0;
        const auto abrir = [&] {
            const Pregunta p = preguntarDestructivo(
                &ventana, QStringLiteral("pregunta"), QStringLiteral("¿Borrar «Ensayo»?"),
                QStringLiteral("Borrar"), QStringLiteral("Se borran sus fechas."));
            QObject::connect(p.si, &QPushButton::clicked, [&] { ++acciones; });
            p.caja->open();
            return p;
        };
        for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Escape}) {
            const Pregunta p = abrir();
            QPointer<QMessageBox> caja = p.caja;
            QCOMPARE(caja->text(), QStringLiteral("¿Borrar «Ensayo»?"));
            QCOMPARE(caja->informativeText(), QStringLiteral("Se borran sus fechas."));
            QCOMPARE(p.no->text(), QStringLiteral("Cancelar"));
            QVERIFY(QTest::qWaitForWindowExposed(caja));
            QTest::keyClick(caja, tecla);
            QTRY_VERIFY(!caja);
        }
        QCOMPARE(acciones, 0);
        const Pregunta p = abrir();
        QPointer<QMessageBox> caja = p.caja;
        p.si->click();
        QTRY_VERIFY(!caja);
        QCOMPARE(acciones, 1);
    }

    void guardarCorreUnaVezYCierra() {
        Hoja h(true);
        QCOMPARE(h.hoja->windowModality(), Qt::WindowModal);
        QVERIFY(h.hoja->minimumWidth() >= 540 && h.hoja->minimumHeight() >= 520);
        QCOMPARE(h.hoja->botonGuardar()->text(), QStringLiteral("Publicar"));
        QTest::mouseClick(h.hoja->botonGuardar(), Qt::LeftButton);
        QTest::mouseClick(h.hoja->botonGuardar(), Qt::LeftButton); // a second press is too late
        asentar();
        QCOMPARE(h.guardados, 1);
        QCOMPARE(h.cierres, 1);
        QVERIFY(!h.hoja);
    }

    void sinPoderGuardarSoloCancela() {
        Hoja h(false);
        QVERIFY(!h.hoja->botonGuardar()->isEnabled());
        QTest::mouseClick(h.hoja->botonGuardar(), Qt::LeftButton);
        QCOMPARE(h.guardados, 0);
        QVERIFY(h.hoja->isVisible());
        QTest::mouseClick(h.hoja->botonCancelar(), Qt::LeftButton);
        asentar();
        QCOMPARE(h.guardados, 0);
        QCOMPARE(h.cierres, 1);
        QVERIFY(!h.hoja);
    }

    // Every way out but the save button drops the form: Cancelar, Esc, the window's close.
    void salidasSinGuardar_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("Cancelar") << "cancelar";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("cerrar ventana") << "cerrar";
    }
    void salidasSinGuardar() {
        QFETCH(QString, como);
        Hoja h(true);
        QTest::keyClicks(h.campo, QStringLiteral("algo"));
        if (como == QLatin1String("cancelar"))
            h.hoja->botonCancelar()->click();
        else if (como == QLatin1String("esc"))
            QTest::keyClick(h.campo, Qt::Key_Escape);
        else
            h.hoja->close();
        asentar();
        QCOMPARE(h.guardados, 0);
        QCOMPARE(h.cierres, 1);
        QVERIFY(!h.hoja);
    }

    // The save button is the sheet's default: Enter in a one-line field saves while saving is
    // allowed; in a multi-line field Enter is a new line.
    void enterGuardaDesdeUnaLinea_data() {
        QTest::addColumn<bool>("puede");
        QTest::addColumn<bool>("multilinea");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("guardados");
        QTest::newRow("Return") << true << false << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter del teclado numérico") << true << false << int(Qt::Key_Enter) << 1;
        QTest::newRow("sin poder guardar") << false << false << int(Qt::Key_Return) << 0;
        QTest::newRow("varias líneas") << true << true << int(Qt::Key_Return) << 0;
    }
    void enterGuardaDesdeUnaLinea() {
        QFETCH(bool, puede);
        QFETCH(bool, multilinea);
        QFETCH(int, tecla);
        QFETCH(int, guardados);
        Hoja h(puede);
        auto* lineas = new CampoLineas(2, 6);
        h.hoja->agregarSeccion()->agregar(lineas);
        QVERIFY(h.hoja->botonGuardar()->isDefault());
        QWidget* campo = multilinea ? static_cast<QWidget*>(lineas) : h.campo;
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        QTest::keyClick(campo, Qt::Key(tecla));
        asentar();
        QCOMPARE(h.guardados, guardados);
        QCOMPARE(h.hoja.isNull(), guardados == 1);
        if (multilinea) QCOMPARE(lineas->blockCount(), 2);
        if (h.hoja) h.hoja->botonCancelar()->click();
    }

    // A section's upper-case header keeps the accents of its capitals, at a 12 pt font too.
    void encabezadoConAcentos_data() {
        QTest::addColumn<QString>("encabezado");
        QTest::addColumn<int>("puntos");
        for (const int puntos : {0, 12})
            for (const char* texto : {"Descripción", "Canción", "Sumar a alguien más"})
                QTest::addRow("%s, %d pt", texto, puntos) << QString::fromUtf8(texto) << puntos;
    }
    void encabezadoConAcentos() {
        QFETCH(QString, encabezado);
        QFETCH(int, puntos);
        const LetraDePuntos letra(puntos);
        SeccionFormulario seccion(encabezado);
        seccion.agregar(new CampoTexto(QStringLiteral("Título"), QString(), QString()));
        seccion.resize(500, seccion.sizeHint().height());
        seccion.show();
        QVERIFY(QTest::qWaitForWindowExposed(&seccion));
        const QStringList fallos = noCaben(&seccion);
        QCOMPARE(seccion.encabezado()->text(), encabezado.toUpper());
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QStringLiteral("; "))));
    }

    void hojaDestruidaAvisaUnaVez() {
        int cierres = 0;
        {
            QWidget ventana;
            auto* hoja =
                new HojaFormulario(QStringLiteral("T"), QStringLiteral("Guardar"), &ventana);
            hoja->setAlCerrar([&] { ++cierres; });
        }
        QCOMPARE(cierres, 1);
    }

    void filaEleccion() {
        int veces = 0;
        bool elegido = false;
        FilaEleccion fila(
            elegido, [&] { ++veces; }, QStringLiteral("Alabanza"));
        fila.resize(400, 40);
        fila.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fila));
        QCOMPARE(fila.simboloMarcador(), QStringLiteral("circle"));
        // The blank middle, the label and the marker all run the action.
        QTest::mouseClick(&fila, Qt::LeftButton, {}, QPoint(200, 20));
        QTest::mouseClick(fila.findChild<QLabel*>(), Qt::LeftButton);
        QTest::mouseClick(fila.marcador(), Qt::LeftButton);
        QCOMPARE(veces, 3);
        fila.setElegido(true);
        QCOMPARE(fila.simboloMarcador(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(!fila.marcador()->pixmap().isNull());
    }

    // Return on a focused choice row: in a sheet with no default button (assigning a role) it
    // chooses, as Space does; in one with a default button ("Guardar") it is that button's.
    void filaEleccionConReturn_data() {
        QTest::addColumn<bool>("porDefecto");
        QTest::newRow("sin botón por defecto") << false;
        QTest::newRow("con «Guardar» por defecto") << true;
    }
    void filaEleccionConReturn() {
        QFETCH(bool, porDefecto);
        QDialog hoja;
        auto* columna = new QVBoxLayout(&hoja);
        int veces = 0;
        auto* fila = new FilaEleccion(
            false, [&] { ++veces; }, QStringLiteral("Lucía Herrera"));
        columna->addWidget(fila);
        auto* guardar = new QPushButton(QStringLiteral("Guardar"));
        guardar->setAutoDefault(false);
        guardar->setDefault(porDefecto);
        QSignalSpy pulsado(guardar, &QPushButton::clicked);
        columna->addWidget(guardar);
        mostrarActiva(hoja);
        fila->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(fila->hasFocus());
        for (const auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(fila, tecla);
            asentar();
        }
        QCOMPARE(veces, porDefecto ? 0 : 2);
        QCOMPARE(pulsado.size(), porDefecto ? 2 : 0);
    }

    // A choice list in a row is narrower than its long entry: it draws the entry cut with "…"
    // and names it whole in its tooltip, kept as the entry and the width change (not only once
    // it has been painted); an entry that fits gives the owner's tooltip back.
    void listaElididaEnFila() {
        const QString largo =
            QStringLiteral("Ministerio de alabanza y adoración de la congregación del centro");
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        auto* seccion = new SeccionFormulario;
        columna->addWidget(seccion);
        auto* lista = new QComboBox;
        lista->addItems({largo, QStringLiteral("Coro")});
        lista->setToolTip(QStringLiteral("A quién"));
        seccion->agregar(QStringLiteral("Para"), lista);
        ventana.resize(300, 120);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QVERIFY(lista->width() < lista->sizeHint().width());

        TextosDibujados dibujo;
        lista->render(&dibujo);
        QCOMPARE(dibujo.textos().size(), 1);
        const QString dibujado = dibujo.textos().first();
        QVERIFY2(dibujado.endsWith(u'…') && dibujado.size() > 4, qPrintable(dibujado));
        QVERIFY2(largo.startsWith(dibujado.chopped(1)), qPrintable(dibujado));
        QCOMPARE(lista->toolTip(), textoAyuda(largo));

        // No paint in between: the tooltip follows the entry itself.
        lista->setCurrentIndex(1);
        QCOMPARE(lista->toolTip(), QStringLiteral("A quién"));
        lista->setCurrentIndex(0);
        QCOMPARE(lista->toolTip(), textoAyuda(largo));
        // ... and the width: wide enough for the whole entry, which is then drawn whole.
        ventana.resize(1400, 120);
        QCOMPARE(lista->width(), lista->sizeHint().width());
        QCOMPARE(lista->toolTip(), QStringLiteral("A quién"));
        TextosDibujados entero;
        lista->render(&entero);
        QCOMPARE(entero.textos(), QStringList{largo});
        ventana.resize(300, 120);
        QCOMPARE(lista->toolTip(), textoAyuda(largo));
    }

    void camposDeTexto() {
        CampoTexto sinAyuda(QStringLiteral("Lugar"), QString(), QString());
        QCOMPARE(sinAyuda.campo()->placeholderText(), QString());
        CampoTexto conAyuda(QStringLiteral("Título"), QString(), QStringLiteral("p. ej. %1 & <b>"));
        QCOMPARE(conAyuda.campo()->placeholderText(), QStringLiteral("p. ej. %1 & <b>"));
        QCOMPARE(conAyuda.campo()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

        QSignalSpy editado(&sinAyuda, &CampoTexto::editado);
        sinAyuda.setTexto(QStringLiteral("desde código"));
        QCOMPARE(editado.count(), 0);
        sinAyuda.campo()->clear();
        QTest::keyClicks(sinAyuda.campo(), QStringLiteral("  Templo\t"));
        QCOMPARE(editado.last().first().toString(), QStringLiteral("  Templo"));
        QCOMPARE(sinAyuda.texto(), QStringLiteral("  Templo"));

        CampoNumero numero(QStringLiteral("BPM"), QString());
        QCOMPARE(numero.campo()->placeholderText(), QStringLiteral("\u2014"));
        QVERIFY(numero.campo()->maximumWidth() <= 90);
    }

    // A number field holds only the digits of a number it can take; a refused key or paste
    // leaves the rest as it was and says at the field what it takes.
    // A text too long for its field shows from its first letter while the field is not being
    // edited, as built, set from code and left by the user: scrolled to its end, it began
    // mid-word right after the label ("Título n la Santa Cena…").
    void campoLargoMuestraSuInicio() {
        const QString largo = QStringLiteral(
            "Celebración de la Santa Cena y bautismos del primer domingo con la congregación");
        QWidget ventana;
        auto* capa = new QVBoxLayout(&ventana);
        auto* campo = new CampoTexto(QStringLiteral("Título"), largo, QString());
        auto* otro = new QLineEdit;
        capa->addWidget(campo);
        capa->addWidget(otro);
        mostrarActiva(ventana);
        ventana.setFixedWidth(360);
        otro->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(otro->hasFocus());
        QLineEdit* linea = campo->campo();
        // The letter at the field's left edge, as it is drawn now (its scroll is worked out as
        // it paints).
        const auto primera = [linea] {
            linea->grab();
            return linea->cursorPositionAt(QPoint(2, linea->height() / 2));
        };
        QCOMPARE(primera(), 0);
        campo->setTexto(largo + QStringLiteral(", otra vez"));
        QCOMPARE(primera(), 0);
        // Entered by Tab, or as a sheet opens, it shows its start with the whole text selected;
        // while typing at its end the end shows; left, the start again.
        for (const Qt::FocusReason razon : {Qt::TabFocusReason, Qt::OtherFocusReason}) {
            linea->setFocus(razon);
            QTRY_VERIFY(linea->cursorPosition() == 0 && linea->selectedText() == linea->text());
            QCOMPARE(primera(), 0);
            otro->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(otro->hasFocus());
        }
        linea->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(linea, Qt::Key_End);
        QTest::keyClicks(linea, QStringLiteral(" y otros"));
        QVERIFY(primera() > 0);
        otro->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(otro->hasFocus());
        QCOMPARE(primera(), 0);
    }

    void campoNumero_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("pegar");
        QTest::addColumn<QString>("queda");
        QTest::addColumn<bool>("rechazo");
        QTest::newRow("cifras") << "42" << false << "42" << false;
        QTest::newRow("signo y letras tecleados") << "-3abc0" << false << "30" << true;
        QTest::newRow("signo y letras pegados") << "-3abc0" << true << "" << true;
        QTest::newRow("número pegado") << "120" << true << "120" << false;
        QTest::newRow("espacios") << " 12 " << false << "12" << true;
        QTest::newRow("decimal") << "1.5" << false << "15" << true;
        QTest::newRow("mayor que el máximo") << "1000" << false << "100" << true;
        QTest::newRow("mayor que el máximo, pegado") << "1000" << true << "" << true;
        QTest::newRow("cifras de otra escritura") << "\u0661\u0662" << true << "" << true;
    }
    void campoNumero() {
        QFETCH(QString, entrada);
        QFETCH(bool, pegar);
        QFETCH(QString, queda);
        QFETCH(bool, rechazo);
        QWidget ventana;
        auto* numero =
            new CampoNumero(QStringLiteral("Máximo por evento"), QString(), 999, &ventana);
        numero->resize(300, 40);
        mostrarActiva(ventana);
        QToolTip::hideText();
        QSignalSpy editado(numero, &CampoTexto::editado);
        numero->campo()->setFocus();
        if (pegar) {
            QGuiApplication::clipboard()->setText(entrada);
            numero->campo()->paste();
        } else {
            QTest::keyClicks(numero->campo(), entrada);
        }
        QCOMPARE(numero->texto(), queda);
        if (!queda.isEmpty()) QCOMPARE(editado.last().first().toString(), queda);
        QCOMPARE(QToolTip::isVisible(), rechazo);
        if (rechazo)
            QCOMPARE(QToolTip::text(),
                     QStringLiteral("Escribe solo un número entero, de 0 a 999."));
        QCOMPARE(numero->campo()->toolTip(), numero->aviso());
        QToolTip::hideText();
    }
};

QTEST_MAIN(PruebaFormularios)
#include "tst_formularios.moc"
