#include "MusicUI/componentes/FocoEnPlanos.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/ListaElidida.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

namespace {

bool plano(const QWidget* widget) {
    const auto* boton = qobject_cast<const QPushButton*>(widget);
    return boton && boton->isFlat();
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
        if (elemento == CE_PushButton && plano(widget) && (opcion->state & State_HasFocus))
            Estilo::pintarFoco(*pintor, widget->rect(), 6);
    }
    // ...and in place of the focus frame a style sheet asks for.
    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                       const QWidget* widget) const override {
        if (elemento == PE_FrameFocusRect && plano(widget)) {
            Estilo::pintarFoco(*pintor, widget->rect(), 6);
            return;
        }
        QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
    }
};

} // namespace

void instalarFocoEnPlanos() {
    QStyle* actual = QApplication::style();
    if (!actual || dynamic_cast<FocoEnPlanos*>(actual)) return;
    // By name: a proxy would own the style it wraps, and the application deletes the style it
    // replaces.
    QApplication::setStyle(new FocoEnPlanos(actual->name()));
}
