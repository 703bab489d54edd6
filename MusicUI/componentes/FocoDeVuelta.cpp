#include "MusicUI/componentes/FocoDeVuelta.h"

#include "MusicUI/componentes/Pagina.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

const QString kNombre = QStringLiteral("focoDeVuelta");
const char* const kRegreso = "focoDeRegreso";

QWidget* regresoDe(const QWidget* contenedor) {
    return qobject_cast<QWidget*>(contenedor->property(kRegreso).value<QObject*>());
}

// Hidden by code, as a widget on its way out is (a new one not shown yet is not).
bool quitado(const QWidget* w) {
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Shown, or about to be, inside `pagina` while `pagina` is shown; `salvo` counts as shown (the
// container being hidden right now, where the focus was).
bool aLaVista(const QWidget* w, const QWidget* pagina, const QWidget* salvo = nullptr) {
    if (!pagina->isVisible() && pagina != salvo) return false;
    for (const QWidget* p = w; p && p != pagina; p = p->parentWidget())
        if ((quitado(p) && p != salvo) || p->isWindow()) return false;
    return pagina->isAncestorOf(w) || w == pagina;
}

bool tomaFoco(const QWidget* w, const QWidget* pagina) {
    return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && aLaVista(w, pagina);
}

// A control one key changes (a check box, a switch): the focus goes there only when the user
// takes it, never as a stand-in for another.
bool seCambiaConUnaTecla(const QWidget* w) {
    const auto* boton = qobject_cast<const QAbstractButton*>(w);
    return boton && boton->isCheckable();
}

const char* const kActuaConUnaTecla = "actuaConUnaTecla";

// A control that acts for the user at one key with no question (an answer, a request rejected,
// an assignment removed, the date left): one stray or doubled press there would act again on
// the next item.
bool actua(const QWidget* w) {
    return w->property(kActuaConUnaTecla).toBool();
}

// Where the focus may go by itself: neither kind of control above, which the user takes only.
bool sustituto(const QWidget* w, const QWidget* pagina) {
    return w != pagina && tomaFoco(w, pagina) && !seCambiaConUnaTecla(w) && !actua(w);
}

// The page a widget lives on: a section's page, else its window (a sheet, the sign-in).
QWidget* paginaDe(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->inherits("Pagina") || p->isWindow()) return p;
    return nullptr;
}

// The section's page shown in `ventana`, if any.
QWidget* paginaMostrada(QWidget* ventana) {
    for (QWidget* w : ventana->findChildren<QWidget*>())
        if (w->inherits("Pagina") && w->isVisible() && w->window() == ventana) return w;
    return nullptr;
}

// The Tab stop after `w` (or before it), as Qt moves the focus on from a widget being disabled.
QWidget* paradaVecina(QWidget* w, bool despues) {
    const auto vecino = [despues](QWidget* p) {
        return despues ? p->nextInFocusChain() : p->previousInFocusChain();
    };
    for (QWidget* p = vecino(w); p && p != w; p = vecino(p))
        if (p->window() == w->window() && p->isEnabled() && p->isVisible() &&
            (p->focusPolicy() & Qt::TabFocus))
            return p;
    return nullptr;
}

QRect cajaEn(const QWidget* w, const QWidget* pagina) {
    return {w->mapTo(pagina, QPoint(0, 0)), w->size()};
}

// The stand-in stops inside `dentro` (on `pagina`), in reading order: top to bottom, then
// leading to trailing.
QList<QWidget*> paradasEnOrden(QWidget* dentro, QWidget* pagina) {
    QList<QWidget*> r;
    for (QWidget* w : dentro->findChildren<QWidget*>())
        if (sustituto(w, pagina)) r.append(w);
    std::stable_sort(r.begin(), r.end(), [pagina](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->mapTo(pagina, QPoint(0, 0));
        const QPoint pb = b->mapTo(pagina, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return r;
}

// The stop inside `dentro` nearest to where `caja` was on `pagina` (what stands in its place
// now, else its closest neighbour), the one after it in reading order on a tie.
QWidget* masCercana(QWidget* dentro, QWidget* pagina, const QRect& caja) {
    QWidget* mejor = nullptr;
    qint64 menor = 0;
    for (QWidget* w : paradasEnOrden(dentro, pagina)) {
        const QRect otra = cajaEn(w, pagina);
        const qint64 dx = std::max({0, otra.left() - caja.right(), caja.left() - otra.right()});
        const qint64 dy = std::max({0, otra.top() - caja.bottom(), caja.top() - otra.bottom()});
        const qint64 d = dx * dx + dy * dy;
        const bool despues =
            otra.top() > caja.top() || (otra.top() == caja.top() && otra.left() >= caja.left());
        if (!mejor || d < menor || (d == menor && despues && !mejor->isAncestorOf(w))) {
            mejor = w;
            menor = d;
        }
    }
    return mejor;
}

// Where the focus stands on a page with no stop of its own that does not act at one key: the
// first of the items it lends to the bar, else the page itself, where no key acts.
QWidget* sinParadas(QWidget* pagina) {
    if (auto* conBarra = qobject_cast<Pagina*>(pagina))
        for (QWidget* item : conBarra->barra())
            if (item->isVisible() && sustituto(item, item->window())) return item;
    return pagina;
}

const char* const kPrimera = "primeraParada";

// Where a page's focus starts: what it had last (coming back to it), else the stop it names
// (its search, lent to the bar), else its first stop in reading order that does not act at one
// key (one stray Space or Return there would act for the user), else, where it has none of its
// own (a list filtered to nobody, a person whose request was answered), the first of the items
// it lends to the bar (its search, "Editar"), else the page itself.
QWidget* lugarDePagina(QWidget* pagina) {
    if (QWidget* ultimo = pagina->focusWidget();
        ultimo && ultimo != pagina && tomaFoco(ultimo, pagina))
        return ultimo;
    if (auto* primera = qobject_cast<QWidget*>(pagina->property(kPrimera).value<QObject*>());
        primera && primera->isVisible() && primera->isEnabled())
        return primera;
    if (const QList<QWidget*> paradas = paradasEnOrden(pagina, pagina); !paradas.isEmpty())
        return paradas.first();
    return sinParadas(pagina);
}

// The scroll area whose content shows `w` (a page's, a sheet's), if any.
QScrollArea* areaDe(const QWidget* w) {
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p);
            area && area->widget() && area->widget()->isAncestorOf(w))
            return area;
    return nullptr;
}

QRect cajaEnVista(const QWidget* w, const QScrollArea* area) {
    return {w->mapTo(area->viewport(), QPoint(0, 0)), w->size()};
}

// Whether `w` shows from top to bottom in its area's view (its top, where it is the taller).
bool enVista(const QWidget* w, const QScrollArea* area) {
    const QRect vista = area->viewport()->rect();
    const QRect caja = cajaEnVista(w, area);
    return caja.top() >= vista.top() &&
           (caja.bottom() <= vista.bottom() || caja.height() > vista.height());
}

// A control the arrows change or move in (a choice list, a number, a list, a text of several
// lines): the next arrow would change it rather than scroll on.
bool usaFlechas(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Scrolls its area to the focused `w`, with room for its ring.
void mostrar(QWidget* w) {
    if (QScrollArea* area = areaDe(w); area && !enVista(w, area))
        area->ensureWidgetVisible(w, 0, 12);
}

// Gives `w` the focus as the program's choice, drawn with its ring: the user sees where the
// keys go without pressing Tab first. Where `w` acts at one key (the copy of the button pressed,
// in the next card; a request's "Aprobar", the first stop of a person's page), its nearest stop
// that does not takes it instead, or, where the page has none, what stands for it.
void enfocar(QWidget* w) {
    if (QWidget* pagina = paginaDe(w); actua(w) && pagina) {
        QWidget* otro = masCercana(pagina, pagina, cajaEn(w, pagina));
        w = otro ? otro : sinParadas(pagina);
    }
    w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    w->setFocus(Qt::OtherFocusReason);
}

// What held the focus, kept to find its place again once it is gone.
struct Regreso {
    QPointer<QWidget> destino;
    QString nombre;
    QByteArray clase;
    qsizetype lugar = 0;                   // among the page's widgets of that class and name
    QList<QPointer<QWidget>> contenedores; // nearest first, up to the page
    QStringList ruta;                      // its named containers' names, from the page down
    QRect caja;                            // where it was on the page
    QPointer<QWidget> antes;               // the Tab stops before and after it
    QPointer<QWidget> despues;
    QPointer<QWidget> pagina;
    bool paginaEntera = false; // its page went with it: `pagina` is its window
    // Where the focus waits meanwhile; the way back applies only while it is still there.
    QPointer<QWidget> espera;
    // Where Qt put the focus off a widget being disabled, until it is taken back.
    QPointer<QWidget> provisional;
};

QList<QWidget*> parecidos(QWidget* dentro, QWidget* pagina, const QString& nombre,
                          const QByteArray& clase, const QWidget* salvo = nullptr) {
    QList<QWidget*> r;
    if (nombre.isEmpty()) return r;
    for (QWidget* w : dentro->findChildren<QWidget*>(nombre))
        if (clase == w->metaObject()->className() && aLaVista(w, pagina, salvo)) r.append(w);
    return r;
}

// `saliendo`: the container being hidden with it, if any.
Regreso recordar(QWidget* destino, const QWidget* saliendo = nullptr) {
    Regreso r;
    r.destino = destino;
    r.nombre = destino->objectName();
    r.clase = destino->metaObject()->className();
    r.pagina = paginaDe(destino);
    if (r.pagina) {
        r.lugar = std::max<qsizetype>(
            0, parecidos(r.pagina, r.pagina, r.nombre, r.clase, saliendo ? saliendo : destino)
                   .indexOf(destino));
        for (QWidget* p = destino->parentWidget(); p && p != r.pagina; p = p->parentWidget()) {
            r.contenedores.append(p);
            if (!p->objectName().isEmpty()) r.ruta.prepend(p->objectName());
        }
        r.caja = cajaEn(destino, r.pagina);
        r.antes = paradaVecina(destino, false);
        r.despues = paradaVecina(destino, true);
    }
    return r;
}

// The deepest copy of its named containers still on the page (a row rebuilt with its list),
// found by their names from the page down, as far as each name is one container's alone; the
// page when none is.
QWidget* ambitoDe(const Regreso& r) {
    QWidget* ambito = r.pagina;
    for (const QString& nombre : r.ruta) {
        QList<QWidget*> copias;
        for (QWidget* w : ambito->findChildren<QWidget*>(nombre))
            if (aLaVista(w, r.pagina)) copias.append(w);
        if (copias.size() != 1) break;
        ambito = copias.first();
    }
    return ambito;
}

// Its copy inside `dentro`: the same class and name, in the same place among its likes.
QWidget* copiaEn(QWidget* dentro, const Regreso& r) {
    QList<QWidget*> otros;
    for (QWidget* w : parecidos(dentro, r.pagina, r.nombre, r.clase))
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) otros.append(w);
    return otros.isEmpty() ? nullptr : otros.at(std::min(r.lugar, otros.size() - 1));
}

// Where the focus goes back on its own page, nearest first: the widget itself; its copy in the
// copy of its containers; a surviving container's place to come back to (a picked search
// result's search); its Tab neighbour there; what stands in its place now there (the chip that
// took an empty role's button's place), or its nearest neighbour; then the same over the whole
// page.
QWidget* enSuPagina(const Regreso& r) {
    QWidget* pagina = r.pagina;
    if (r.destino && tomaFoco(r.destino, pagina)) return r.destino;
    if (!pagina->isVisible()) return nullptr;
    QWidget* ambito = ambitoDe(r);
    if (QWidget* copia = copiaEn(ambito, r)) return copia;
    for (const QPointer<QWidget>& c : r.contenedores) {
        if (!c || !aLaVista(c, pagina)) continue;
        if (QWidget* regreso = regresoDe(c); regreso && tomaFoco(regreso, pagina)) return regreso;
    }
    // A toolbar item's neighbours are the bar's: the page shown stands in for it (devolver).
    const bool enLaBarra = pagina->isWindow() && paginaMostrada(pagina);
    if (enLaBarra) return copiaEn(pagina, r);
    // Its neighbour in the Tab order, the one before it first (beside it, or above), when still
    // there with it.
    for (QWidget* vecina : {r.antes.data(), r.despues.data()})
        if (vecina && ambito->isAncestorOf(vecina) && sustituto(vecina, pagina)) return vecina;
    if (ambito != pagina) {
        if (QWidget* cerca = masCercana(ambito, pagina, r.caja)) return cerca;
        if (QWidget* copia = copiaEn(pagina, r)) return copia;
    }
    return masCercana(pagina, pagina, r.caja);
}

// Gives the focus back as the header tells; false when no place is left.
bool devolver(const Regreso& r) {
    QWidget* pagina = r.pagina;
    if (!pagina) return false;
    QWidget* elegido = r.paginaEntera ? nullptr : enSuPagina(r);
    // A page gone as a whole (another section, the page an action opened), or a toolbar item
    // gone with its page: the page shown now stands in for it.
    if (!elegido && pagina->isWindow())
        if (QWidget* mostrada = paginaMostrada(pagina)) elegido = lugarDePagina(mostrada);
    if (!elegido && pagina->isVisible()) elegido = lugarDePagina(pagina);
    if (!elegido) return false;
    enfocar(elegido);
    return true;
}

// Runs `accion` once the event loop has gone round twice: rows rebuilt on a queued refresh are
// made in the first turn and shown in the second.
template <typename F> void trasAsentar(QObject* dueno, F accion) {
    QTimer::singleShot(0, dueno, [dueno, accion] { QTimer::singleShot(0, dueno, accion); });
}

class FocoDeVuelta : public QObject {
public:
    explicit FocoDeVuelta(QObject* padre)
        : QObject(padre) {
        setObjectName(kNombre);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (!objeto->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(objeto);
        switch (evento->type()) {
        case QEvent::WindowActivate:
            if (w->isWindow() && w == activando_) activando_ = nullptr; // handed over
            break;
        case QEvent::Show:
            if (evento->spontaneous()) break;
            alAbrir(w);
            if (w->inherits("Pagina")) alAbrirPagina(w);
            if (auto* menu = qobject_cast<QMenu*>(w)) alAbrirMenu(menu);
            break;
        case QEvent::Hide:
            if (evento->spontaneous()) break;
            if (w->isWindow()) {
                devolverActivacion(w);
                alCerrar(w);
            } else
                alOcultar(w);
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason razon = static_cast<QFocusEvent*>(evento)->reason();
            // Put there by code, not by the user's Tab, click or shortcut: Qt's own choice on a
            // page switched in (its first stop, which may be a date's arrow), a screen's.
            if (actua(w) && razon == Qt::OtherFocusReason) apartar(w);
            // Wherever it moved from but a click, the page scrolls to it once settled (Qt does so
            // only for a Tab within the same scroll area), unless the focus had been scrolled out
            // of view by the user: a rebuild giving it back then keeps the page where it is. A
            // focus that only comes back with its window or a closed popup has not moved: the
            // page stays where the user scrolled it meanwhile.
            if (razon != Qt::MouseFocusReason && razon != Qt::ActiveWindowFocusReason &&
                razon != Qt::PopupFocusReason && focoVisto_ && !esperando(w))
                mostrarTrasAsentar(w);
            break;
        }
        case QEvent::Move:
            alMover(w, static_cast<QMoveEvent*>(evento));
            break;
        case QEvent::Resize:
            alRedimensionar(w);
            break;
        case QEvent::FocusOut:
            // Qt moves the focus off a widget being disabled before telling anyone: the loss
            // shows only here, on a widget already disabled.
            if (perdidoAlDeshabilitar(w, evento)) esperar(w, true);
            if (!esperando(w)) focoVisto_ = seVeia(w);
            break;
        case QEvent::EnabledChange:
            if (w->isEnabled() && espera_ && espera_->destino == w) volverSiEspera();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape)
                if (auto* menu = qobject_cast<QMenu*>(w)) alSalirDelMenu(menu);
            if (auto* area = qobject_cast<QScrollArea*>(w))
                return alDesplazarConTecla(area, static_cast<QKeyEvent*>(evento));
            break;
        case QEvent::MouseButtonPress:
            if (evento->spontaneous() &&
                static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton)
                alPulsar(w);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Qt moves the focus to the next stop off a widget disabled by itself; one disabled with
    // its container (a page covered by the stage) just loses it, and the cover takes it.
    static bool perdidoAlDeshabilitar(const QWidget* w, const QEvent* evento) {
        const Qt::FocusReason razon = static_cast<const QFocusEvent*>(evento)->reason();
        return !w->isEnabled() && !w->isWindow() && razon == Qt::TabFocusReason &&
               w->parentWidget() && w->parentWidget()->isEnabled();
    }

    void alAbrir(QWidget* w) {
        auto* dialogo = qobject_cast<QDialog*>(w);
        if (!dialogo) return;
        // Its first field is where the keys go: ringed at once, as a focus put back is. Qt rings
        // a window's focus only after a Tab in it, and a sheet opened from a menu's entry (the
        // Menu key, then "Editar…") had none on a button.
        dialogo->setAttribute(Qt::WA_KeyboardFocusChange);
        QWidget* dueno = dialogo->parentWidget() ? dialogo->parentWidget()->window() : nullptr;
        QWidget* foco = dueno ? dueno->focusWidget() : QApplication::focusWidget();
        if (!foco || foco == dialogo || dialogo->isAncestorOf(foco)) return;
        if (!abiertos_.contains(dialogo))
            connect(dialogo, &QObject::destroyed, this,
                    [this, dialogo] { abiertos_.remove(dialogo); });
        abiertos_.insert(dialogo, recordar(foco));
    }

    // A window that closes while it is the active one (a sheet, an alert, closed or destroyed
    // with the page it sat on) hands the activation to the nearest window under it that still
    // shows, unless another of the program's windows took it meanwhile. Nothing else may: with
    // no window active, no key reaches the program until the window manager's Alt+Tab. Qt has
    // let the widget go as the active window by its Hide; the system's focus window is still
    // its own then, or it is the one just handed the activation, on its way to it.
    void devolverActivacion(QWidget* w) {
        if (QApplication::activeWindow() != w && w != activando_ &&
            (!w->windowHandle() || QGuiApplication::focusWindow() != w->windowHandle()))
            return;
        QList<QPointer<QWidget>> debajo;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (p->isWindow()) debajo.append(p);
        const QWidget* cerrada = w; // compared only: it may be gone by then
        QTimer::singleShot(0, this, [this, debajo, cerrada] {
            QWidget* activa = QApplication::activeWindow();
            if (activa && activa != cerrada && activa->isVisible()) return;
            for (const QPointer<QWidget>& p : debajo)
                if (p && p->isVisible()) {
                    activando_ = p;
                    p->activateWindow();
                    return;
                }
        });
    }

    void alCerrar(QWidget* w) {
        const auto it = abiertos_.find(w);
        if (it == abiertos_.end()) return;
        Regreso r = it.value();
        abiertos_.erase(it);
        // Set now, the focus is there when the window becomes active again, as Qt gives it back
        // then: the user's own place, whatever the control does...
        if (r.destino && r.pagina && tomaFoco(r.destino, r.pagina)) {
            r.destino->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        // ...or once the page has rebuilt what the dialog changed.
        trasAsentar(this, [r] { devolver(r); });
    }

    // A focused widget (or its container) hidden: Qt would give the focus to the next Tab stop
    // as soon as this event returns, unless the focus has left it by then.
    void alOcultar(QWidget* w) {
        if (!w->window()->isVisible()) return; // the window closing as a whole
        QWidget* foco = w->window()->focusWidget();
        if (!foco || (foco != w && !w->isAncestorOf(foco))) return;
        // Where Qt put the focus off a widget being disabled, going away in turn (rebuilt by the
        // same action): the disabled widget's wait goes on, not one for this stand-in.
        if (espera_ && espera_->provisional == foco && espera_->espera) {
            espera_->espera->setFocus(Qt::OtherFocusReason);
            return;
        }
        QWidget* pagina = paginaDe(foco);
        if (!pagina) return;
        // A page going away as a whole (another section, a page left or replaced): the page
        // shown in its place takes the focus.
        esperar(foco, false, w, pagina == w || w->isAncestorOf(pagina));
    }

    // A page opened while no control holds the focus (at start, after signing in, or with the
    // page itself given it, as a stack does to a page with no stop of its own) takes it at its
    // own place; one opened while the user is elsewhere (moving in the sidebar) does not.
    void alAbrirPagina(QWidget* pagina) {
        QPointer<QWidget> vista(pagina);
        trasAsentar(this, [vista] {
            if (!vista || !vista->isVisible() || paginaMostrada(vista->window()) != vista) return;
            QWidget* foco = vista->window()->focusWidget();
            if (foco && foco != vista->window() && foco != vista && foco->isVisible()) return;
            enfocar(lugarDePagina(vista));
        });
    }

    // Keeps the focus waiting on the nearest container outside `fuera` and looks for its place
    // again: at once when the widget comes back enabled, else once the page has settled.
    // `paginaEntera`: its page goes with it, and the window's page shown next takes its place.
    void esperar(QWidget* foco, bool deshabilitado, QWidget* fuera = nullptr,
                 bool paginaEntera = false) {
        auto r = std::make_shared<Regreso>(recordar(foco, fuera));
        if (paginaEntera) {
            r->pagina = foco->window();
            r->paginaEntera = true;
        }
        if (!r->pagina) return;
        QWidget* sitio = (fuera ? fuera : foco)->parentWidget();
        while (sitio && sitio != r->pagina &&
               (sitio->focusProxy() || !sitio->isEnabled() || quitado(sitio)))
            sitio = sitio->parentWidget();
        if (!sitio) return;
        r->espera = sitio;
        if (deshabilitado) r->provisional = QApplication::focusWidget();
        espera_ = r;
        // After a disabling the focus is already elsewhere; taken back once Qt is done, if
        // where Qt put it (the next Tab stop, or nowhere) is still where it is.
        const auto tomar = [this, r, deshabilitado] {
            if (espera_ != r || !r->espera) return;
            if (deshabilitado && r->destino) {
                QWidget* ahora = r->espera->window()->focusWidget();
                if (ahora && ahora != r->provisional && ahora != r->espera) {
                    espera_.reset();
                    return;
                }
            }
            r->provisional = nullptr;
            r->espera->setFocus(Qt::OtherFocusReason);
            if (!deshabilitadoEspera(r)) trasAsentar(this, [this, r] { volver(r); });
        };
        if (deshabilitado)
            QTimer::singleShot(0, this, tomar);
        else
            tomar();
    }

    static bool deshabilitadoEspera(const std::shared_ptr<Regreso>& r) {
        return r->destino && !r->destino->isEnabled() && !quitado(r->destino);
    }

    void volver(const std::shared_ptr<Regreso>& r) {
        if (espera_ != r) return;
        espera_.reset();
        // Unless something else took the focus meanwhile (the user, or a new page's own).
        if (!r->espera || r->espera->window()->focusWidget() != r->espera) return;
        devolver(*r);
    }

    void volverSiEspera() {
        const std::shared_ptr<Regreso> r = espera_;
        QTimer::singleShot(0, this, [this, r] { volver(r); });
    }

    static QMenuBar* barraDe(QMenu* menu) {
        for (QObject* o : menu->menuAction()->associatedObjects())
            if (auto* b = qobject_cast<QMenuBar*>(o)) return b;
        return nullptr;
    }

    // A menu of the menu bar opening (Alt+V): what has the focus then is where it goes back.
    void alAbrirMenu(QMenu* menu) {
        QMenuBar* barra = barraDe(menu);
        if (!barra) return;
        QWidget* foco = barra->window()->focusWidget();
        if (foco && foco != barra) antesDelMenu_ = foco;
    }

    // Escape on a menu the menu bar opened closes it and leaves Qt's menu bar holding the keys,
    // with nothing lit: a second Escape would be needed, and the focus was lost on the way. The
    // first one leaves the bar too, and the focus goes back where it was.
    void alSalirDelMenu(QMenu* menu) {
        QPointer<QMenuBar> barra(barraDe(menu));
        if (!barra) return;
        QTimer::singleShot(0, this, [this, barra] {
            if (!barra || !barra->hasFocus() || QApplication::activePopupWidget()) return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(barra, &escape);
            QWidget* foco = barra ? barra->window()->focusWidget() : nullptr;
            if (antesDelMenu_ && (!foco || foco == barra) && antesDelMenu_->isVisible() &&
                antesDelMenu_->isEnabled()) {
                // Back from the menu bar to the user's own place, whatever the control does.
                antesDelMenu_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
                antesDelMenu_->setFocus(Qt::MenuBarFocusReason);
            }
        });
    }

    // Off a control that acts at one key, once the code that put the focus there is done.
    void apartar(QWidget* w) {
        QPointer<QWidget> control(w);
        QTimer::singleShot(0, this, [control] {
            if (control && control->hasFocus()) enfocar(control);
        });
    }

    void alPulsar(QWidget* w) {
        if (w->window()->windowType() == Qt::Popup) return;
        for (QWidget* p = w; p; p = p->parentWidget()) {
            const Qt::FocusPolicy politica = p->focusPolicy();
            if (politica & Qt::ClickFocus) return; // Qt gives it the focus itself
            if ((politica & Qt::TabFocus) && p->isEnabled()) {
                p->setFocus(Qt::MouseFocusReason);
                return;
            }
            if (p->isWindow()) return;
        }
    }

    // Where the focus waits for its place to come back: never shown for itself.
    bool esperando(const QWidget* w) const { return espera_ && espera_->espera == w; }

    // Whether `w` showed in its area's view as it lost the focus (a widget just hidden keeps its
    // place); true outside any area.
    static bool seVeia(const QWidget* w) {
        const QScrollArea* area = areaDe(w);
        return !area || cajaEnVista(w, area).intersects(area->viewport()->rect());
    }

    void mostrarTrasAsentar(QWidget* w) {
        QPointer<QWidget> foco(w);
        trasAsentar(this, [foco] {
            if (foco && foco->hasFocus()) mostrar(foco);
        });
    }

    // The focused widget, or one of its containers, moved by a change of the page (a notice
    // added above it, rows rebuilt): where it was in view, it is kept in view once the page has
    // settled. A scroll moves the area's content as a whole, and is left alone.
    void alMover(QWidget* w, const QMoveEvent* evento) {
        if (anclado_) return; // already kept for this change
        QWidget* foco = QApplication::focusWidget();
        if (!foco || (w != foco && !w->isAncestorOf(foco))) return;
        QScrollArea* area = areaDe(foco);
        if (!area || w == area->widget() || !area->widget()->isAncestorOf(w)) return;
        const QRect antes = cajaEnVista(foco, area).translated(evento->oldPos() - evento->pos());
        if (antes.intersects(area->viewport()->rect())) anclar(foco);
    }

    // The content of a scroll area resized (rows added or gone), before it lays its children
    // out again: the focused widget inside, where in view, is kept in view.
    void alRedimensionar(QWidget* w) {
        if (anclado_ || !w->parentWidget()) return;
        auto* area = qobject_cast<QScrollArea*>(w->parentWidget()->parentWidget());
        QWidget* foco = QApplication::focusWidget();
        if (!area || area->widget() != w || !foco || foco == w || !w->isAncestorOf(foco)) return;
        if (cajaEnVista(foco, area).intersects(area->viewport()->rect())) anclar(foco);
    }

    void anclar(QWidget* foco) {
        anclado_ = foco;
        trasAsentar(this, [this] {
            const QPointer<QWidget> anclado = anclado_;
            anclado_ = nullptr;
            if (anclado && anclado->hasFocus()) mostrar(anclado);
        });
    }

    // Down or Up the focused control left to its page's area (a row of a list) takes the focus
    // to the next stop below or above it, one row a press, where the focused one shows whole
    // that way and the next is no further than a view's height away; true when it did.
    static bool aLaSiguiente(QScrollArea* area, QWidget* foco, bool abajo) {
        QWidget* pagina = paginaDe(foco);
        const QRect enLaVista = cajaEnVista(foco, area);
        const QRect vista = area->viewport()->rect();
        if (!pagina ||
            (abajo ? enLaVista.bottom() > vista.bottom() : enLaVista.top() < vista.top()))
            return false;
        const QRect desde = cajaEn(foco, pagina);
        QWidget* siguiente = nullptr;
        QRect suya;
        for (QWidget* w : paradasEnOrden(area->widget(), pagina)) {
            if (usaFlechas(w) || w == foco) continue;
            const QRect caja = cajaEn(w, pagina);
            if (abajo && caja.top() >= desde.bottom() && (!siguiente || caja.top() < suya.top())) {
                siguiente = w;
                suya = caja;
            }
            if (!abajo && caja.bottom() <= desde.top() &&
                (!siguiente || caja.bottom() > suya.bottom())) {
                siguiente = w;
                suya = caja;
            }
        }
        const int hueco = abajo ? suya.top() - desde.bottom() : desde.top() - suya.bottom();
        if (!siguiente || hueco > vista.height()) return false;
        enfocar(siguiente);
        return true;
    }

    // An arrow or page key the focused control left to its page's area: Down and Up go to the
    // next stop (aLaSiguiente); past the last, and for the page keys, the area scrolls, and once
    // the focused control is out of view the focus goes on to the first stop in view in the
    // direction of the scroll that does not act at one key, so that it never stays behind. True
    // when the key was used here.
    bool alDesplazarConTecla(QScrollArea* area, const QKeyEvent* evento) {
        const int tecla = evento->key();
        const bool abajo = tecla == Qt::Key_Down || tecla == Qt::Key_PageDown;
        if (!abajo && tecla != Qt::Key_Up && tecla != Qt::Key_PageUp) return false;
        QWidget* foco = QApplication::focusWidget();
        if (!foco || !area->widget() || !area->widget()->isAncestorOf(foco)) return false;
        const bool flecha = tecla == Qt::Key_Down || tecla == Qt::Key_Up;
        if (flecha && (evento->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            aLaSiguiente(area, foco, abajo))
            return true;
        QPointer<QScrollArea> vista(area);
        QTimer::singleShot(0, this, [vista, abajo] {
            QWidget* foco = QApplication::focusWidget();
            if (!vista || !foco || !vista->widget()->isAncestorOf(foco) || enVista(foco, vista))
                return;
            QList<QWidget*> aLaVista;
            for (QWidget* w : paradasEnOrden(vista->widget(), paginaDe(foco)))
                if (enVista(w, vista) && !usaFlechas(w)) aLaVista.append(w);
            if (!aLaVista.isEmpty()) enfocar(abajo ? aLaVista.first() : aLaVista.last());
        });
        return false;
    }

    QMap<QWidget*, Regreso> abiertos_;
    std::shared_ptr<Regreso> espera_;
    QPointer<QWidget> antesDelMenu_;
    QPointer<QWidget> anclado_;
    QPointer<QWidget> activando_; // the window last handed the activation
    bool focoVisto_ = true;       // the last focus left was in view
};

} // namespace

void setFocoDeRegreso(QWidget* contenedor, QWidget* regreso) {
    contenedor->setProperty(kRegreso, QVariant::fromValue<QObject*>(regreso));
}

void setPrimeraParada(QWidget* pagina, QWidget* parada) {
    pagina->setProperty(kPrimera, QVariant::fromValue<QObject*>(parada));
}

void setActuaConUnaTecla(QWidget* control) {
    control->setProperty(kActuaConUnaTecla, true);
}

void enfocarPaginaMostrada(QWidget* ventana) {
    QPointer<QWidget> vista(ventana);
    trasAsentar(ventana, [vista] {
        if (!vista || !vista->isVisible()) return;
        if (QWidget* pagina = paginaMostrada(vista)) enfocar(lugarDePagina(pagina));
    });
}

void instalarFocoDeVuelta(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new FocoDeVuelta(aplicacion));
}
