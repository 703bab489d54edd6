#pragma once

#include <QWidget>

// An indeterminate progress indicator: an arc turning in the brand colour, `lado` pixels
// across, centred in the widget.
class Indicador : public QWidget {
    Q_OBJECT
public:
    explicit Indicador(int lado = 28, QWidget* padre = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int lado_;
    int angulo_ = 0;
};
