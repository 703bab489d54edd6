#pragma once

#include <QLabel>
#include <QString>

class QLayout;
class QTextLayout;

// Labels for user data that has to fit: a one-line text elided to its width, and word-wrapped
// texts that take the width they are given and grow in height with it.

// One line of plain text that ends with "…" when it does not fit, and then shows the whole text
// as its tooltip. Its minimum width is that of the ellipsis, so a layout may squeeze it.
class EtiquetaElidida : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaElidida(const QString& texto = QString(), QWidget* padre = nullptr);

    // Where the text is cut: at its end unless set (file names keep their extension with
    // Qt::ElideMiddle).
    void setElision(Qt::TextElideMode modo);
    // Whether the text is cut at the current width.
    bool elidida() const;
    // The text as drawn at the current width.
    QString textoVisible() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    void sincronizarAyuda();

    Qt::TextElideMode modo_ = Qt::ElideRight;
};

// A plain-text label that wraps at word boundaries. It asks for the width of its text on one
// line, so a short text hugs it (marks after it stay beside it) and a long one takes all the
// width its row can give before it wraps; its height follows heightForWidth. In a row, give it
// the stretch, or put a stretch after the widgets that follow it.
// A word wider than the label (a long name without spaces) breaks inside, so that no word longer
// than a dozen letters decides how narrow the label may get.
class TextoAjustado : public QLabel {
    Q_OBJECT
public:
    explicit TextoAjustado(const QString& texto = QString(), QWidget* padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    // The room for the text in a label `ancho` wide.
    int anchoDeTexto(int ancho) const;
    // The widest word of the text in the label's font (measured once per text and font).
    int palabraMasAncha() const;
    // Lays the text out in lines `ancho` wide, breaking inside words that do not fit; its height.
    qreal disponer(QTextLayout& diseno, int ancho) const;

    mutable QString claveMedida_;
    mutable int palabraMasAncha_ = 0;
};

QLabel* etiquetaAjustada(const QString& texto, QWidget* padre = nullptr);
