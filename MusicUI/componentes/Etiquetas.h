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
    // For a name beside a title in a row: asks for at most about `ideal` average characters, so
    // that the title keeps the larger share, and for `minimo` at least, so that it never shrinks
    // to a bare "…" (its whole text when shorter; 0: no bound).
    void setCaracteres(int ideal, int minimo);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    bool event(QEvent* evento) override;

private:
    void sincronizarAyuda();

    // The width of `caracteres` average characters, or 0 for none.
    int anchoDe(int caracteres) const;

    Qt::TextElideMode modo_ = Qt::ElideRight;
    int ideal_ = 0;
    int minimo_ = 0;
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
