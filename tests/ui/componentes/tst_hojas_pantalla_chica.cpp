// Sheets on a small screen: the offscreen screen (800 × 800) at scale 2, 400 × 400 logical
// pixels, as a small laptop with large scaling. A sheet whose usual minimum is wider or taller
// (every sheet with a minimum of its own) fits the screen whole: its buttons are on it, none is
// cut at its edge.

#include "EntornoPrueba.h"
#include "Pantallas.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/canciones/FormCancion.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/itinerario/FormElemento.h"
#include "MusicUI/personas/HojaLiga.h"
#include "MusicUI/personas/RegistroCorreos.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

const QDateTime kHoy(QDate(2026, 3, 4), QTime(18, 0), Qt::UTC);

// The sheet named `hoja` over the store, as its screen opens it, and the button that ends it.
std::pair<QDialog*, QPushButton*> abrir(const QString& hoja, Store& s, QWidget* ventana) {
    if (hoja == QLatin1String("editarCancionDelOrden")) {
        const Evento e = *evento(s, QStringLiteral("ev-domingo"));
        // A song inside the first section.
        auto* h =
            new FormElemento(s, s.datos().itinerario.at(1), false, Instancia(e, e.inicio), ventana);
        return {h, h->botonGuardar()};
    }
    if (hoja == QLatin1String("editarCancion")) {
        auto* h = new FormCancion(s, s.datos().canciones.first(), false, {}, ventana);
        return {h, h->botonGuardar()};
    }
    const Evento e = *evento(s, QStringLiteral("ev-domingo"));
    QDialog* h = nullptr;
    if (hoja == QLatin1String("liga"))
        h = new HojaLiga(s, ventana);
    else if (hoja == QLatin1String("correos"))
        h = new RegistroCorreos(s, ventana);
    else if (hoja == QLatin1String("integrante"))
        h = new HojaIntegrante(s, *s.datos().miembro(QStringLiteral("m-lucia")),
                               s.datos().equipos.first(), ventana);
    else
        h = new HojaAsignarRol(s, Instancia(e, e.inicio), s.datos().roles.first(), ventana);
    return {h, h->findChild<QPushButton*>(QStringLiteral("listo"))};
}

} // namespace

class PruebaHojasPantallaChica : public QObject {
    Q_OBJECT

    EntornoPrueba prueba;

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(
            area.width() < 540 && area.height() < 520,
            qPrintable(QStringLiteral("pantalla de %1 × %2").arg(area.width()).arg(area.height())));
    }

    void hojaEnLaPantalla_data() {
        QTest::addColumn<QString>("hoja");
        QTest::newRow("editar canción del orden") << "editarCancionDelOrden";
        QTest::newRow("editar canción") << "editarCancion";
        QTest::newRow("invitar por liga") << "liga";
        QTest::newRow("correos enviados") << "correos";
        QTest::newRow("integrante") << "integrante";
        QTest::newRow("asignar rol") << "asignarRol";
    }
    void hojaEnLaPantalla() {
        QFETCH(QString, hoja);
        const LetraDePuntos letra(12);
        auto store = storeDemo(prueba, kHoy);
        QWidget ventana;
        const QRect area = ventana.screen()->availableGeometry();
        ventana.setGeometry(area);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        const auto [h, boton] = abrir(hoja, *store, &ventana);
        QPointer<QDialog> vivo(h);
        QVERIFY(boton);
        h->open();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        asentar();
        const auto texto = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3 × %4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        // Where the window system puts it is its own; what it gets is a sheet, frame and all, no
        // larger than the screen.
        QVERIFY2(area.size().expandedTo(h->frameGeometry().size()) == area.size(),
                 qPrintable(texto(h->frameGeometry()) + QStringLiteral(" en ") + texto(area)));
        const QRect lugar(boton->mapToGlobal(QPoint(0, 0)), boton->size());
        QVERIFY2(area.contains(lugar),
                 qPrintable(boton->text() + QStringLiteral(": ") + texto(lugar)));
        QVERIFY2(boton->width() >= boton->minimumSizeHint().width(), qPrintable(boton->text()));
        h->close();
        asentar();
        QVERIFY(!vivo);
    }
};

int main(int argc, char* argv[]) {
    // Before the application: the scale is read once, as the platform starts.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication aplicacion(argc, argv);
    PruebaHojasPantallaChica prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_hojas_pantalla_chica.moc"
