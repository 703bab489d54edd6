#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Asks, over `padre`, to confirm a destructive action: a warning in plain text (with a second
// line when `detalle` is given), the action's button and "Cancelar", which Enter and Escape
// choose. It deletes itself when closed; the caller names the buttons it needs, connects the
// action and opens it.
struct Pregunta {
    QMessageBox* caja;
    QPushButton* si;
    QPushButton* no;
};
Pregunta preguntarDestructivo(QWidget* padre, const QString& nombre, const QString& texto,
                              const QString& accion, const QString& detalle = {});

// The frame and the rows every edit sheet is built from. None of them reads or writes the
// store: the owning form keeps what is edited and passes actions in.
//
// A row never asks for the width of a name: names (of teams, roles, people, events, songs,
// places) wrap in their rows and titles elide, so that no name widens a sheet and pushes its
// fields off its side.

// A sheet's title between its buttons: one line, cut with "…" when longer than its place, the
// whole title in its tooltip.
QLabel* tituloDeHoja(const QString& titulo, QWidget* padre = nullptr);

// Each time the sheet shows, bounds its minimum and size by the screen it opens on, less the
// frame the parent's window has: a sheet's usual minimum is made for a common screen, and on a
// small one (or at a large scale) it would put the sheet's right edge, and its "Guardar", off
// the screen. Called once, as the sheet is made.
void caberEnPantalla(QDialog* hoja);

// A sheet's multi-line text field, without a frame and named for screen readers. Tab moves on
// to the next field, as in every other row, so the keyboard never stays caught in it; a tab
// that is pasted stays in the text.
QPlainTextEdit* campoVariasLineas(const QString& nombre, QWidget* padre = nullptr);

// A row's label of an icon (a team's icon, an avatar) and a name that wraps.
QWidget* etiquetaConIcono(QWidget* icono, const QString& texto, QWidget* padre = nullptr);

// A plain container standing on a rounded fill, whose colour it takes from its palette each
// time it paints (so it follows light and dark appearance).
class Redondeado : public QWidget {
    Q_OBJECT
public:
    Redondeado(qreal radio, std::function<QColor(const QPalette&)> relleno,
               QWidget* padre = nullptr);

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    qreal radio_;
    std::function<QColor(const QPalette&)> relleno_;
};

// One grouped section of a form: an optional header, its rows on a rounded background with a
// line between rows, and an optional footer.
class SeccionFormulario : public QWidget {
    Q_OBJECT
public:
    explicit SeccionFormulario(const QString& encabezado = QString(), QWidget* padre = nullptr);

    // Appends a row spanning the section's width.
    void agregar(QWidget* fila);
    // A row of a label at the leading side and a field at the trailing side.
    QWidget* agregar(const QString& etiqueta, QWidget* campo);
    // Shows or hides a row with the divider that separates it from its neighbour.
    void setFilaVisible(QWidget* fila, bool visible);
    // The footer under the rows; hidden while empty.
    void setPie(const QString& pie);
    QLabel* pie() const { return pie_; }
    QLabel* encabezado() const { return encabezado_; }

private:
    QLabel* encabezado_;
    QWidget* caja_;
    QVBoxLayout* filas_;
    QLabel* pie_;
};

// The frame of an edit sheet: a title between "Cancelar" and the save button, the form's
// sections below. Cancelling, Esc and the window's close button drop everything; the save
// button runs the form's save step once and then always closes the sheet. It is the default
// button: Enter in a one-line field saves while saving is allowed.
// Open it window-modal with mostrar(); it deletes itself once closed.
class HojaFormulario : public QDialog {
    Q_OBJECT
public:
    HojaFormulario(const QString& titulo, const QString& textoGuardar, QWidget* padre);
    ~HojaFormulario() override;

    QString titulo() const { return titulo_; }
    SeccionFormulario* agregarSeccion(const QString& encabezado = QString());
    // Any other block (a section built elsewhere) below the sections so far.
    void agregarBloque(QWidget* bloque);

    bool puedeGuardar() const;
    void setPuedeGuardar(bool puede);
    // The form's save step, run once when the save button is pressed.
    void setAlGuardar(std::function<void()> alGuardar) { alGuardar_ = std::move(alGuardar); }
    // Runs exactly once when the sheet goes away, whichever way (after a save too). Owners that
    // may die first clear it.
    void setAlCerrar(std::function<void()> alCerrar) { alCerrar_ = std::move(alCerrar); }

    QPushButton* botonGuardar() const { return guardar_; }
    QPushButton* botonCancelar() const { return cancelar_; }
    // The form's focusable fields, in Tab order.
    QList<QWidget*> campos() const;

    // Shows the sheet window-modal over its parent's window, without blocking.
    void mostrar();

    QSize sizeHint() const override { return {580, 640}; }

protected:
    void showEvent(QShowEvent* evento) override;
    // Puts the fields in the Tab order block by block, as they are seen, and the header's
    // buttons after them. A form that rebuilds rows calls it again: new rows join the focus
    // chain at its end.
    void ordenarCampos();

private:
    void alPulsarGuardar();
    void avisarCierre();

    QString titulo_;
    QPushButton* cancelar_;
    QPushButton* guardar_;
    QWidget* contenido_ = nullptr;
    QVBoxLayout* bloques_;
    std::function<void()> alGuardar_;
    std::function<void()> alCerrar_;
    bool guardado_ = false;
    bool cerrado_ = false;
};

// A row clicked to choose or unchoose an item: the label, then a round marker, filled in the
// brand colour when chosen. A click anywhere in the row (or Space, or Return where no default
// button takes it) runs the action.
class FilaEleccion : public QWidget {
    Q_OBJECT
public:
    FilaEleccion(bool elegido, std::function<void()> accion, QWidget* etiqueta,
                 QWidget* padre = nullptr);
    FilaEleccion(bool elegido, std::function<void()> accion, const QString& etiqueta,
                 QWidget* padre = nullptr);
    // An icon (a team's, an avatar) before the label.
    FilaEleccion(bool elegido, std::function<void()> accion, QWidget* icono,
                 const QString& etiqueta, QWidget* padre = nullptr);

    bool elegido() const { return elegido_; }
    void setElegido(bool elegido);
    QLabel* marcador() const { return marcador_; }
    QString simboloMarcador() const;

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;

private:
    void pintarMarcador();

    bool elegido_;
    std::function<void()> accion_;
    QLabel* marcador_;
};

// A labelled one-line text field with its text right-aligned. editado() carries the text
// exactly as typed; setting the text from code does not emit it.
class CampoTexto : public QWidget {
    Q_OBJECT
public:
    CampoTexto(const QString& titulo, const QString& texto, const QString& ayuda,
               QWidget* padre = nullptr);

    QString texto() const;
    void setTexto(const QString& texto);
    QLineEdit* campo() const { return campo_; }
    QLabel* etiqueta() const { return etiqueta_; }

signals:
    void editado(const QString& texto);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

    QLabel* etiqueta_;
    QLineEdit* campo_;
};

// The same row for a whole number typed as text: placeholder "—", a narrow field. It takes
// only digits of a number from 0 to `maximo`: any other key or paste is refused, and a note at
// the field says what it takes. The owner reads the number on save.
class CampoNumero : public CampoTexto {
    Q_OBJECT
public:
    CampoNumero(const QString& titulo, const QString& texto, int maximo = 999,
                QWidget* padre = nullptr);

    int maximo() const { return maximo_; }
    // "Escribe solo un número entero, de 0 a 999."
    QString aviso() const;

private:
    int maximo_;
};
