#pragma once

#include "MusicCore/Cancion.h"
#include "MusicCore/Escenario.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class HojaAcordes;
class QBoxLayout;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Store;

// The window's full-screen state as the stage uses it: the key window, whether a window is
// full screen and toggling it. The platform's by default; tests may stand in.
struct PantallaCompleta {
    std::function<QWidget*()> ventanaClave;
    std::function<bool(QWidget*)> completa;
    std::function<void(QWidget*)> alternar;

    static PantallaCompleta sistema();
};

// The dots of the bottom bar, one per song, the one on stage filled; a click chooses a song.
class PuntosEscenario : public QWidget {
    Q_OBJECT
public:
    explicit PuntosEscenario(QWidget* padre = nullptr);
    void mostrar(qsizetype total, qsizetype actual);
    // The centre of a dot, for clicks.
    QPoint centro(qsizetype i) const;
    QSize sizeHint() const override;

signals:
    void elegido(qsizetype indice);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;

private:
    qsizetype total_ = 0;
    qsizetype actual_ = 0;
};

// Stage mode: the songs of a stage session one at a time over the whole window, large, on
// black, in the chosen keys; turned with the arrow keys, a pedal sending them, the bottom bar
// or a sideways swipe; a long song pages with Space and the page keys. Key changes last only
// while the view is shown; the size ("escenarioTamano") and lyrics-only ("escenarioSoloLetra")
// are settings. The view takes the window full screen when it comes on screen (only in the
// active window; a window not yet activated, as at start-up, once it is) and leaves it on
// closing if it entered it. It closes by clearing the store's session.
class ModoEscenario : public QWidget {
    Q_OBJECT
public:
    // The lyrics area's last metrics: scroll offset, visible height and content height.
    struct Medida {
        qreal y = 0;
        qreal alto = 0;
        qreal contenido = 0;
        friend bool operator==(const Medida&, const Medida&) = default;
    };
    // What a page step does: scroll to `y`, or go `cancion` songs on (+1 or −1).
    struct Paso {
        std::optional<qreal> y;
        int cancion = 0;
        friend bool operator==(const Paso&, const Paso&) = default;
    };

    ModoEscenario(Store& store, const Escenario& escenario, QWidget* padre = nullptr);

    const Escenario& escenario() const { return escenario_; }
    qsizetype indice() const { return indice_; }
    const QStringList& tonos() const { return tonos_; }
    // The key in use for the song on stage.
    QString tono() const;
    // The song on stage; none when its piece names a song no longer in the library.
    std::optional<Cancion> cancion() const;
    // The title of the song of a piece; none out of range or when the song is gone.
    std::optional<QString> titulo(qsizetype indice) const;
    double tamano() const { return tamano_; }
    bool soloLetra() const { return soloLetra_; }
    bool compacta() const { return compacta_; }
    bool entreAPantallaCompleta() const { return entreAPantallaCompleta_; }
    Medida medida() const;
    // The text size the sheet is drawn at now.
    qreal tamanoMostrado() const;

    void ir(qsizetype indice);
    void pagina(int direccion);
    void moverTono(int semitonos);
    void cerrar();
    void cambiarTamano(double paso);
    void setSoloLetra(bool soloLetra);

    // The largest size up to `tamano` at which `caracteres` fixed-pitch characters fit `ancho`
    // (0.61 em each), never below 10; `tamano` itself with lyrics only or nothing to fit.
    static qreal ajustar(qsizetype caracteres, qreal ancho, qreal tamano, bool soloLetra);
    // One page forward (`direccion` > 0) or back from the metrics `m`.
    static Paso paginar(const Medida& m, int direccion);

    static void setPantallaCompleta(PantallaCompleta pantalla);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QWidget* crearBarraSuperior();
    QWidget* crearArea();
    QWidget* crearBarraInferior();
    void aparecer();
    void entrarEnPantallaCompleta(QWidget* clave);
    void salirDePantallaCompleta();
    void mostrar();
    void mostrarEncabezado();
    void mostrarBarraInferior();
    // The size a text `caracteres` wide gets in the lyrics area now.
    qreal tamanoPara(qsizetype caracteres) const;
    void ajustarTamano();
    void ajustarCompacta();
    void irArriba();

    Store& store_;
    Escenario escenario_;
    qsizetype indice_ = 0;
    QStringList tonos_;
    double tamano_ = 30;
    bool soloLetra_ = false;
    bool compacta_ = false;
    bool aparecido_ = false;
    bool entreAPantallaCompleta_ = false;
    std::optional<QPoint> arrastre_;

    QBoxLayout* barra_ = nullptr;
    QBoxLayout* filaControles_ = nullptr;
    QWidget* barraSuperior_ = nullptr;
    QLabel* tituloEtiqueta_ = nullptr;
    QLabel* detalle_ = nullptr;
    QLabel* tonoEtiqueta_ = nullptr;
    QPushButton* soloLetraBoton_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* relleno_ = nullptr;
    HojaAcordes* hoja_ = nullptr;
    QToolButton* anterior_ = nullptr;
    PuntosEscenario* puntos_ = nullptr;
    QToolButton* siguiente_ = nullptr;
    QPointer<QPropertyAnimation> animacion_;
    // The window waited on for its first activation, to go full screen then.
    QPointer<QWidget> esperaActivacion_;
};
