#include "MusicUI/componentes/FocoDeVuelta.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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

// The page a widget lives on: a section's page, else its window (a sheet, the sign-in).
QWidget* paginaDe(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->inherits("Pagina") || p->isWindow()) return p;
    return nullptr;
}

// The section's page shown in `ventana`, if any.
QWidget* paginaMostrada(QWidget* ventana) {
    for (QWidget* w : ventana->findChildren<QWidget*>())
        if (w->inherits("Pagina") && w->isVisible()) return w;
    return nullptr;
}

// The Tab stop after `w`, as Qt moves the focus on from a widget being disabled.
QWidget* siguienteParada(QWidget* w) {
    for (QWidget* p = w->nextInFocusChain(); p && p != w; p = p->nextInFocusChain())
        if (p->window() == w->window() && p->isEnabled() && p->isVisible() &&
            (p->focusPolicy() & Qt::TabFocus))
            return p;
    return nullptr;
}

// What held the focus, kept to find its place again once it is gone.
struct Regreso {
    QPointer<QWidget> destino;
    QString nombre;
    QByteArray clase;
    qsizetype lugar = 0;                   // among the page's widgets of that class and name
    QList<QPointer<QWidget>> contenedores; // nearest first, up to the page
    QPointer<QWidget> pagina;
    // Where the focus waits meanwhile; the way back applies only while it is still there.
    QPointer<QWidget> espera;
};

QList<QWidget*> parecidos(QWidget* pagina, const QString& nombre, const QByteArray& clase,
                          const QWidget* salvo = nullptr) {
    QList<QWidget*> r;
    if (nombre.isEmpty()) return r;
    for (QWidget* w : pagina->findChildren<QWidget*>(nombre))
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
            0,
            parecidos(r.pagina, r.nombre, r.clase, saliendo ? saliendo : destino).indexOf(destino));
        for (QWidget* p = destino->parentWidget(); p && p != r.pagina; p = p->parentWidget())
            r.contenedores.append(p);
    }
    return r;
}

// Gives the focus back as the header tells; false when no place is left on the page.
bool devolver(const Regreso& r) {
    QWidget* pagina = r.pagina;
    if (!pagina) return false;
    QWidget* elegido = nullptr;
    if (r.destino && tomaFoco(r.destino, pagina)) elegido = r.destino;
    if (!elegido) {
        QList<QWidget*> otros;
        for (QWidget* w : parecidos(pagina, r.nombre, r.clase))
            if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) otros.append(w);
        if (!otros.isEmpty()) elegido = otros.at(std::min(r.lugar, otros.size() - 1));
    }
    for (qsizetype i = 0; !elegido && i < r.contenedores.size(); ++i) {
        QWidget* c = r.contenedores.at(i);
        if (!c || !aLaVista(c, pagina)) continue;
        if (QWidget* regreso = regresoDe(c); regreso && tomaFoco(regreso, pagina))
            elegido = regreso;
    }
    // A toolbar item lives in the window's bar, not on its page: gone with its page (a sheet
    // that opened another), the page shown now stands in for it.
    if (!elegido && pagina->isWindow()) elegido = paginaMostrada(pagina);
    // Else the page itself: no ring on a control nobody chose, and Tab goes on from its top.
    if (!elegido && pagina->isVisible()) elegido = pagina;
    if (!elegido) return false;
    elegido->setFocus(Qt::OtherFocusReason);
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
        case QEvent::Show:
            if (!evento->spontaneous()) alAbrir(w);
            break;
        case QEvent::Hide:
            if (evento->spontaneous()) break;
            if (w->isWindow())
                alCerrar(w);
            else
                alOcultar(w);
            break;
        case QEvent::FocusOut:
            // Qt moves the focus off a widget being disabled before telling anyone: the loss
            // shows only here, on a widget already disabled.
            if (perdidoAlDeshabilitar(w, evento)) esperar(w, true);
            break;
        case QEvent::EnabledChange:
            if (w->isEnabled() && espera_ && espera_->destino == w) volverSiEspera();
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
        QWidget* dueno = dialogo->parentWidget() ? dialogo->parentWidget()->window() : nullptr;
        QWidget* foco = dueno ? dueno->focusWidget() : QApplication::focusWidget();
        if (!foco || foco == dialogo || dialogo->isAncestorOf(foco)) return;
        if (!abiertos_.contains(dialogo))
            connect(dialogo, &QObject::destroyed, this,
                    [this, dialogo] { abiertos_.remove(dialogo); });
        abiertos_.insert(dialogo, recordar(foco));
    }

    void alCerrar(QWidget* w) {
        const auto it = abiertos_.find(w);
        if (it == abiertos_.end()) return;
        Regreso r = it.value();
        abiertos_.erase(it);
        // Set now, the focus is there when the window becomes active again...
        if (r.destino && r.pagina && tomaFoco(r.destino, r.pagina)) {
            r.destino->setFocus(Qt::OtherFocusReason);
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
        QWidget* pagina = paginaDe(foco);
        if (!pagina || pagina == w || w->isAncestorOf(pagina)) return;
        esperar(foco, false, w);
    }

    // Keeps the focus waiting on the nearest container outside `fuera` and looks for its place
    // again: at once when the widget comes back enabled, else once the page has settled.
    void esperar(QWidget* foco, bool deshabilitado, QWidget* fuera = nullptr) {
        auto r = std::make_shared<Regreso>(recordar(foco, fuera));
        if (!r->pagina) return;
        QWidget* sitio = (fuera ? fuera : foco)->parentWidget();
        while (sitio && sitio != r->pagina &&
               (sitio->focusProxy() || !sitio->isEnabled() || quitado(sitio)))
            sitio = sitio->parentWidget();
        if (!sitio) return;
        r->espera = sitio;
        espera_ = r;
        // After a disabling the focus is already elsewhere; taken back once Qt is done, if
        // where Qt put it (the next Tab stop, or nowhere) is still where it is.
        const auto tomar = [this, r, deshabilitado] {
            if (espera_ != r || !r->espera) return;
            if (deshabilitado && r->destino) {
                QWidget* ahora = r->espera->window()->focusWidget();
                if (ahora && ahora != siguienteParada(r->destino)) {
                    espera_.reset();
                    return;
                }
            }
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

    QMap<QWidget*, Regreso> abiertos_;
    std::shared_ptr<Regreso> espera_;
};

} // namespace

void setFocoDeRegreso(QWidget* contenedor, QWidget* regreso) {
    contenedor->setProperty(kRegreso, QVariant::fromValue<QObject*>(regreso));
}

void instalarFocoDeVuelta(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new FocoDeVuelta(aplicacion));
}
