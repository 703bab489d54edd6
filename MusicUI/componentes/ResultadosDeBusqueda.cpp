#include "MusicUI/componentes/ResultadosDeBusqueda.h"

#include "MusicUI/componentes/FocoDeVuelta.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace {

class ResultadosDeBusqueda : public QObject {
public:
    ResultadosDeBusqueda(QLineEdit* buscar, QWidget* resultados)
        : QObject(resultados)
        , buscar_(buscar)
        , resultados_(resultados) {
        buscar->installEventFilter(this);
        resultados->installEventFilter(this);
        setFocoDeRegreso(resultados, buscar);
        for (QObject* hijo : resultados->children())
            hijo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (!buscar_) return false;
        if (objeto == resultados_) {
            // New rows: each gets the keys, and the Tab order follows them once laid out.
            if (evento->type() == QEvent::ChildAdded)
                static_cast<QChildEvent*>(evento)->child()->installEventFilter(this);
            else if (evento->type() == QEvent::LayoutRequest)
                encadenar();
            return false;
        }
        if (evento->type() != QEvent::KeyPress) return false;
        auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const QList<QWidget*> filas = encadenar();
        if (objeto == buscar_) {
            if (tecla->key() != Qt::Key_Down || filas.isEmpty()) return false;
            filas.first()->setFocus(Qt::TabFocusReason);
            return true;
        }
        const qsizetype i = filas.indexOf(static_cast<QWidget*>(objeto));
        if (i < 0) return false;
        switch (tecla->key()) {
        case Qt::Key_Down:
            if (i + 1 < filas.size()) filas[i + 1]->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Up:
            (i > 0 ? filas[i - 1] : buscar_.data())->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // As Space does on every row: the row acts, the sheet's default button does not.
            QKeyEvent espacio(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(objeto, &espacio);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The rows shown, in the order made, put right after the search in the Tab order.
    QList<QWidget*> encadenar() const {
        QList<QWidget*> filas;
        for (QObject* hijo : resultados_->children()) {
            auto* w = qobject_cast<QWidget*>(hijo);
            // A new row is not shown yet; an old one on its way out was hidden.
            const bool quitada =
                w && w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (w && !w->isWindow() && !quitada && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus))
                filas.append(w);
        }
        QWidget* anterior = buscar_;
        for (QWidget* fila : std::as_const(filas)) {
            if (anterior->nextInFocusChain() != fila) QWidget::setTabOrder(anterior, fila);
            anterior = fila;
        }
        return filas;
    }

    // As a widget: it is asked about while being destroyed, no longer a line edit by then.
    QPointer<QWidget> buscar_;
    QWidget* resultados_;
};

} // namespace

void enlazarResultados(QLineEdit* buscar, QWidget* resultados) {
    new ResultadosDeBusqueda(buscar, resultados);
}
