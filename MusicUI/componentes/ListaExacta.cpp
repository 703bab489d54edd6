#include "MusicUI/componentes/ListaExacta.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

ListaExacta::ListaExacta(QWidget* padre)
    : QComboBox(padre) {
    view()->installEventFilter(this);
}

QString ListaExacta::textoDeBusqueda(const QKeyEvent& evento) const {
    const QString texto = evento.text();
    if (texto.isEmpty() || !texto.at(0).isPrint()) return {};
    if (evento.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    // Space alone opens the list, as in any choice list.
    if (texto == QStringLiteral(" ") && (buscado_.isEmpty() || !reloj_.isValid() ||
                                         reloj_.elapsed() > QApplication::keyboardInputInterval()))
        return {};
    return texto;
}

int ListaExacta::buscar(const QString& tecleado) {
    if (!reloj_.isValid() || reloj_.elapsed() > QApplication::keyboardInputInterval())
        buscado_.clear();
    reloj_.start();
    const auto hallar = [this](const QString& buscado) {
        int prefijo = -1;
        for (int i = 0; i < count(); ++i) {
            if (!(model()->flags(model()->index(i, modelColumn())) & Qt::ItemIsEnabled)) continue;
            const QString texto = itemText(i);
            if (texto.compare(buscado, Qt::CaseInsensitive) == 0) return i;
            if (prefijo < 0 && texto.startsWith(buscado, Qt::CaseInsensitive)) prefijo = i;
        }
        return prefijo;
    };
    buscado_ += tecleado;
    int fila = hallar(buscado_);
    if (fila < 0) {
        // A new word: the keys typed before no longer lead anywhere.
        buscado_ = tecleado;
        fila = hallar(buscado_);
    }
    return fila;
}

void ListaExacta::keyPressEvent(QKeyEvent* evento) {
    const QString texto = textoDeBusqueda(*evento);
    if (texto.isEmpty()) return QComboBox::keyPressEvent(evento);
    evento->accept();
    const int fila = buscar(texto);
    if (fila < 0 || fila == currentIndex()) return;
    setCurrentIndex(fila);
    emit activated(fila);
    emit textActivated(itemText(fila));
}

bool ListaExacta::eventFilter(QObject* objeto, QEvent* evento) {
    // With the list open, typing moves the highlighted row; Enter chooses it.
    if (objeto == view() && evento->type() == QEvent::KeyPress) {
        const QString texto = textoDeBusqueda(*static_cast<QKeyEvent*>(evento));
        if (!texto.isEmpty()) {
            const int fila = buscar(texto);
            if (fila >= 0) view()->setCurrentIndex(model()->index(fila, modelColumn()));
            return true;
        }
    }
    return QComboBox::eventFilter(objeto, evento);
}
