#include "MusicUI/componentes/VistaElementos.h"

#include <QAbstractItemView>

void prepararVista(QAbstractItemView* vista) {
    vista->setTabKeyNavigation(false);
}
