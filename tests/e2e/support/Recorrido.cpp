#include "Recorrido.h"

#include "Esperar.h"

#include "MusicCore/Calendario.h"
#include "MusicData/Servidor.h"
#include "MusicStore/Store.h"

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

std::unique_ptr<Store> entrarEn(const BackendLocal& backend, const BackendLocal::Cuenta& cuenta,
                                const QString& iglesia, const QString& ajustes,
                                std::optional<QTimeZone> zona) {
    auto gateway = std::make_unique<Servidor>(true, backend.url(), backend.clavePublica());
    backend.entrar(*gateway, cuenta);
    EntornoStore entorno;
    entorno.ajustes = std::make_shared<QSettings>(ajustes, QSettings::IniFormat);
    entorno.zona = std::move(zona);
    auto store = std::make_unique<Store>(std::move(gateway), entorno);
    store->ajustes().setValue(QStringLiteral("iglesia"), iglesia);
    esperar(store->entrar(cuenta.id));
    return store;
}
