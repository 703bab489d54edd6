#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// A text in at most `lineas` wrapped lines, always that tall; the last line ends in "…" when
// the text goes on, and the whole text is then the tooltip.
class TextoRecortado : public QWidget {
    Q_OBJECT
public:
    TextoRecortado(const QString& texto, int lineas, QWidget* padre = nullptr);

    QString texto() const { return texto_; }
    // The lines drawn for the current width.
    QStringList lineasMostradas() const;
    bool recortado() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    QStringList partir(int ancho) const;
    void actualizarAyuda();

    QString texto_;
    int lineas_;
};
