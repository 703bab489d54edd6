// The events in columns with a year of weekly dates and 40 roles: how long laying out the
// columns takes, a scroll to the last date, and a change of the data. Run by hand (Release):
// QT_QPA_PLATFORM=offscreen bench_columnas

#include "MusicCore/DatosIglesia.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/ColumnasEventos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QTimeZone>

namespace {

void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QTimeZone zona("America/Monterrey");
    const QDateTime hoy(QDate(2026, 3, 11), QTime(10, 0), zona);
    DatosIglesia d(Iglesia(QStringLiteral("ig"), QStringLiteral("Iglesia")), QStringLiteral("m0"));
    QStringList equipos;
    for (int e = 0; e < 4; ++e) {
        const QString id = QStringLiteral("eq%1").arg(e);
        equipos.append(id);
        d.equipos.append(Equipo(id, QStringLiteral("ig"), QStringLiteral("Equipo %1").arg(e),
                                QStringLiteral("#1E6BFF"), QStringLiteral("music.mic"), QString()));
        for (int r = 0; r < 10; ++r)
            d.roles.append(RolEquipo(QStringLiteral("r%1-%2").arg(e).arg(r), id,
                                     QStringLiteral("Rol %1").arg(r), 1));
    }
    for (int m = 0; m < 60; ++m) {
        const QString id = QStringLiteral("m%1").arg(m);
        d.miembros.append(Miembro(id, QStringLiteral("ig"), QStringLiteral("Persona %1").arg(m),
                                  QString(), m == 0 ? RolApp::admin : RolApp::colaborador));
        d.miembroRoles.insert(id, {d.roles.at(m % d.roles.size()).id});
    }
    d.eventos.append(Evento(QStringLiteral("ev"), QStringLiteral("ig"),
                            QStringLiteral("Servicio dominical"), Evento::Tipo::servicio,
                            hoy.addDays(4), std::nullopt, QStringLiteral("Templo"),
                            Evento::Estado::publicado, Repeticion::semanal, equipos));
    EntornoStore entorno;
    entorno.zona = zona;
    entorno.reloj = [hoy] { return hoy; };
    Store store(std::move(d), entorno);
    const QList<Instancia> anio = instancias(store, hoy, 365);
    for (const Instancia& i : anio.mid(0, 8))
        autoAsignar(store, i);

    QTextStream salida(stdout);
    ColumnasEventos columnas(store);
    columnas.resize(1600, 900);
    columnas.show();
    QElapsedTimer reloj;
    reloj.start();
    columnas.setInstancias(anio);
    asentar();
    salida << anio.size() << " fechas, " << columnas.columnas().size()
           << " columnas hechas: " << reloj.elapsed() << " ms\n";
    QScrollBar* barra = columnas.findChild<QScrollArea*>(QStringLiteral("desplazableColumnas"))
                            ->horizontalScrollBar();
    reloj.start();
    barra->setValue(barra->maximum());
    asentar();
    salida << "hasta la última fecha: " << columnas.columnas().size() << " columnas hechas, "
           << reloj.elapsed() << " ms\n";
    reloj.start();
    autoAsignar(store, anio.last());
    asentar();
    salida << "un cambio de datos: " << reloj.elapsed() << " ms\n";
    return 0;
}
