#include "MusicUI/perfil/PerfilPropio.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/perfil/FotoEditable.h"
#include "MusicUI/perfil/SeccionCuenta.h"
#include "MusicUI/perfil/SeccionesMiPerfil.h"

#include <QPointer>

namespace perfil {

QWidget* crearFotoEditable(Store& store, const Miembro& yo, QWidget* padre) {
    auto* foto = new FotoEditable(store, yo, padre);
    // Follows the member's own changes (a new photo) while the page keeps it.
    const QString id = yo.id;
    QObject::connect(&store, &Store::datosCambiados, foto, [&store, foto, id] {
        if (const std::optional<Miembro> m = miembro(store, id)) foto->setMiembro(*m);
    });
    return foto;
}

QWidget* crearSeccionesMiPerfil(Store& store, QWidget* padre) {
    return new SeccionesMiPerfil(store, padre);
}

QWidget* crearSeccionCuenta(Store& store, QWidget* padre) {
    if (!store.servidor()) return nullptr;
    return new SeccionCuenta(store, padre);
}

} // namespace perfil
