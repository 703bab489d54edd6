#include "Recorrido.h"

#include "MusicCore/Calendario.h"

#include <QCoreApplication>
#include <QEvent>

void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QDateTime proximoDomingo(const QTimeZone& zona) {
    QDate dia = diaLocal(QDateTime::currentDateTimeUtc(), zona).addDays(1);
    while (dia.dayOfWeek() != Qt::Sunday)
        dia = dia.addDays(1);
    return QDateTime(dia, QTime(10, 0), zona).toUTC();
}
