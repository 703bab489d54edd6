#include "MusicUI/componentes/Formularios.h"

#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/EnPantalla.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/ListaElidida.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace {

QFrame* divisor(QWidget* padre) {
    auto* linea = new QFrame(padre);
    linea->setFixedHeight(1);
    linea->setAutoFillBackground(true);
    Estilo::colorearRoles(linea, {QPalette::Window}, [](const QPalette& p) {
        return Estilo::relleno(Estilo::Nivel::secundario, p);
    });
    return linea;
}

// Digits of a whole number from 0 to a maximum, or nothing. Only ASCII digits: the owners read
// them so, and any other text would be dropped or misread on save.
class ValidadorEntero : public QValidator {
public:
    ValidadorEntero(int maximo, QObject* padre)
        : QValidator(padre)
        , maximo_(maximo) {}

    State validate(QString& texto, int&) const override {
        if (texto.isEmpty()) return Acceptable;
        if (texto.size() > QString::number(maximo_).size()) return Invalid;
        for (const QChar c : std::as_const(texto))
            if (c < u'0' || c > u'9') return Invalid;
        return texto.toInt() <= maximo_ ? Acceptable : Invalid;
    }

private:
    int maximo_;
};

} // namespace

Redondeado::Redondeado(qreal radio, std::function<QColor(const QPalette&)> relleno, QWidget* padre)
    : QWidget(padre)
    , radio_(radio)
    , relleno_(std::move(relleno)) {}

void Redondeado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(relleno_(palette()));
    p.drawRoundedRect(QRectF(rect()), radio_, radio_);
}

SeccionFormulario::SeccionFormulario(const QString& encabezado, QWidget* padre)
    : QWidget(padre)
    , encabezado_(etiquetaAjustada(encabezado.toUpper(), this))
    , caja_(new Redondeado(
          10, [](const QPalette& p) { return p.color(QPalette::Base); }, this))
    , filas_(new QVBoxLayout(caja_))
    , pie_(etiquetaPlana(QString(), this)) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    encabezado_->setFont(Estilo::fuente(Estilo::Texto::footnote));
    Estilo::colorear(encabezado_, Estilo::Nivel::secundario);
    encabezado_->setContentsMargins(12, 0, 12, 0);
    lugarParaAcentos(encabezado_);
    encabezado_->setVisible(!encabezado.isEmpty());
    filas_->setContentsMargins(12, 4, 12, 4);
    filas_->setSpacing(0);
    pie_->setFont(Estilo::fuente(Estilo::Texto::footnote));
    Estilo::colorear(pie_, Estilo::Nivel::secundario);
    pie_->setWordWrap(true);
    pie_->setContentsMargins(12, 0, 12, 0);
    pie_->hide();
    columna->addWidget(encabezado_);
    columna->addWidget(caja_);
    columna->addWidget(pie_);
    // No empty card: it shows with its first row.
    caja_->hide();
}

void SeccionFormulario::agregar(QWidget* fila) {
    if (filas_->count() > 0) filas_->addWidget(divisor(caja_));
    fila->setParent(caja_);
    fila->setMinimumHeight(std::max(fila->minimumHeight(), 36));
    filas_->addWidget(fila);
    caja_->show();
}

QWidget* SeccionFormulario::agregar(const QString& etiqueta, QWidget* campo) {
    auto* fila = new QWidget;
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 4, 0, 4);
    linea->addWidget(etiquetaAjustada(etiqueta, fila));
    linea->addStretch(1);
    linea->addWidget(campo);
    if (auto* lista = qobject_cast<QComboBox*>(campo)) elidirLista(lista);
    agregar(fila);
    return fila;
}

void SeccionFormulario::setFilaVisible(QWidget* fila, bool visible) {
    const int i = filas_->indexOf(fila);
    if (i < 0) return;
    fila->setVisible(visible);
    // Rows and dividers alternate: the one above, or below for the first row.
    const int divisor = i > 0 ? i - 1 : i + 1;
    if (QLayoutItem* item = filas_->itemAt(divisor))
        if (item->widget()) item->widget()->setVisible(visible);
}

void SeccionFormulario::setPie(const QString& pie) {
    pie_->setText(pie);
    pie_->setVisible(!pie.isEmpty());
}

HojaFormulario::HojaFormulario(const QString& titulo, const QString& textoGuardar, QWidget* padre)
    : QDialog(padre)
    , titulo_(titulo)
    , cancelar_(new QPushButton(QStringLiteral("Cancelar"), this))
    , guardar_(new QPushButton(textoMenu(textoGuardar), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    setMinimumSize(540, 520);
    caberEnPantalla(this);
    setSizeGripEnabled(true);

    // Enter in a one-line field presses the save button while it is enabled (a multi-line field
    // keeps Enter for its new lines); a focused "Cancelar" takes Enter itself and cancels (see
    // instalarTeclasEnBotones).
    cancelar_->setObjectName(QStringLiteral("cancelar"));
    guardar_->setObjectName(QStringLiteral("guardar"));
    for (QPushButton* b : {cancelar_, guardar_})
        b->setAutoDefault(false);
    guardar_->setDefault(true);
    guardar_->setProperty("prominente", true);
    Estilo::estiloPrincipal(guardar_);

    auto* barra = new QWidget(this);
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->addWidget(cancelar_);
    fila->addWidget(tituloDeHoja(titulo, barra), 1);
    fila->addWidget(guardar_);

    auto* contenido = new QWidget;
    contenido_ = contenido;
    contenido->setObjectName(QStringLiteral("contenidoFormulario"));
    bloques_ = new QVBoxLayout(contenido);
    bloques_->setContentsMargins(20, 16, 20, 20);
    bloques_->setSpacing(20);
    bloques_->addStretch(1);
    auto* desplazable = new QScrollArea(this);
    // Tab goes from field to field; the area itself takes no stop.
    desplazable->setFocusPolicy(Qt::NoFocus);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidget(contenido);
    Estilo::colorearRoles(desplazable->viewport(), {QPalette::Window}, [](const QPalette& p) {
        return Estilo::fondo(Estilo::Nivel::secundario, p);
    });
    desplazable->viewport()->setAutoFillBackground(true);
    contenido->setAutoFillBackground(false);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(barra);
    columna->addWidget(divisor(this));
    columna->addWidget(desplazable, 1);

    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
    connect(guardar_, &QPushButton::clicked, this, &HojaFormulario::alPulsarGuardar);
    connect(this, &QDialog::finished, this, &HojaFormulario::avisarCierre);
}

HojaFormulario::~HojaFormulario() {
    avisarCierre();
}

SeccionFormulario* HojaFormulario::agregarSeccion(const QString& encabezado) {
    auto* seccion = new SeccionFormulario(encabezado);
    agregarBloque(seccion);
    return seccion;
}

void HojaFormulario::agregarBloque(QWidget* bloque) {
    bloques_->insertWidget(bloques_->count() - 1, bloque);
}

bool HojaFormulario::puedeGuardar() const {
    return guardar_->isEnabled();
}

void HojaFormulario::setPuedeGuardar(bool puede) {
    guardar_->setEnabled(puede && !guardado_);
}

void HojaFormulario::mostrar() {
    open(); // window-modal by itself
}

QList<QWidget*> HojaFormulario::campos() const {
    // In the focus chain's order, which is the order the form built its rows in.
    QList<QWidget*> lista;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (contenido_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(this) && w->isEnabled())
            lista.append(w);
    return lista;
}

void HojaFormulario::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (evento->spontaneous()) return;
    // The fields come first in the Tab order, the header's buttons after them; the first field
    // has the focus, so typing is never lost on a button.
    ordenarCampos();
    const QList<QWidget*> lista = campos();
    if (!lista.isEmpty()) lista.first()->setFocus(Qt::OtherFocusReason);
}

void HojaFormulario::ordenarCampos() {
    QWidget* anterior = nullptr;
    for (int i = 0; i < bloques_->count(); ++i) {
        QWidget* bloque = bloques_->itemAt(i)->widget();
        if (!bloque) continue;
        // Within a block, in the order its rows were made, which is the order they are shown.
        QList<QWidget*> partes{bloque};
        partes += bloque->findChildren<QWidget*>();
        for (QWidget* w : std::as_const(partes)) {
            // The part that takes the focus itself, in this window, and not inside the last one.
            if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || w->window() != this ||
                (anterior && anterior->isAncestorOf(w)))
                continue;
            if (anterior) QWidget::setTabOrder(anterior, w);
            anterior = w;
        }
    }
    if (anterior) QWidget::setTabOrder(anterior, cancelar_);
    QWidget::setTabOrder(cancelar_, guardar_);
}

void HojaFormulario::alPulsarGuardar() {
    if (guardado_ || !guardar_->isEnabled()) return;
    guardado_ = true;
    guardar_->setEnabled(false);
    if (alGuardar_) alGuardar_();
    accept();
}

void HojaFormulario::avisarCierre() {
    if (cerrado_) return;
    cerrado_ = true;
    if (auto alCerrar = std::move(alCerrar_)) alCerrar();
}

FilaEleccion::FilaEleccion(bool elegido, std::function<void()> accion, QWidget* etiqueta,
                           QWidget* padre)
    : QWidget(padre)
    , elegido_(elegido)
    , accion_(std::move(accion))
    , marcador_(new QLabel(this)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* fila = new QHBoxLayout(this);
    // The icon and the mark stay inside the focus ring, clear of its line.
    fila->setContentsMargins(3, 4, 3, 4);
    etiqueta->setParent(this);
    fila->addWidget(etiqueta);
    fila->addStretch(1);
    fila->addWidget(marcador_);
    pintarMarcador();
}

FilaEleccion::FilaEleccion(bool elegido, std::function<void()> accion, const QString& etiqueta,
                           QWidget* padre)
    : FilaEleccion(elegido, std::move(accion), etiquetaAjustada(etiqueta), padre) {}

FilaEleccion::FilaEleccion(bool elegido, std::function<void()> accion, QWidget* icono,
                           const QString& etiqueta, QWidget* padre)
    : FilaEleccion(elegido, std::move(accion), etiquetaConIcono(icono, etiqueta), padre) {}

void FilaEleccion::setElegido(bool elegido) {
    if (elegido_ == elegido) return;
    elegido_ = elegido;
    pintarMarcador();
}

QString FilaEleccion::simboloMarcador() const {
    return elegido_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

void FilaEleccion::pintarMarcador() {
    const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::title3)).height();
    QColor color = colorVelkaro();
    if (!elegido_) {
        color = Estilo::color(Estilo::Nivel::secundario, palette());
        color.setAlphaF(color.alphaF() * 0.5);
    }
    marcador_->setPixmap(pixmapSimbolo(simboloMarcador(), lado, color, devicePixelRatioF()));
}

void FilaEleccion::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) {
        evento->accept();
        if (accion_) accion_();
        return;
    }
    QWidget::mouseReleaseEvent(evento);
}

namespace {

// A visible, enabled default button of the window, which Return and Enter press.
bool hayBotonPorDefecto(const QWidget* ventana) {
    const QList<QPushButton*> botones = ventana->findChildren<QPushButton*>();
    return std::any_of(botones.begin(), botones.end(), [](const QPushButton* b) {
        return b->isDefault() && b->isVisible() && b->isEnabled();
    });
}

} // namespace

void FilaEleccion::keyPressEvent(QKeyEvent* evento) {
    const bool intro = evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter;
    // Return chooses too where no default button takes it (a role's sheet, saved as it goes).
    if (evento->key() == Qt::Key_Space || (intro && !hayBotonPorDefecto(window()))) {
        evento->accept();
        if (accion_) accion_();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void FilaEleccion::changeEvent(QEvent* evento) {
    if (evento->type() == QEvent::PaletteChange) pintarMarcador();
    QWidget::changeEvent(evento);
}

void FilaEleccion::focusInEvent(QFocusEvent* evento) {
    update();
    QWidget::focusInEvent(evento);
}

void FilaEleccion::focusOutEvent(QFocusEvent* evento) {
    update();
    QWidget::focusOutEvent(evento);
}

// A plain widget draws no focus: without the ring, Space would tick or untick a row unseen.
void FilaEleccion::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    Estilo::pintarFoco(p, QRectF(rect()), 6, palette());
}

CampoTexto::CampoTexto(const QString& titulo, const QString& texto, const QString& ayuda,
                       QWidget* padre)
    : QWidget(padre)
    , etiqueta_(etiquetaPlana(titulo, this))
    , campo_(new QLineEdit(this)) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 4, 0, 4);
    fila->addWidget(etiqueta_);
    fila->addWidget(campo_, 1);
    campo_->setObjectName(QStringLiteral("campo"));
    campo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    campo_->setFrame(false);
    campo_->setPlaceholderText(ayuda);
    campo_->setText(texto);
    campo_->setAccessibleName(titulo);
    // A text too long for the field shows its start while the field is not being edited: left
    // scrolled to its end, it began mid-word right after the label.
    campo_->setCursorPosition(0);
    connect(campo_, &QLineEdit::editingFinished, campo_, [campo = campo_] {
        if (!campo->hasFocus()) campo->setCursorPosition(0);
    });
    campo_->installEventFilter(this);
    connect(campo_, &QLineEdit::textEdited, this, &CampoTexto::editado);
}

bool CampoTexto::eventFilter(QObject* objeto, QEvent* evento) {
    // Entered by keyboard or as its sheet opens, the field has its whole text selected, as Tab
    // gives it, but from its start, so that a long text shows its beginning rather than its
    // end; typing still replaces it. Once the field has handled the focus itself.
    if (objeto == campo_ && evento->type() == QEvent::FocusIn) {
        const Qt::FocusReason razon = static_cast<QFocusEvent*>(evento)->reason();
        if (razon == Qt::TabFocusReason || razon == Qt::BacktabFocusReason ||
            razon == Qt::ShortcutFocusReason || razon == Qt::OtherFocusReason)
            QTimer::singleShot(0, campo_, [campo = campo_] {
                if (campo->hasFocus() && !campo->text().isEmpty())
                    campo->setSelection(int(campo->text().size()), -int(campo->text().size()));
            });
    }
    return QWidget::eventFilter(objeto, evento);
}

QString CampoTexto::texto() const {
    return campo_->text();
}

void CampoTexto::setTexto(const QString& texto) {
    if (campo_->text() == texto) return;
    campo_->setText(texto);
    if (!campo_->hasFocus()) campo_->setCursorPosition(0);
}

CampoNumero::CampoNumero(const QString& titulo, const QString& texto, int maximo, QWidget* padre)
    : CampoTexto(titulo, texto, QStringLiteral("\u2014"), padre)
    , maximo_(maximo) {
    campo_->setMaximumWidth(90);
    auto* fila = static_cast<QHBoxLayout*>(layout());
    fila->setStretchFactor(campo_, 0);
    fila->insertStretch(1, 1);
    campo_->setValidator(new ValidadorEntero(maximo, campo_));
    campo_->setToolTip(aviso());
    // A refused key or paste says why at once, where the user is looking.
    connect(campo_, &QLineEdit::inputRejected, this, [this] {
        QToolTip::showText(campo_->mapToGlobal(QPoint(0, campo_->height())), aviso(), campo_);
    });
}

QString CampoNumero::aviso() const {
    return QStringLiteral("Escribe solo un número entero, de 0 a %1.").arg(maximo_);
}

QPlainTextEdit* campoVariasLineas(const QString& nombre, QWidget* padre) {
    auto* campo = new QPlainTextEdit(padre);
    campo->setAccessibleName(nombre);
    campo->setFrameShape(QFrame::NoFrame);
    campo->setTabChangesFocus(true);
    return campo;
}

QLabel* tituloDeHoja(const QString& titulo, QWidget* padre) {
    auto* e = new EtiquetaElidida(titulo, padre);
    e->setObjectName(QStringLiteral("tituloHoja"));
    e->setFont(Estilo::fuente(Estilo::Texto::headline));
    e->setAlignment(Qt::AlignCenter);
    return e;
}

namespace {

class CabeEnPantalla : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        // Seen before the sheet's own show event, as it is about to be placed.
        if (evento->type() == QEvent::Show && !evento->spontaneous())
            acotar(static_cast<QDialog*>(objeto));
        return false;
    }

private:
    static void acotar(QDialog* hoja) {
        const QWidget* junto = hoja->parentWidget() ? hoja->parentWidget()->window() : hoja;
        QScreen* pantalla = junto->screen();
        if (!pantalla) return;
        const QSize borde =
            junto->isVisible() ? junto->frameGeometry().size() - junto->size() : QSize(0, 0);
        acotarAlArea(hoja, pantalla->availableGeometry().size(), borde);
    }
};

} // namespace

void caberEnPantalla(QDialog* hoja) {
    hoja->installEventFilter(new CabeEnPantalla(hoja));
}

QWidget* etiquetaConIcono(QWidget* icono, const QString& texto, QWidget* padre) {
    auto* w = new QWidget(padre);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    icono->setParent(w);
    fila->addWidget(icono, 0, Qt::AlignVCenter);
    auto* nombre = etiquetaAjustada(texto, w);
    nombre->setObjectName(QStringLiteral("nombre"));
    fila->addWidget(nombre, 1);
    return w;
}

Pregunta preguntarDestructivo(QWidget* padre, const QString& nombre, const QString& texto,
                              const QString& accion, const QString& detalle) {
    auto* caja = new QMessageBox(padre);
    caja->setObjectName(nombre);
    caja->setAttribute(Qt::WA_DeleteOnClose);
    caja->setIcon(QMessageBox::Warning);
    caja->setTextFormat(Qt::PlainText);
    caja->setText(texto);
    if (!detalle.isEmpty()) caja->setInformativeText(detalle);
    QPushButton* si = caja->addButton(accion, QMessageBox::DestructiveRole);
    QPushButton* no = caja->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    caja->setDefaultButton(no);
    caja->setEscapeButton(no);
    return {caja, si, no};
}
