#include "MusicUI/componentes/FocoEnPlanos.h"

#include "MusicUI/componentes/Estilo.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

namespace {

bool plano(const QWidget* widget) {
    const auto* boton = qobject_cast<const QPushButton*>(widget);
    return boton && boton->isFlat();
}

// A sheet's default button ("Listo") wears the style's focus outline at all times, so taking
// the focus changed nothing on it.
bool porDefecto(const QWidget* widget) {
    const auto* boton = qobject_cast<const QPushButton*>(widget);
    return boton && boton->isDefault();
}

// A tool button's focus frame is a faint square inside it, hardly seen on a page's toolbar and
// not at all in dark.
bool botonDeHerramienta(const QWidget* widget) {
    return qobject_cast<const QToolButton*>(widget);
}

class FocoEnPlanos : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The ring around the whole button, as on the application's other controls. Drawn here
    // for a button the style paints...
    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* pintor,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(elemento, opcion, pintor, widget);
        if (elemento == CE_PushButton && (plano(widget) || porDefecto(widget)) &&
            (opcion->state & State_HasFocus))
            Estilo::pintarFoco(*pintor, widget->rect(), 6);
    }
    // ...and in place of the focus frame a style sheet (or a tool button) asks for.
    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                       const QWidget* widget) const override {
        if (elemento == PE_FrameFocusRect && (plano(widget) || botonDeHerramienta(widget))) {
            Estilo::pintarFoco(*pintor, widget->rect(), 6);
            return;
        }
        QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
    }
};

// The focus mark of a scroll area that is a Tab stop: the viewport and its content cover the
// whole area, so the ring is drawn by a layer above them that lets the mouse through.
class MarcoFoco : public QWidget {
public:
    explicit MarcoFoco(QAbstractScrollArea* area)
        : QWidget(area)
        , area_(area) {
        setObjectName(QStringLiteral("marcoFoco"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        area->installEventFilter(this);
        setGeometry(area->rect());
        setVisible(area->hasFocus());
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == area_) {
            switch (evento->type()) {
            case QEvent::Resize:
                setGeometry(area_->rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                setVisible(area_->hasFocus());
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(objeto, evento);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Estilo::pintarFoco(p, QRectF(rect()), 6);
    }

private:
    QAbstractScrollArea* area_;
};

} // namespace

void instalarFocoEnPlanos() {
    QStyle* actual = QApplication::style();
    if (!actual || dynamic_cast<FocoEnPlanos*>(actual)) return;
    // By name: a proxy would own the style it wraps, and the application deletes the style it
    // replaces.
    QApplication::setStyle(new FocoEnPlanos(actual->name()));
}

void marcarFoco(QAbstractScrollArea* area) {
    new MarcoFoco(area);
}
