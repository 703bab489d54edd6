#include "MusicUI/componentes/Botones.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/FocoDeVuelta.h"

#include <QPushButton>

BotonesRespuesta botonesRespuesta(QWidget* padre,
                                  std::function<void(Asignacion::Estado)> responder) {
    BotonesRespuesta b{new QPushButton(QStringLiteral("No puedo"), padre),
                       new QPushButton(QStringLiteral("Confirmar"), padre)};
    b.noPuedo->setObjectName(QStringLiteral("noPuedo"));
    b.confirmar->setObjectName(QStringLiteral("confirmar"));
    b.confirmar->setProperty("prominente", true);
    Estilo::estiloPrincipal(b.confirmar);
    for (QPushButton* boton : {b.noPuedo, b.confirmar}) {
        boton->setAutoDefault(false);
        boton->setMinimumHeight(32);
        setActuaConUnaTecla(boton);
    }
    QObject::connect(b.noPuedo, &QPushButton::clicked, padre,
                     [responder] { responder(Asignacion::Estado::declinado); });
    QObject::connect(b.confirmar, &QPushButton::clicked, padre,
                     [responder] { responder(Asignacion::Estado::confirmado); });
    return b;
}
