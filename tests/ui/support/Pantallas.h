#pragma once

#include "EntornoPrueba.h"

#include "MusicStore/Store.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <functional>
#include <memory>

// Helpers of the window and screen tests. Every test linking them sees the application's own
// handling of the mouse wheel, its focus on flat buttons, its keys on buttons and where the
// focus goes back, as installed at start (Pantallas.cpp).

// Turns the mouse wheel `pasos` notches (positive: towards the user, scrolling down) with the
// pointer over the middle of `sobre`, as the window system delivers it: to the window, which
// hands it to the widget under the pointer and on to its parents while they ignore it.
inline void ruedaSobre(QWidget* sobre, int pasos) {
    QWidget* ventana = sobre->window();
    const QPoint centro = sobre->rect().center();
    QWheelEvent rueda(QPointF(sobre->mapTo(ventana, centro)), QPointF(sobre->mapToGlobal(centro)),
                      QPoint(), QPoint(0, -120 * pasos), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&rueda);
    // notify() keeps it spontaneous, as QTest delivers keys (sendEvent() would not).
    QCoreApplication::instance()->notify(ventana->windowHandle(), &rueda);
}

// While it lives, the application font is `puntos` points (0 leaves it as it is), as for a user
// with larger text; the font before comes back at its end.
class LetraDePuntos {
public:
    explicit LetraDePuntos(int puntos)
        : antes_(QApplication::font()) {
        if (puntos <= 0) return;
        QFont letra = antes_;
        letra.setPointSize(puntos);
        QApplication::setFont(letra);
    }
    ~LetraDePuntos() { QApplication::setFont(antes_); }
    LetraDePuntos(const LetraDePuntos&) = delete;
    LetraDePuntos& operator=(const LetraDePuntos&) = delete;

private:
    QFont antes_;
};

// Runs queued rebuilds and deferred deletions, as the event loop does between two user actions.
inline void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Holds `tecla` down as a keyboard does: its press, `repeticiones` automatic repeats (each a
// release and a press at one instant, as X11 sends them: `marcadas`, flagged as repeats, as Qt
// does when it sees the pair in time, or not, as it often does not) and its release, each to the
// open menu or the focused widget as the window system delivers keys, once what the last one
// started has settled. A menu opened meanwhile is closed and counted in `menus`, when given.
inline void sostener(int tecla, int repeticiones, bool marcadas, int* menus = nullptr) {
    const QString texto = tecla == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QTimer cerrarMenus;
    cerrarMenus.setInterval(5);
    QObject::connect(&cerrarMenus, &QTimer::timeout, [menus] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menus) ++*menus;
            menu->close();
        }
    });
    cerrarMenus.start();
    // X11's clock, in milliseconds: the first repeat after 660, then one each 40.
    quint64 instante = 1000000;
    const auto enviar = [&](QEvent::Type tipo, bool repetida) {
        asentar();
        QWidget* destino = QApplication::activePopupWidget();
        if (!destino) destino = QApplication::focusWidget();
        if (!destino) return;
        QKeyEvent evento(tipo, tecla, Qt::NoModifier, texto, repetida && marcadas);
        evento.setTimestamp(instante);
        QSpontaneKeyEvent::setSpontaneous(&evento);
        QCoreApplication::instance()->notify(destino, &evento);
    };
    enviar(QEvent::KeyPress, false);
    instante += 660;
    for (int i = 0; i < repeticiones; ++i, instante += 40) {
        enviar(QEvent::KeyRelease, true);
        enviar(QEvent::KeyPress, true);
    }
    instante += 20;
    enviar(QEvent::KeyRelease, false);
    asentar();
}

// Whether the focused widget shows whole in the view of `area`.
inline bool focoEnVista(const QScrollArea* area) {
    const QWidget* f = QApplication::focusWidget();
    return f && area->viewport()->rect().contains(
                    QRect(f->mapTo(area->viewport(), QPoint()), f->size()));
}

// asentar(), once a choice list that adjusts to its contents has settled too: Qt resizes such a
// list on a timer (20 ms) after its entries change, outside its row's layout, which puts it back
// on a later turn of the event loop. A measure taken in between finds the list out of its row.
inline void asentarConListas() {
    QTest::qWait(50);
    asentar();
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

// Runs `mientras` on the menu as soon as one is open (a button's menu runs its own event loop,
// so the key or click that opens it returns only once it has closed), then closes it.
inline void alAbrirseMenu(std::function<void(QMenu*)> mientras) {
    auto* reloj = new QTimer;
    reloj->setInterval(10);
    QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, mientras] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        reloj->stop();
        reloj->deleteLater();
        mientras(menu);
        menu->close();
    });
    reloj->start();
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

// The ink of a one-line plain label that falls outside it: the text wider than the label (an
// eliding label excepted: it shows the rest in its tooltip), or the tallest letter (an accent
// on a capital) above its top edge.
inline QStringList tintaFuera(const QLabel* e) {
    if (e->text().isEmpty() || e->wordWrap() || e->textFormat() != Qt::PlainText) return {};
    const QFontMetricsF m(e->font());
    const QRect caja =
        e->contentsRect().adjusted(e->margin(), e->margin(), -e->margin(), -e->margin());
    const QStringList lineas = e->text().split(QLatin1Char('\n'));
    QStringList fallos;
    qreal ancho = 0;
    for (const QString& linea : lineas)
        ancho = std::max(ancho, m.horizontalAdvance(linea));
    if (!e->inherits("EtiquetaElidida") && ancho > caja.width() + 0.5)
        fallos << QStringLiteral("%1 px de ancho, necesita %2").arg(caja.width()).arg(ancho);
    // Where the label puts the first baseline for its vertical alignment.
    const qreal alto = m.height() * lineas.size();
    const Qt::Alignment a = QStyle::visualAlignment(e->layoutDirection(), e->alignment());
    qreal arriba = caja.top() + (caja.height() - alto) / 2;
    if (a & Qt::AlignTop) arriba = caja.top();
    if (a & Qt::AlignBottom) arriba = caja.bottom() + 1 - alto;
    const qreal tinta = arriba + m.ascent() + m.tightBoundingRect(lineas.first()).top();
    if (tinta < -0.5) fallos << QStringLiteral("su tinta sube %1 px sobre su borde").arg(-tinta);
    return fallos;
}

// The name a failure report gives a widget: its object name, else its class.
inline QString nombreEnFallo(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The widgets inside a row or card that reach into the ring it draws along its edge when focused
// (Estilo::pintarFoco: 2 px wide, antialiased, 3 px in): the ring would cross them.
inline QStringList bajoElAnillo(const QWidget* fila) {
    QStringList r;
    const QRect dentro = fila->rect().adjusted(3, 3, -3, -3);
    for (const QWidget* w : fila->findChildren<QWidget*>())
        if (w->isVisible() && !dentro.contains(QRect(w->mapTo(fila, QPoint()), w->size())))
            r << nombreEnFallo(w);
    return r;
}

// The parts of a scroll area that are not its content: the viewport, the bars and their corner.
inline bool piezaDeDesplazable(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            return w->parentWidget() == area || w == area->viewport() ||
                   (w->parentWidget() && w->parentWidget()->parentWidget() == area &&
                    w->parentWidget() != area->viewport());
    return false;
}

// The largest change of one pixel (red, green and blue differences added) in and around the
// control (3 px out, where a ring may run) between its look without and with the keyboard focus:
// `otro` takes the focus away first, or, without one, the control just loses it. The focus
// goes back where it was. With `parte` (in the control's coordinates), only the change there.
int cambioAlEnfocar(QWidget* control, QWidget* otro = nullptr, const QRect& parte = QRect());

// How well the focus mark of a control stands out from what surrounds it: the contrast ratio to
// the colour around the control of the pixel, among those the focus changed, that differs most.
// 3 is the least a focus indicator needs. `otro` as for cambioAlEnfocar; 0 when the focus did
// not move.
qreal contrasteDelFoco(QWidget* control, QWidget* otro = nullptr);

// How well the focus mark of a control stands out from the fills it is drawn on or beside, as
// the window shows it: the contrast ratio of the colour most of the pixels the focus changed take
// (the ring's line) to the least different of the colours next to them that the focus left as
// they were (the card around the control, the button's face inside the ring). 3 is the least a
// focus indicator needs; 0 when the focus did not move. `junto`, when given, gets the fill of
// that least contrast and the ring's colour, as "ring on fill".
qreal contrasteDelAnillo(QWidget* control, QString* junto = nullptr);

// A focus mark a user sees: some pixel changes by more than this.
constexpr int kFocoVisible = 150;

// Why a Tab stop would show the user nothing, or an empty string when it shows its focus: a
// widget nobody named (a bare container), a scroll area's viewport or bar, a scroll area with no
// focus mark of its own, or a stop that looks the same focused and unfocused (run it in light
// and dark). It moves the focus to the stop and back.
inline QString paradaSinFoco(QWidget* w) {
    const QString nombre = nombreEnFallo(w);
    if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_")))
        return nombre + QStringLiteral(" (sin nombre)");
    if (piezaDeDesplazable(w)) return nombre + QStringLiteral(" (pieza de un área desplazable)");
    if (qobject_cast<const QScrollArea*>(w)) {
        const auto* marco =
            w->findChild<QWidget*>(QStringLiteral("marcoFoco"), Qt::FindDirectChildrenOnly);
        if (!marco || !marco->isVisible()) return nombre + QStringLiteral(" (área sin marca)");
    }
    if (const int cambio = cambioAlEnfocar(w); cambio <= kFocoVisible)
        return nombre + QStringLiteral(" (se ve igual con foco: %1)").arg(cambio);
    return {};
}

// The widgets Tab stops at, from the focused one on, until the focus comes back to it (or after
// `maximo` presses, then it never came back).
inline QList<QWidget*> paradasDeTab(int maximo) {
    QWidget* inicio = QApplication::focusWidget();
    QList<QWidget*> paradas;
    for (int i = 0; i < maximo && inicio; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* foco = QApplication::focusWidget();
        if (!foco || foco == inicio) break;
        paradas << foco;
    }
    return paradas;
}

// The fields, buttons and marks of a card or sheet that the user cannot reach or read whole: one
// reaching out of the card, one squeezed narrower than it needs (a row narrower than its
// contents), a scroll area whose content is wider than its view (it scrolls sideways, or cuts).
inline QStringList camposQueNoCaben(QWidget* tarjeta) {
    QStringList fallos;
    QSet<const QWidget*> fuera;
    for (QWidget* w : tarjeta->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(tarjeta) || w->isWindow() || qobject_cast<QLabel*>(w) ||
            piezaDeDesplazable(w))
            continue;
        const QString nombre = nombreEnFallo(w);
        if (const auto* area = qobject_cast<const QScrollArea*>(w); area && area->widget())
            if (area->widget()->width() > area->viewport()->width())
                fallos << nombre +
                              QStringLiteral(": su contenido mide %1 px de ancho y se ve en %2")
                                  .arg(area->widget()->width())
                                  .arg(area->viewport()->width());
        // Within a widget already out, only that one is named.
        const QRect lugar(w->mapTo(tarjeta, QPoint(0, 0)), w->size());
        if (!tarjeta->rect().contains(lugar)) {
            if (!fuera.contains(w->parentWidget())) fallos << nombre + QStringLiteral(": fuera");
            fuera.insert(w);
        }
        if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
        const int minimo = w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width();
        if (w->width() < minimo)
            fallos
                << nombre +
                       QStringLiteral(": %1 px de ancho, necesita %2").arg(w->width()).arg(minimo);
    }
    return fallos;
}

// A name its row left almost no room: a word-wrapped label narrower than a dozen letters (or its
// text, when shorter), so its words stand one to a line, or an eliding label that shows fewer
// than four letters of its text before or around the "…".
inline QString estrujada(const QLabel* e) {
    if (e->text().isEmpty() || e->textFormat() != Qt::PlainText) return {};
    const QFontMetrics m(e->font());
    const int ancho = e->contentsRect().width();
    if (e->wordWrap()) {
        const int legible = std::min(12 * m.averageCharWidth(), m.horizontalAdvance(e->text()));
        if (ancho < legible)
            return QStringLiteral("%1 px de ancho: sus palabras van una por renglón").arg(ancho);
        return {};
    }
    if (!e->inherits("EtiquetaElidida")) return {};
    QString visible = m.elidedText(e->text(), Qt::ElideRight, ancho);
    if (visible == e->text()) return {};
    visible.remove(QStringLiteral("…"));
    if (visible.trimmed().size() < std::min<qsizetype>(4, e->text().size()))
        return QStringLiteral("recortada a «%1…» en %2 px").arg(visible).arg(ancho);
    return {};
}

// What does not fit in a card or row, as the user would see it: a word-wrapped label lower than
// its text needs at the width it got or narrower than one of its words, a one-line label lower or
// narrower than its text (or an accent cut at its top), a name squeezed to a few letters
// (estrujada()), a label reaching out of the card, two labels drawn over each other, and any other
// widget that camposQueNoCaben() finds. Empty when everything fits.
inline QStringList noCaben(QWidget* tarjeta) {
    QStringList fallos = camposQueNoCaben(tarjeta);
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
            for (const QString& f : tintaFuera(e))
                fallos << nombre + QStringLiteral(": ") + f;
            // A wrapping label breaks only between words: a word wider than it is cut.
            if (e->wordWrap() && !e->inherits("TextoAjustado") &&
                e->width() < e->minimumSizeHint().width())
                fallos << QStringLiteral("%1: %2 px de ancho, una palabra suya mide %3")
                              .arg(nombre)
                              .arg(e->width())
                              .arg(e->minimumSizeHint().width());
            if (const QString f = estrujada(e); !f.isEmpty())
                fallos << nombre + QStringLiteral(": ") + f;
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
