#pragma once

#include "MusicCore/Asignacion.h"

#include <functional>

class QPushButton;
class QWidget;

// The filled brand-coloured look of a screen's main action ("Confirmar"). It comes from the
// style, not from being the default button: Enter must not trigger it.
void hacerProminente(QPushButton* boton);

// "No puedo" and the prominent "Confirmar" of an answer to assignments; each click hands its
// answer to `responder`.
struct BotonesRespuesta {
    QPushButton* noPuedo;
    QPushButton* confirmar;
};
BotonesRespuesta botonesRespuesta(QWidget* padre,
                                  std::function<void(Asignacion::Estado)> responder);
