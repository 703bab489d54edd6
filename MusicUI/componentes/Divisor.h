#pragma once

#include "MusicUI/componentes/Estilo.h"

#include <QWidget>

// A hairline between two rows of a list, starting `sangria` from the leading edge (where the
// rows' text starts), in the secondary fill colour unless told otherwise. Painted from the
// palette, so it follows a change between light and dark.
class Divisor : public QWidget {
    Q_OBJECT
public:
    explicit Divisor(int sangria, QWidget* padre = nullptr,
                     Estilo::Nivel nivel = Estilo::Nivel::secundario);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int sangria_;
    Estilo::Nivel nivel_;
};
