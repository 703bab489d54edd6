#include "MusicUI/componentes/FocoEnPlanos.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/ListaElidida.h"

#include <QApplication>
#include <QCheckBox>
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

// A tool button's or a check box's focus frame is a faint square inside it, hardly seen on a
// page's toolbar and not at all in dark.
bool marcoTenue(const QWidget* widget) {
    return qobject_cast<const QToolButton*>(widget) || qobject_cast<const QCheckBox*>(widget);
}

class FocoEnPlanos : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The ring around the whole button, as on the application's other controls. Drawn here
    // for a button the style paints...
    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* pintor,
                     const QWidget* widget) const override {
        // A closed choice list's entry cut with "…" where it is drawn, not clipped mid-letter.
        if (const auto* lista = qstyleoption_cast<const QStyleOptionComboBox*>(opcion);
            elemento == CE_ComboBoxLabel && lista && !lista->editable) {
            QStyleOptionComboBox cortada(*lista);
            cortada.currentText = entradaQueCabe(*lista, *this, widget, pintor->fontMetrics());
            QProxyStyle::drawControl(elemento, &cortada, pintor, widget);
            return;
        }
        QProxyStyle::drawControl(elemento, opcion, pintor, widget);
        // A framed button's own outline is a 1 px line in a light shade of the selection colour,
        // near 2.8:1 on a light card: the ring goes over it, where the style shows the focus.
        const bool conTeclado =
            (opcion->state & State_HasFocus) && (opcion->state & State_KeyboardFocusChange);
        if (elemento == CE_PushButton && widget &&
            ((plano(widget) || porDefecto(widget)) ? (opcion->state & State_HasFocus) : conTeclado))
            Estilo::pintarFoco(*pintor, widget->rect(), 6, opcion->palette);
    }
    // A choice list's focus is an outline in the selection colour, which a dark scheme makes
    // deep: the ring goes round it.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* opcion,
                            QPainter* pintor, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, opcion, pintor, widget);
        if (control == CC_ComboBox && widget && (opcion->state & State_HasFocus))
            Estilo::pintarFoco(*pintor, widget->rect(), 6, opcion->palette);
    }
    // ...and in place of the focus frame a style sheet (or a tool button) asks for.
    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                       const QWidget* widget) const override {
        if (elemento == PE_FrameFocusRect && (plano(widget) || marcoTenue(widget))) {
            Estilo::pintarFoco(*pintor, widget->rect(), 6, opcion->palette);
            return;
        }
        // A framed button's focus outline is drawn in the selection colour: the brand's, even
        // where a desktop theme has handed the button a palette of its own with its deep one.
        if (const auto* boton = qstyleoption_cast<const QStyleOptionButton*>(opcion);
            elemento == PE_PanelButtonCommand && boton && (boton->state & State_HasFocus)) {
            QStyleOptionButton conMarca(*boton);
            conMarca.palette.setColor(QPalette::Highlight, colorVelkaro());
            QProxyStyle::drawPrimitive(elemento, &conMarca, pintor, widget);
            return;
        }
        QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
        // A framed field's focus is an outline in the selection colour, deep in a dark scheme
        // and lost on a dark card (a sheet's search): the ring goes on its edge.
        if (elemento == PE_FrameLineEdit && widget && (opcion->state & State_HasFocus))
            Estilo::pintarFoco(*pintor, widget->rect(), 4, opcion->palette);
    }
};

// The focus ring of a control drawn by a layer above its children, which would cover a ring
// the control paints itself (a scroll area's viewport, a row's date tile). It lets the mouse
// through.
class MarcoFoco : public QWidget {
public:
    MarcoFoco(QWidget* control, qreal radio, const QMargins& margen)
        : QWidget(control)
        , control_(control)
        , radio_(radio)
        , margen_(margen) {
        setObjectName(QStringLiteral("marcoFoco"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        setGeometry(control->rect());
        setVisible(control->hasFocus());
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == control_) {
            switch (evento->type()) {
            case QEvent::Resize:
                setGeometry(control_->rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                setVisible(control_->hasFocus());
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
        Estilo::pintarFoco(p, QRectF(rect().marginsRemoved(margen_)), radio_, palette());
    }

private:
    QWidget* control_;
    qreal radio_;
    QMargins margen_;
};

} // namespace

void instalarFocoEnPlanos() {
    QStyle* actual = QApplication::style();
    if (!actual || dynamic_cast<FocoEnPlanos*>(actual)) return;
    // By name: a proxy would own the style it wraps, and the application deletes the style it
    // replaces.
    QApplication::setStyle(new FocoEnPlanos(actual->name()));
}

void marcarFoco(QWidget* control, qreal radio, const QMargins& margen) {
    new MarcoFoco(control, radio, margen);
}
