#include "MusicUI/componentes/RuedaConFoco.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

const QString kNombre = QStringLiteral("ruedaConFoco");

// The fields whose value the wheel steps.
bool tomaLaRueda(const QObject* objeto) {
    return qobject_cast<const QAbstractSpinBox*>(objeto) || qobject_cast<const QComboBox*>(objeto);
}

class RuedaConFoco : public QObject {
public:
    explicit RuedaConFoco(QObject* padre)
        : QObject(padre) {
        setObjectName(kNombre);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Polish && tomaLaRueda(objeto)) {
            // The application gives a wheel-focus field the focus before any filter sees the
            // wheel; a field reached by Tab or a click is all the wheel may step.
            auto* campo = static_cast<QWidget*>(objeto);
            if (campo->focusPolicy() == Qt::WheelFocus) campo->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (evento->type() != QEvent::Wheel || !tomaLaRueda(objeto)) return false;
        if (static_cast<QWidget*>(objeto)->hasFocus()) return false;
        // Kept from the field and left ignored: the application hands it on to the parents, up
        // to the scroll area under the pointer.
        evento->ignore();
        return true;
    }
};

} // namespace

void instalarRuedaConFoco(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new RuedaConFoco(aplicacion));
}
