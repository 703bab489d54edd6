#pragma once

#include "MusicCore/Asignacion.h"

#include <functional>

class QPushButton;
class QWidget;

// "No puedo" and the prominent "Confirmar" of an answer to assignments; each click hands its
// answer to `responder`. Neither reacts to Enter.
struct BotonesRespuesta {
    QPushButton* noPuedo;
    QPushButton* confirmar;
};
BotonesRespuesta botonesRespuesta(QWidget* padre,
                                  std::function<void(Asignacion::Estado)> responder);
