#include "MusicUI/shell/Paginas.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Store.h"
#include "MusicUI/acceso/Acceso.h"
#include "MusicUI/calendario/VistaCalendario.h"
#include "MusicUI/canciones/Biblioteca.h"
#include "MusicUI/canciones/HojaCancion.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Pagina.h"
#include "MusicUI/equipos/DetalleEquipo.h"
#include "MusicUI/equipos/ListaEquipos.h"
#include "MusicUI/escenario/ModoEscenario.h"
#include "MusicUI/eventos/DetalleEvento.h"
#include "MusicUI/eventos/ListaEventos.h"
#include "MusicUI/inicio/Inicio.h"
#include "MusicUI/personas/DetallePersona.h"
#include "MusicUI/personas/ListaPersonas.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The title of a target's page as the current data name it; empty when the record is gone.
QString tituloDestino(const Store& store, const Destino& destino) {
    switch (destino.caso) {
    case Destino::Caso::instancia:
        if (const auto instancia = actual(store, destino.instancia))
            return instancia->evento.titulo;
        return {};
    case Destino::Caso::cancion:
        if (const auto cancion = ::cancion(store, destino.id)) return cancion->titulo;
        return {};
    case Destino::Caso::equipo:
        if (const auto equipo = ::equipo(store, destino.id)) return equipo->nombre;
        return {};
    case Destino::Caso::persona:
        if (const auto miembro = ::miembro(store, destino.id)) return miembro->nombre;
        return {};
    }
    return {};
}

} // namespace

Pagina* crearRaiz(Store& store, Seccion seccion) {
    if (seccion == Seccion::inicio) return new VistaInicio(store);
    if (seccion == Seccion::canciones) return new Biblioteca(store);
    if (seccion == Seccion::eventos) return new ListaEventos(store);
    if (seccion == Seccion::calendario) return new VistaCalendario(store);
    if (seccion == Seccion::equipos) return new ListaEquipos(store);
    if (seccion == Seccion::personas) return new ListaPersonas(store);
    return new PaginaVacia(nombre(seccion));
}

bool existeDestino(const Store& store, const Destino& destino) {
    switch (destino.caso) {
    case Destino::Caso::instancia:
        return actual(store, destino.instancia).has_value();
    case Destino::Caso::cancion:
        return cancion(store, destino.id).has_value();
    case Destino::Caso::equipo:
        return equipo(store, destino.id).has_value();
    case Destino::Caso::persona:
        return miembro(store, destino.id).has_value();
    }
    return false;
}

Pagina* crearDestino(Store& store, const Destino& destino) {
    if (!existeDestino(store, destino)) return nullptr;
    if (destino.caso == Destino::Caso::cancion)
        return new HojaCancion(store, *cancion(store, destino.id), destino.tono);
    if (destino.caso == Destino::Caso::instancia)
        return new DetalleEvento(store, destino.instancia);
    if (destino.caso == Destino::Caso::equipo) return new DetalleEquipo(store, destino.id);
    if (destino.caso == Destino::Caso::persona) return new DetallePersona(store, destino.id);
    auto* pagina = new PaginaVacia(tituloDestino(store, destino));
    // The page follows its record: a renamed event or song shows its new title.
    QObject::connect(&store, &Store::datosCambiados, pagina, [pagina, &store, destino] {
        pagina->setTitulo(tituloDestino(store, destino));
    });
    return pagina;
}

QWidget* crearAcceso(Store& store) {
    auto* vista = new VistaAcceso(store);
    vista->setObjectName(QStringLiteral("acceso"));
    return vista;
}

QWidget* crearSinIglesia(Store& store) {
    auto* vista = new VistaSinIglesia(store);
    vista->setObjectName(QStringLiteral("sinIglesia"));
    return vista;
}

QWidget* crearEscenario(Store& store, const Escenario& escenario) {
    return new ModoEscenario(store, escenario);
}
