#include "MusicUI/componentes/TeclaSostenida.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const QString kNombre = QStringLiteral("teclaSostenida");

bool esTeclaQueActua(int tecla) {
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space;
}

// Where the key goes into a text: a space into any editable field, a line break into a field of
// several lines. A single-line field's Return is its dialog's default button, or its own action.
bool escribe(const QObject* objeto, int tecla) {
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(objeto)) return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QTextEdit*>(objeto)) return !e->isReadOnly();
    if (tecla != Qt::Key_Space) return false;
    if (const auto* e = qobject_cast<const QLineEdit*>(objeto)) return !e->isReadOnly();
    if (const auto* c = qobject_cast<const QComboBox*>(objeto)) return c->isEditable();
    return false;
}

class TeclaSostenida : public QObject {
public:
    explicit TeclaSostenida(QObject* padre)
        : QObject(padre) {
        setObjectName(kNombre);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const bool presion = evento->type() == QEvent::KeyPress;
        if (!presion && evento->type() != QEvent::KeyRelease) return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (!esTeclaQueActua(tecla->key())) return false;
        // X11 repeats a held key as a release and a press at the same instant; Qt marks the pair
        // as a repeat only when the press has already arrived as it reads the release, which it
        // often has not. The press that comes at its release's instant is a repeat all the same.
        const bool repetida =
            tecla->isAutoRepeat() || (presion && tecla->timestamp() != 0 &&
                                      tecla->key() == soltada_ && tecla->timestamp() == cuando_);
        if (!presion) {
            soltada_ = tecla->key();
            cuando_ = tecla->timestamp();
        }
        // Seen first by the window, then by the widget that takes it (the focused one, or an open
        // menu), then by each parent it goes on to: judged at each widget, so that a repeat a
        // text field leaves to its parent goes no further.
        return repetida && objeto->isWidgetType() && !escribe(objeto, tecla->key());
    }

private:
    int soltada_ = 0;
    quint64 cuando_ = 0;
};

} // namespace

void instalarTeclaSostenida(QCoreApplication* aplicacion) {
    if (!aplicacion || aplicacion->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) return;
    aplicacion->installEventFilter(new TeclaSostenida(aplicacion));
}
