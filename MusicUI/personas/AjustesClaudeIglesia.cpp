#include "MusicUI/personas/AjustesClaudeIglesia.h"

#include "MusicCore/Texto.h"
#include "MusicData/Configuracion.h"
#include "MusicStore/Ajustes.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* valor(QWidget* padre, const QString& nombre) {
    auto* e = etiquetaPlana(QString(), padre);
    e->setObjectName(nombre);
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

} // namespace

AjustesClaudeIglesia::AjustesClaudeIglesia(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store) {
    setObjectName(QStringLiteral("ajustesClaude"));
    seccion_ = new SeccionFormulario(QStringLiteral("Claude"), this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(seccion_);

    // One row holds both states and the failure, so no divider stands between hidden parts.
    auto* cuerpo = new QWidget;
    auto* partes = new QVBoxLayout(cuerpo);
    partes->setContentsMargins(0, 0, 0, 0);

    // With a key.
    conClave_ = new QWidget(cuerpo);
    auto* con = new QVBoxLayout(conClave_);
    con->setContentsMargins(0, 4, 0, 4);
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiquetaPlana(QStringLiteral("Clave de Anthropic"), conClave_));
    fila->addStretch(1);
    claveFin_ = valor(conClave_, QStringLiteral("claveFin"));
    claveFin_->setFont(Estilo::mono(claveFin_->font()));
    fila->addWidget(claveFin_);
    con->addLayout(fila);
    auto* filaUsos = new QHBoxLayout;
    filaUsos->addWidget(etiquetaPlana(QStringLiteral("Canciones completadas"), conClave_));
    filaUsos->addStretch(1);
    usos_ = valor(conClave_, QStringLiteral("usos"));
    filaUsos->addWidget(usos_);
    con->addLayout(filaUsos);
    errorGuardado_ = etiquetaPlana(QString(), conClave_);
    errorGuardado_->setObjectName(QStringLiteral("errorGuardado"));
    errorGuardado_->setWordWrap(true);
    Estilo::colorearSiguiendo(errorGuardado_, &Estilo::naranja);
    auto* filaError = new QHBoxLayout;
    auto* aviso = new QLabel(conClave_);
    aviso->setObjectName(QStringLiteral("iconoErrorGuardado"));
    Estilo::simboloSiguiendo(aviso, QStringLiteral("exclamationmark.triangle.fill"), 16,
                             &Estilo::naranja);
    filaError->addWidget(aviso, 0, Qt::AlignTop);
    filaError->addWidget(errorGuardado_, 1);
    con->addLayout(filaError);
    quitar_ = new QPushButton(QStringLiteral("Quitar clave"), conClave_);
    quitar_->setObjectName(QStringLiteral("quitarClave"));
    quitar_->setAutoDefault(false);
    quitar_->setFlat(true);
    Estilo::colorearDestructivo(quitar_);
    con->addWidget(quitar_, 0, Qt::AlignLeft);
    partes->addWidget(conClave_);

    // Without one.
    sinClave_ = new QWidget(cuerpo);
    auto* sin = new QVBoxLayout(sinClave_);
    sin->setContentsMargins(0, 4, 0, 4);
    auto* filaCampo = new QHBoxLayout;
    filaCampo->addWidget(etiquetaPlana(QStringLiteral("Clave de Anthropic"), sinClave_));
    campo_ = new QLineEdit(sinClave_);
    campo_->setObjectName(QStringLiteral("clave"));
    campo_->setAccessibleName(QStringLiteral("Clave de Anthropic"));
    // Password mode also blocks copying and dragging and marks the input sensitive.
    campo_->setEchoMode(QLineEdit::Password);
    campo_->setPlaceholderText(QStringLiteral("sk-ant-…"));
    campo_->setContextMenuPolicy(Qt::NoContextMenu);
    filaCampo->addWidget(campo_, 1);
    sin->addLayout(filaCampo);
    activar_ = new QPushButton(QStringLiteral("Activar Claude"), sinClave_);
    activar_->setObjectName(QStringLiteral("activarClaude"));
    activar_->setAutoDefault(false);
    sin->addWidget(activar_, 0, Qt::AlignLeft);
    partes->addWidget(sinClave_);

    errorEnvio_ = etiquetaPlana(QString(), cuerpo);
    errorEnvio_->setObjectName(QStringLiteral("errorEnvio"));
    errorEnvio_->setWordWrap(true);
    errorEnvio_->setFont(Estilo::fuente(Estilo::Texto::callout));
    Estilo::colorearSiguiendo(errorEnvio_, &Estilo::rojo);
    errorEnvio_->setContentsMargins(0, 0, 0, 6);
    partes->addWidget(errorEnvio_);
    seccion_->agregar(cuerpo);

    seccion_->setPie(
        QStringLiteral("Con la clave, cualquiera de la iglesia puede completar canciones con "
                       "Claude escribiendo solo el título y el artista. El uso se cobra a esa "
                       "cuenta de Anthropic (") +
        Configuracion::consolaAnthropic() +
        QStringLiteral("). Puede ser la misma clave que usan en Velkaro."));

    connect(campo_, &QLineEdit::textChanged, this, &AjustesClaudeIglesia::actualizar);
    connect(campo_, &QLineEdit::returnPressed, activar_, &QPushButton::click);
    connect(activar_, &QPushButton::clicked, this, [this] { guardar(campo_->text()); });
    connect(quitar_, &QPushButton::clicked, this, [this] { guardar(std::nullopt); });
    connect(&store_, &Store::claudeCambiado, this, &AjustesClaudeIglesia::actualizar);
    actualizar();
}

void AjustesClaudeIglesia::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    cargarClaude(store_);
}

QCoro::Task<> AjustesClaudeIglesia::guardar(std::optional<QString> clave) {
    if (store_.esDemo() || guardando_) co_return;
    QPointer<AjustesClaudeIglesia> vivo(this);
    Store& store = store_;
    guardando_ = true;
    error_.reset();
    actualizar();
    std::optional<QString> fallo;
    try {
        co_await configurarClaude(store, clave);
    } catch (...) {
        fallo = descripcion(std::current_exception());
    }
    if (!vivo) co_return;
    if (fallo) {
        // Whatever a failure says, it never repeats the key.
        const QString dada = clave ? recortarEspacios(*clave) : QString();
        if (!dada.isEmpty()) fallo->replace(dada, QStringLiteral("…"));
        error_ = fallo;
        guardando_ = false;
        actualizar();
        co_return;
    }
    // setText, not clear(): clear() can be undone, which would bring the key back.
    campo_->setText(QString());
    co_await cargarClaude(store);
    if (!vivo) co_return;
    guardando_ = false;
    actualizar();
}

void AjustesClaudeIglesia::actualizar() {
    const std::optional<AjustesClaude>& ajustes = store_.claude();
    const bool activo = ajustes && ajustes->activo();
    conClave_->setVisible(activo);
    sinClave_->setVisible(!activo);
    if (activo) {
        claveFin_->setText(QStringLiteral("…") + ajustes->claveFin);
        usos_->setText(QString::number(ajustes->usos));
        errorGuardado_->setText(ajustes->error.value_or(QString()));
    }
    const bool conError = activo && ajustes->error.has_value();
    errorGuardado_->setVisible(conError);
    findChild<QLabel*>(QStringLiteral("iconoErrorGuardado"))->setVisible(conError);
    quitar_->setEnabled(!guardando_);
    activar_->setText(guardando_ ? QStringLiteral("Comprobando…")
                                 : QStringLiteral("Activar Claude"));
    activar_->setEnabled(!guardando_ && !recortarEspacios(campo_->text()).isEmpty());
    errorEnvio_->setText(error_.value_or(QString()));
    errorEnvio_->setVisible(error_.has_value());
}
