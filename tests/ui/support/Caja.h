#pragma once

#include <QSize>
#include <QWidget>

// A widget of a fixed size, ideal and minimum, for the layouts' tests.
class Caja : public QWidget {
public:
    explicit Caja(QSize tamano, QWidget* padre = nullptr)
        : QWidget(padre)
        , tamano_(tamano) {}
    QSize sizeHint() const override { return tamano_; }
    QSize minimumSizeHint() const override { return tamano_; }

private:
    QSize tamano_;
};
