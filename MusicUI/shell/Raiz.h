#pragma once

#include "MusicStore/Store.h"
#include "MusicUI/componentes/RefrescoAgrupado.h"
#include "MusicUI/shell/BarraLateral.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Pagina;
class QLabel;

class QStackedWidget;
class QToolButton;
class QHBoxLayout;

// The detail column's navigation stack for the shown section: the section's root screen and
// one page per target of the section's stack in the store. It follows the store: a push or pop
// keeps the pages of the unchanged bottom part (and their state) and rebuilds from the first
// difference; another section replaces every page. Rebuilds run queued, so that the widget
// whose click started a change is never deleted inside its own signal.
class PilaNavegacion : public QWidget {
    Q_OBJECT
public:
    explicit PilaNavegacion(Store& store, QWidget* padre = nullptr);

    Seccion seccion() const { return seccion_; }
    // The root page first, then one page per route.
    QList<Pagina*> paginas() const;
    Pagina* arriba() const;
    bool puedeVolver() const { return !destinos_.isEmpty(); }

    // Back: stores the section's stack without its last target.
    void atras();
    // Follows the store at once (the store's signals do it queued).
    void refrescar();

signals:
    // Another page is on top.
    void arribaCambiada();

private:
    struct Entrada {
        Destino destino;
        bool encontrado = false;
        Pagina* pagina = nullptr;
    };
    void programar();
    void quitar(Pagina* pagina);

    Store& store_;
    QStackedWidget* pila_;
    bool hayRaiz_ = false;
    RefrescoAgrupado refresco_{this, &PilaNavegacion::refrescar};
    Seccion seccion_ = Seccion::inicio;
    Pagina* raiz_ = nullptr;
    QList<Entrada> destinos_;
};

// The toolbar over the detail column: a back button, the top page's title and its items.
class BarraNavegacion : public QWidget {
    Q_OBJECT
public:
    explicit BarraNavegacion(QWidget* padre = nullptr);

    // Shows this page's title and items; the back button shows only when `puedeVolver`.
    void mostrar(Pagina* pagina, bool puedeVolver);
    QToolButton* botonAtras() const { return atras_; }
    QString titulo() const;
    // The items on the bar now (the top page's).
    QList<QWidget*> elementos() const;

signals:
    void volver();

protected:
    void resizeEvent(QResizeEvent* evento) override;

private:
    void devolver();
    void actualizar();
    void ajustarAlAncho();

    QToolButton* atras_;
    QLabel* titulo_;
    QHBoxLayout* elementos_;
    QPointer<Pagina> pagina_;
    QList<QPointer<QWidget>> prestados_;
    // The borrowed buttons that show their text beside the icon while the bar has room.
    QList<QPointer<QToolButton>> plegables_;
    bool ajustando_ = false;
};

// The content of a window: by the store's phase a busy indicator, the sign-in screen, the
// no-church screen or the main split view (sidebar and navigation stack); the stage view over
// everything while a stage session is open; and the store's error and note as alerts.
class VistaRaiz : public QWidget {
    Q_OBJECT
public:
    // The column a one-column layout would show: only this belongs to one window.
    enum class Columna { barra, detalle };

    VistaRaiz(Store& store, bool preferirBarra, QWidget* padre = nullptr);

    Store& store() const { return store_; }
    Columna columna() const { return columna_; }
    void setColumna(Columna columna) { columna_ = columna; }

    // What shows now, and for which phase.
    QWidget* contenido() const { return contenido_; }
    Store::Fase faseMostrada() const { return faseMostrada_; }
    // Parts of the split view; null outside the phase lista.
    BarraLateral* barraLateral() const { return barraLateral_; }
    PilaNavegacion* pila() const { return pila_; }
    BarraNavegacion* barraNavegacion() const { return barraNavegacion_; }
    // The open alerts and the stage view; null when none.
    QMessageBox* alertaError() const { return alertaError_; }
    QMessageBox* alertaNota() const { return alertaNota_; }
    QWidget* escenario() const { return escenario_; }

    // Follows the store's phase at once (the store's signal does it queued).
    void refrescar();

protected:
    void showEvent(QShowEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    QWidget* crearPrincipal();
    void mostrarError();
    void mostrarNota();
    // Opens, updates or closes one of the store's alerts as its value comes and goes;
    // dismissing it clears the value with `limpiar`.
    void seguirAlerta(QPointer<QMessageBox>& abierta, const std::optional<QString>& valor,
                      const std::optional<QString>& titulo, const QString& nombre,
                      std::function<void()> limpiar);
    void mostrarEscenario();

    Store& store_;
    Columna columna_;
    bool arrancado_ = false;
    RefrescoAgrupado refresco_{this, &VistaRaiz::refrescar};
    bool hayFase_ = false;
    bool faseNueva_ = false;
    Store::Fase faseMostrada_ = Store::Fase::arrancando;
    QWidget* contenido_ = nullptr;
    QPointer<BarraLateral> barraLateral_;
    QPointer<PilaNavegacion> pila_;
    QPointer<BarraNavegacion> barraNavegacion_;
    QPointer<QMessageBox> alertaError_;
    QPointer<QMessageBox> alertaNota_;
    QPointer<QWidget> escenario_;
};

// A window of the application: "Velkaro Music", at least 980 × 640, 1240 × 800 when opened,
// with the root view and the menus. Every window shows the same store.
class VentanaPrincipal : public QMainWindow {
    Q_OBJECT
public:
    VentanaPrincipal(Store& store, bool preferirBarra, QWidget* padre = nullptr);

    // A new window on the store, deleted when closed: centred on the primary screen, or, opened
    // from the window `desde`, on its screen and offset from it.
    static VentanaPrincipal* abrir(Store& store, bool preferirBarra,
                                   const QWidget* desde = nullptr);
    // Where a window goes on a screen's available area: 1240 × 800 where it fits, else 90 % of
    // the area but at least 980 × 640, and never more than the area; centred, or offset
    // kDesplazamiento down and right from `junto` (back to the area's corner when that would
    // leave the area).
    static QRect colocar(const QRect& disponible, std::optional<QPoint> junto);
    static constexpr int kDesplazamiento = 28;
    // Brings the window, frame included, inside the area: smaller where it must be, moved.
    void encajar(const QRect& area);
    // Brings the window on the store the user was in last to the front, restored when it was
    // minimised; opens a new one when none is open.
    static VentanaPrincipal* alFrente(Store& store, bool preferirBarra);

    VistaRaiz* raiz() const { return raiz_; }
    // Menu commands by name: "nuevaVentana", "actualizar", "atras", "seccion-<raw name>",
    // "buscarActualizaciones".
    QAction* accion(const QString& nombre) const;

protected:
    void changeEvent(QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void crearMenus();
    // The black stage over the whole screen has no menu bar above it: hidden while the stage
    // shows in this window at full screen, back once either ends.
    void seguirEscenario();

    Store& store_;
    bool preferirBarra_;
    VistaRaiz* raiz_;
};
