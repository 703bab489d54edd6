#include "MusicUI/componentes/Botones.h"

#include "MusicUI/componentes/Estilo.h"

#include <QPushButton>

void hacerProminente(QPushButton* boton) {
    const QColor marca = colorVelkaro();
    boton->setProperty("prominente", true);
    boton->setAutoDefault(false);
    boton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                       "7px; padding: 7px 16px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { background: %4; }")
            .arg(marca.name(), marca.lighter(110).name(), marca.darker(120).name(),
                 marca.lighter(150).name()));
}

BotonesRespuesta botonesRespuesta(QWidget* padre,
                                  std::function<void(Asignacion::Estado)> responder) {
    BotonesRespuesta b{new QPushButton(QStringLiteral("No puedo"), padre),
                       new QPushButton(QStringLiteral("Confirmar"), padre)};
    b.noPuedo->setObjectName(QStringLiteral("noPuedo"));
    b.confirmar->setObjectName(QStringLiteral("confirmar"));
    hacerProminente(b.confirmar);
    for (QPushButton* boton : {b.noPuedo, b.confirmar}) {
        boton->setAutoDefault(false);
        boton->setMinimumHeight(32);
    }
    QObject::connect(b.noPuedo, &QPushButton::clicked, padre,
                     [responder] { responder(Asignacion::Estado::declinado); });
    QObject::connect(b.confirmar, &QPushButton::clicked, padre,
                     [responder] { responder(Asignacion::Estado::confirmado); });
    return b;
}
