#pragma once

#include <QFrame>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class Actualizaciones;
class QLabel;
class QProgressBar;
class QPushButton;

// The updater's notice at the foot of the sidebar, above the church card: nothing while there
// is nothing to say; a spinner row while a check from the menu or an installation runs; a
// progress row while a release downloads and is prepared; a card with "Reiniciar ahora" when it
// is ready, or with "Descargar" when it must be fetched by hand. It follows the updater's state
// and progress. Each change of state slides the notice in from the bottom and fades it in;
// going back to nothing slides and fades it out (unless animations are off).
class AvisoActualizacion : public QWidget {
    Q_OBJECT
public:
    explicit AvisoActualizacion(Actualizaciones& act, QWidget* padre = nullptr);

    // "13 %" for 0.125: the fraction in whole percent, halves away from zero.
    static QString porcentaje(double avance);

    // The slide and fade under way, if any.
    QParallelAnimationGroup* animacion() const { return animacion_; }

private:
    void construir();
    void actualizar();
    void actualizarAvance();
    // The card's red line for a download address that did not open.
    void sinNavegador();
    // Height from where it stands (0 when it was hidden) to its full height, fading in; or to
    // nothing, fading out, and then hidden.
    void entrar(bool estabaVisible);
    void salir();
    void animar(int hasta, qreal opacidad, bool ocultarAlFinal);
    void pararAnimacion();

    Actualizaciones& act_;
    QFrame* fila_ = nullptr;
    QLabel* textoFila_ = nullptr;
    QFrame* progreso_ = nullptr;
    QLabel* tituloProgreso_ = nullptr;
    QLabel* detalleProgreso_ = nullptr;
    QProgressBar* barra_ = nullptr;
    QFrame* tarjeta_ = nullptr;
    QLabel* tituloTarjeta_ = nullptr;
    QLabel* textoTarjeta_ = nullptr;
    QLabel* errorTarjeta_ = nullptr;
    QPushButton* boton_ = nullptr;
    QPointer<QParallelAnimationGroup> animacion_;
    int tipoMostrado_ = -1;
};
