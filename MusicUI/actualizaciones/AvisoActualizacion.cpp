#include "MusicUI/actualizaciones/AvisoActualizacion.h"

#include "MusicUI/actualizaciones/Actualizaciones.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kNombre = QStringLiteral("Velkaro Music ");

// The rounded panel the rows and the card sit on.
class Panel : public QFrame {
public:
    explicit Panel(const QString& nombre) {
        setObjectName(nombre);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(forma, Estilo::relleno(Estilo::Nivel::cuaternario, palette()));
    }
};

// A word-wrapped text cut to its first two lines for the width it gets; the whole text is its
// tooltip when cut.
class DosLineas : public QLabel {
public:
    DosLineas() {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // `limitar` false shows the whole text however many lines it takes.
    void setCompleto(const QString& texto, bool limitar) {
        completo_ = texto;
        limitar_ = limitar;
        recortar(width());
    }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        QLabel::resizeEvent(evento);
        if (evento->size().width() != evento->oldSize().width()) recortar(evento->size().width());
    }

private:
    void recortar(int ancho) {
        QString mostrado = completo_;
        if (limitar_ && ancho > 0) {
            QTextLayout disposicion(completo_, font());
            QTextOption opcion;
            opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            disposicion.setTextOption(opcion);
            disposicion.beginLayout();
            int lineas = 0;
            int inicioSegunda = 0;
            while (true) {
                QTextLine linea = disposicion.createLine();
                if (!linea.isValid()) break;
                linea.setLineWidth(ancho);
                ++lineas;
                if (lineas == 2) inicioSegunda = linea.textStart();
            }
            disposicion.endLayout();
            if (lineas > 2) {
                const QString segunda = completo_.mid(inicioSegunda).simplified();
                mostrado = completo_.left(inicioSegunda) +
                           fontMetrics().elidedText(segunda, Qt::ElideRight, ancho);
            }
        }
        setText(mostrado);
        setToolTip(mostrado == completo_ ? QString() : textoAyuda(completo_));
    }

    QString completo_;
    bool limitar_ = true;
};

QLabel* icono(const QString& simbolo, QWidget* padre) {
    auto* etiqueta = new QLabel;
    const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::title3)).height();
    etiqueta->setPixmap(pixmapSimbolo(simbolo, lado, colorVelkaro(), padre->devicePixelRatioF()));
    etiqueta->setAlignment(Qt::AlignTop);
    return etiqueta;
}

QLabel* titulo(const QString& nombre) {
    QLabel* etiqueta = etiquetaPlana(QString());
    etiqueta->setObjectName(nombre);
    etiqueta->setFont(Estilo::fuente(Estilo::Texto::callout, QFont::DemiBold));
    etiqueta->setWordWrap(true);
    return etiqueta;
}

} // namespace

AvisoActualizacion::AvisoActualizacion(Actualizaciones& act, QWidget* padre)
    : QWidget(padre)
    , act_(act) {
    setObjectName(QStringLiteral("avisoActualizacion"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(&act_, &Actualizaciones::estadoCambiado, this, &AvisoActualizacion::actualizar);
    connect(&act_, &Actualizaciones::avanceCambiado, this, &AvisoActualizacion::actualizarAvance);
    connect(&act_, &Actualizaciones::sinNavegador, this, &AvisoActualizacion::sinNavegador);
    actualizar();
}

// Most runs never have anything to say: the rows and the card are built the first time the
// updater does, which keeps them off the way to the first window.
void AvisoActualizacion::construir() {
    fila_ = new Panel(QStringLiteral("filaActualizacion"));
    textoFila_ = etiquetaPlana(QString());
    progreso_ = new Panel(QStringLiteral("progresoActualizacion"));
    tituloProgreso_ = titulo(QStringLiteral("tituloProgreso"));
    detalleProgreso_ = etiquetaPlana(QString());
    barra_ = new QProgressBar;
    tarjeta_ = new Panel(QStringLiteral("tarjetaActualizacion"));
    tituloTarjeta_ = titulo(QStringLiteral("tituloTarjeta"));
    textoTarjeta_ = new DosLineas;
    errorTarjeta_ = etiquetaAjustada(QString());
    boton_ = new QPushButton;

    // Spinner row.
    textoFila_->setObjectName(QStringLiteral("textoFila"));
    textoFila_->setFont(Estilo::fuente(Estilo::Texto::callout));
    textoFila_->setWordWrap(true);
    auto* filaDiseno = new QHBoxLayout(fila_);
    filaDiseno->setContentsMargins(10, 10, 10, 10);
    filaDiseno->setSpacing(8);
    filaDiseno->addStretch();
    filaDiseno->addWidget(new Indicador(14), 0, Qt::AlignVCenter);
    filaDiseno->addWidget(textoFila_, 1);
    filaDiseno->addStretch();

    // Progress row.
    detalleProgreso_->setObjectName(QStringLiteral("detalleProgreso"));
    detalleProgreso_->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorear(detalleProgreso_, Estilo::Nivel::secundario);
    // Room for the widest percentage, so the text keeps its width while it counts.
    detalleProgreso_->setMinimumWidth(
        QFontMetrics(detalleProgreso_->font()).horizontalAdvance(QStringLiteral("100 %")));
    barra_->setObjectName(QStringLiteral("barraDescarga"));
    barra_->setTextVisible(false);
    barra_->setMaximumHeight(6);
    auto* textosProgreso = new QVBoxLayout;
    textosProgreso->setSpacing(0);
    textosProgreso->addWidget(tituloProgreso_);
    textosProgreso->addWidget(detalleProgreso_);
    auto* cabezaProgreso = new QHBoxLayout;
    cabezaProgreso->setSpacing(8);
    cabezaProgreso->addWidget(icono(QStringLiteral("arrow.down.circle"), this));
    cabezaProgreso->addLayout(textosProgreso, 1);
    auto* progresoDiseno = new QVBoxLayout(progreso_);
    progresoDiseno->setContentsMargins(10, 10, 10, 10);
    progresoDiseno->setSpacing(7);
    progresoDiseno->addLayout(cabezaProgreso);
    progresoDiseno->addWidget(barra_);

    // Card.
    textoTarjeta_->setObjectName(QStringLiteral("textoTarjeta"));
    textoTarjeta_->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorear(textoTarjeta_, Estilo::Nivel::secundario);
    boton_->setObjectName(QStringLiteral("botonTarjeta"));
    Estilo::estiloPrincipal(boton_);
    auto* textosTarjeta = new QVBoxLayout;
    textosTarjeta->setSpacing(0);
    textosTarjeta->addWidget(tituloTarjeta_);
    textosTarjeta->addWidget(textoTarjeta_);
    auto* cabezaTarjeta = new QHBoxLayout;
    cabezaTarjeta->setSpacing(8);
    cabezaTarjeta->addWidget(icono(QStringLiteral("arrow.down.circle.fill"), this));
    cabezaTarjeta->addLayout(textosTarjeta, 1);
    auto* tarjetaDiseno = new QVBoxLayout(tarjeta_);
    tarjetaDiseno->setContentsMargins(10, 10, 10, 10);
    tarjetaDiseno->setSpacing(6);
    tarjetaDiseno->addLayout(cabezaTarjeta);
    errorTarjeta_->setObjectName(QStringLiteral("errorTarjeta"));
    errorTarjeta_->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorearSiguiendo(errorTarjeta_, &Estilo::rojo);
    errorTarjeta_->hide();
    tarjetaDiseno->addWidget(errorTarjeta_);
    tarjetaDiseno->addWidget(boton_, 0, Qt::AlignRight);

    auto* diseno = new QVBoxLayout(this);
    diseno->setContentsMargins(10, 10, 10, 0);
    diseno->setSpacing(0);
    for (QFrame* panel : {fila_, progreso_, tarjeta_})
        diseno->addWidget(panel);

    connect(boton_, &QPushButton::clicked, this, [this] {
        // Either action may change the state, which rebuilds nothing: the button stays.
        if (act_.estado().tipo == Actualizaciones::Estado::Tipo::lista)
            act_.reiniciar();
        else
            act_.descargarManual();
    });
}

void AvisoActualizacion::sinNavegador() {
    if (!errorTarjeta_ || !tarjeta_->isVisibleTo(this)) return;
    errorTarjeta_->setText(Lanzador::mensajeSinNavegador());
    errorTarjeta_->show();
}

QString AvisoActualizacion::porcentaje(double avance) {
    return QString::number(std::lround(avance * 100)) + QStringLiteral(" %");
}

void AvisoActualizacion::actualizar() {
    using Tipo = Actualizaciones::Estado::Tipo;
    const Actualizaciones::Estado& estado = act_.estado();
    const bool nuevoTipo = tipoMostrado_ != int(estado.tipo);
    tipoMostrado_ = int(estado.tipo);
    if (estado.tipo == Tipo::nada) {
        // In nada the notice takes no space (once it has slid away).
        salir();
        return;
    }
    if (!fila_) construir();
    if (nuevoTipo) errorTarjeta_->hide();
    const QString version = estado.version ? estado.version->version : QString();
    fila_->setVisible(estado.tipo == Tipo::buscando || estado.tipo == Tipo::instalando);
    progreso_->setVisible(estado.tipo == Tipo::descargando);
    tarjeta_->setVisible(estado.tipo == Tipo::lista || estado.tipo == Tipo::manual);
    switch (estado.tipo) {
    case Tipo::nada:
        break;
    case Tipo::buscando:
        textoFila_->setText(QStringLiteral("Buscando actualizaciones…"));
        break;
    case Tipo::instalando:
        textoFila_->setText(QStringLiteral("Instalando… Velkaro Music se volverá a abrir."));
        break;
    case Tipo::descargando:
        tituloProgreso_->setText(QStringLiteral("Descargando ") + kNombre + version +
                                 QStringLiteral("…"));
        actualizarAvance();
        break;
    case Tipo::lista:
        tituloTarjeta_->setText(kNombre + version);
        static_cast<DosLineas*>(textoTarjeta_)
            ->setCompleto(
                QStringLiteral("Lista para instalar. Se instalará al cerrar Velkaro Music."),
                false);
        boton_->setText(QStringLiteral("Reiniciar ahora"));
        break;
    case Tipo::manual:
        tituloTarjeta_->setText(kNombre + version);
        static_cast<DosLineas*>(textoTarjeta_)->setCompleto(estado.version->notas, true);
        boton_->setText(QStringLiteral("Descargar"));
        break;
    }
    // Shown only inside its sidebar: a notice without a parent would become a window of its own.
    if (!parentWidget()) return;
    const bool estabaVisible = isVisible();
    show();
    if (nuevoTipo) entrar(estabaVisible);
}

void AvisoActualizacion::pararAnimacion() {
    if (!animacion_) return;
    animacion_->stop();
    delete animacion_;
}

void AvisoActualizacion::entrar(bool estabaVisible) {
    if (!Estilo::animaciones() || !isVisible()) {
        pararAnimacion();
        setMaximumHeight(QWIDGETSIZE_MAX);
        setGraphicsEffect(nullptr);
        return;
    }
    const int desde = estabaVisible ? height() : 0;
    pararAnimacion();
    setMaximumHeight(desde);
    // Placed now, so that the full height is measured at the width it gets.
    if (QLayout* capa = parentWidget()->layout()) capa->activate();
    const int alto = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    animar(std::max(alto, 1), 1.0, false);
}

void AvisoActualizacion::salir() {
    // (A widget never shown counts as hidden, yet its parent would show it: hide it outright.)
    if (!Estilo::animaciones() || !isVisible()) {
        pararAnimacion();
        setMaximumHeight(QWIDGETSIZE_MAX);
        setGraphicsEffect(nullptr);
        hide();
        return;
    }
    if (animacion_ && animacion_->property("saliendo").toBool()) return;
    const int desde = height();
    pararAnimacion();
    setMaximumHeight(desde);
    animar(0, 0.0, true);
}

void AvisoActualizacion::animar(int hasta, qreal opacidad, bool ocultarAlFinal) {
    constexpr int kDuracion = 250;
    auto* efecto = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!efecto) {
        efecto = new QGraphicsOpacityEffect(this);
        efecto->setOpacity(ocultarAlFinal ? 1.0 : 0.0);
        setGraphicsEffect(efecto);
    }
    auto* grupo = new QParallelAnimationGroup(this);
    grupo->setProperty("saliendo", ocultarAlFinal);
    auto* alto = new QPropertyAnimation(this, "maximumHeight", grupo);
    alto->setDuration(kDuracion);
    alto->setStartValue(maximumHeight());
    alto->setEndValue(hasta);
    alto->setEasingCurve(QEasingCurve::OutCubic);
    auto* fundido = new QPropertyAnimation(efecto, "opacity", grupo);
    fundido->setDuration(kDuracion);
    fundido->setStartValue(efecto->opacity());
    fundido->setEndValue(opacidad);
    connect(grupo, &QAbstractAnimation::finished, this, [this, ocultarAlFinal] {
        // Full height again (the text may wrap differently later), without the effect.
        setMaximumHeight(QWIDGETSIZE_MAX);
        setGraphicsEffect(nullptr);
        if (ocultarAlFinal) hide();
        if (animacion_) animacion_->deleteLater();
    });
    animacion_ = grupo;
    grupo->start();
}

void AvisoActualizacion::actualizarAvance() {
    if (!detalleProgreso_) return; // nothing shown yet; building shows the progress it has
    const std::optional<double>& avance = act_.avance();
    detalleProgreso_->setText(avance ? porcentaje(*avance) : QStringLiteral("Preparando…"));
    if (avance) {
        barra_->setRange(0, 1000);
        barra_->setValue(int(std::lround(std::clamp(*avance, 0.0, 1.0) * 1000)));
    } else {
        barra_->setRange(0, 0);
    }
}
