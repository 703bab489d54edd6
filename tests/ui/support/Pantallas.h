#pragma once

#include "EntornoPrueba.h"

#include "MusicStore/Store.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>

// Helpers of the window and screen tests.

// Runs queued rebuilds and deferred deletions, as the event loop does between two user actions.
inline void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The action named `nombre` among the menu's current ones. A rebuilt menu deletes its old actions
// later, so a search of its children could find a stale one.
inline QAction* accion(const QMenu& menu, const QString& nombre) {
    for (QAction* a : menu.actions())
        if (a->objectName() == nombre) return a;
    return nullptr;
}

// Sizes a screen to 800 × 900, shows it and lets its layouts settle, so that clicks land where
// a user's would.
inline void mostrar(QWidget& pantalla) {
    pantalla.resize(800, 900);
    pantalla.show();
    if (!QTest::qWaitForWindowExposed(&pantalla)) qWarning("La pantalla no se mostró");
    asentar();
}

// The demo church of the day `hoy`; with `avisadas`, the assignments a-1 and a-9 (the signed-in
// member's, still pending) count as sent, so that they wait for an answer.
inline DatosIglesia iglesiaDemo(const EntornoPrueba& entorno, const QDateTime& hoy,
                                bool avisadas = false) {
    DatosIglesia datos = DatosIglesia::ejemplo(hoy, entorno.zona());
    if (avisadas)
        for (Asignacion& a : datos.asignaciones)
            if (a.id == QLatin1String("a-1") || a.id == QLatin1String("a-9")) a.notificadaEn = hoy;
    return datos;
}

// A demo store on these data, its clock stopped at `hoy`.
inline std::unique_ptr<Store> storeDemo(EntornoPrueba& entorno, const QDateTime& hoy,
                                        DatosIglesia datos) {
    entorno.fijarReloj(hoy);
    return std::make_unique<Store>(std::move(datos), entorno.entorno());
}

inline std::unique_ptr<Store> storeDemo(EntornoPrueba& entorno, const QDateTime& hoy) {
    return storeDemo(entorno, hoy, iglesiaDemo(entorno, hoy));
}
