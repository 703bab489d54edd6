#pragma once

#include "EntornoPrueba.h"

#include "MusicStore/Store.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QStringList>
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

// The entries of a choice list, as shown.
inline QStringList entradas(const QComboBox* lista) {
    QStringList r;
    for (int i = 0; i < lista->count(); ++i)
        r.append(lista->itemText(i));
    return r;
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

// Gives a screen the dark appearance: a dark window colour and light text.
inline void oscurecer(QWidget& pantalla) {
    QPalette p = pantalla.palette();
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, Qt::white);
    pantalla.setPalette(p);
}

// Shows a screen and makes its window the active one, as it is where the keyboard focus shows.
inline void mostrarActiva(QWidget& pantalla) {
    mostrar(pantalla);
    pantalla.activateWindow();
    if (!QTest::qWaitForWindowActive(&pantalla)) qWarning("La pantalla no se activó");
}

// What does not fit in a card or row, as the user would see it: a word-wrapped label lower than
// its text needs at the width it got, a one-line label lower than its text, a label reaching
// out of the card, two labels drawn over each other. Empty when everything fits.
inline QStringList noCaben(QWidget* tarjeta) {
    QStringList fallos;
    QList<QLabel*> etiquetas;
    QList<QRect> lugares;
    for (QLabel* e : tarjeta->findChildren<QLabel*>()) {
        if (!e->isVisibleTo(tarjeta)) continue;
        const QRect lugar(e->mapTo(tarjeta, QPoint(0, 0)), e->size());
        const QString nombre =
            e->objectName() + QStringLiteral(" «") + e->text() + QStringLiteral("»");
        if (!e->text().isEmpty()) {
            const int necesita =
                e->wordWrap() ? e->heightForWidth(e->width()) : e->minimumSizeHint().height();
            if (e->height() < necesita)
                fallos << QStringLiteral("%1: %2 px de alto, necesita %3 a %4 px de ancho")
                              .arg(nombre)
                              .arg(e->height())
                              .arg(necesita)
                              .arg(e->width());
        }
        if (!tarjeta->rect().contains(lugar)) fallos << nombre + QStringLiteral(": fuera");
        for (qsizetype i = 0; i < etiquetas.size(); ++i)
            if (lugares[i].intersects(lugar))
                fallos << nombre + QStringLiteral(" encima de ") + etiquetas[i]->text();
        etiquetas.append(e);
        lugares.append(lugar);
    }
    return fallos;
}
