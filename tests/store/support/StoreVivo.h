#pragma once

#include "EntornoPrueba.h"
#include "ServidorFalso.h"

#include "MusicStore/Store.h"

#include <QCoreApplication>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// A live store on a scripted gateway, with the test's surroundings. The gateway knows two
// churches, "ig-a" and "ig-b" (each with a member photo), and the user "u1" belongs to both.
struct StoreVivo {
    explicit StoreVivo(EntornoPrueba& prueba);

    // The church data the gateway loads for `iglesia`: `yo` is "m-yo", an admin.
    static DatosIglesia iglesia(const QString& id);

    // Starts the store on church "ig-a" (loaded from `datos` when given) and empties the
    // gateway's log.
    void cargar(std::optional<DatosIglesia> datos = std::nullopt);

    ServidorFalso* falso;
    std::shared_ptr<NotificacionesFalsas> notificaciones;
    std::unique_ptr<Store> store;
};

// Runs the event loop until the task ends.
template <typename T> T esperar(QCoro::Task<T>&& tarea) {
    return QCoro::waitFor(std::move(tarea));
}

// Runs the event loop for a while, so that tasks nobody awaits can move on.
inline void girar(int ms = 30) {
    QTest::qWait(ms);
}

// A failed write reloads the church: wait until that reload has run, so that no task is left
// half-way when the store goes.
inline void recargado(StoreVivo& v) {
    QTRY_COMPARE(v.falso->llamadas("cargar").size(), 1);
    girar(200);
    QVERIFY(!v.store->recargaPendiente());
}
