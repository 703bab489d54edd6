#include "Pantallas.h"

#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/RuedaConFoco.h"

#include <QCoreApplication>

namespace {

// Screens see the application's own handling of the mouse wheel and its focus on flat buttons,
// as installed at start. The tests link this support whole, so it runs in each of them.
void comoAlArrancar() {
    instalarRuedaConFoco(QCoreApplication::instance());
    instalarFocoEnPlanos();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(comoAlArrancar)
