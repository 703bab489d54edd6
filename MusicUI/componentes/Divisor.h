#pragma once

#include <QWidget>

// A hairline between two rows of a list, starting `sangria` from the leading edge (where the
// rows' text starts), in the secondary fill colour.
class Divisor : public QWidget {
    Q_OBJECT
public:
    explicit Divisor(int sangria, QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int sangria_;
};
