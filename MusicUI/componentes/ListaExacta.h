#pragma once

#include <QComboBox>
#include <QElapsedTimer>

// A choice list whose keyboard search prefers an entry that is exactly what was typed over one
// that only starts with it: in a list of keys, "A" picks "A", not the "Ab" before it. Without an
// exact entry it picks the first that starts with the text. Works closed and with the list open.
class ListaExacta : public QComboBox {
    Q_OBJECT
public:
    explicit ListaExacta(QWidget* padre = nullptr);

    // The row the typed text picks, or -1; the text builds up while keys come quickly.
    int buscar(const QString& tecleado);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // The typed text of a key press, or empty when it is no search (a shortcut, Space alone).
    QString textoDeBusqueda(const QKeyEvent& evento) const;

    QString buscado_;
    QElapsedTimer reloj_;
};
