#include "MusicUI/personas/AjustesIglesia.h"

#include "MusicStore/Consultas.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/personas/AjustesClaudeIglesia.h"
#include "MusicUI/personas/RegistroCorreos.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

AjustesIglesia::AjustesIglesia(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , admin_(esAdmin(store)) {
    setObjectName(QStringLiteral("ajustesIglesia"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(24);
    auto* seccion = new SeccionFormulario(QStringLiteral("Iglesia"), this);
    columna->addWidget(seccion);

    codigo_ = etiquetaPlana(QString());
    codigo_->setObjectName(QStringLiteral("codigoSolicitud"));
    codigo_->setFont(Estilo::mono(Estilo::fuente(Estilo::Texto::body, QFont::DemiBold)));
    codigo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    seccion->agregar(QStringLiteral("Código para pedir ingreso"), codigo_);

    interruptor_ = new QCheckBox(QStringLiteral("Avisos por correo"));
    interruptor_->setObjectName(QStringLiteral("avisosPorCorreo"));
    interruptor_->setEnabled(admin_);
    seccion->agregar(interruptor_);
    connect(interruptor_, &QCheckBox::toggled, this,
            [this](bool activos) { correos(store_, activos); });

    if (admin_) {
        filaCorreos_ = new FilaPulsable;
        filaCorreos_->setObjectName(QStringLiteral("correosEnviados"));
        filaCorreos_->setAccessibleName(QStringLiteral("Correos enviados"));
        filaCorreos_->setFocusPolicy(Qt::StrongFocus);
        auto* linea = new QHBoxLayout(filaCorreos_);
        // Room for the focus ring at both ends: the icon stays inside it.
        linea->setContentsMargins(6, 6, 6, 6);
        auto* icono = new QLabel(filaCorreos_);
        icono->setPixmap(pixmapSimbolo(QStringLiteral("tray.full"), 18, colorVelkaro()));
        linea->addWidget(icono);
        linea->addWidget(etiquetaPlana(QStringLiteral("Correos enviados"), filaCorreos_), 1);
        auto* flecha = new QLabel(filaCorreos_);
        Estilo::simboloSiguiendo(flecha, QStringLiteral("chevron.right"), 12,
                                 Estilo::Nivel::terciario);
        linea->addWidget(flecha);
        filaCorreos_->setAlPulsar([this] { abrirRegistro(); });
        seccion->agregar(filaCorreos_);
        // The start-up key "correos" is looked at a moment after the row appears.
        QTimer::singleShot(400, this, [this] {
            if (store_.hojaInicial() != QStringLiteral("correos")) return;
            store_.setHojaInicial(std::nullopt);
            abrirRegistro();
        });
    }

    texto_ = etiquetaAjustada(QString());
    texto_->setObjectName(QStringLiteral("explicacion"));
    texto_->setFont(Estilo::fuente(Estilo::Texto::callout));
    Estilo::colorear(texto_, Estilo::Nivel::secundario);
    texto_->setContentsMargins(0, 6, 0, 6);
    seccion->agregar(texto_);

    if (admin_) {
        claude_ = new AjustesClaudeIglesia(store_, this);
        columna->addWidget(claude_);
    }
    connect(&store_, &Store::datosCambiados, this, &AjustesIglesia::actualizar);
    actualizar();
}

QString AjustesIglesia::explicacion(bool correosActivos, bool admin) {
    return QStringLiteral(
               "Con el código, cualquiera puede pedir entrar; tú apruebas la solicitud. ") +
           (correosActivos
                ? QStringLiteral(
                      "Los correos de bienvenida, asignación, cambios, invitaciones y el "
                      "recordatorio de las 9:00 del día anterior están encendidos.")
                : QStringLiteral("Los correos están apagados: enciéndelos cuando dejen de usar su "
                                 "sistema anterior, para que nadie reciba avisos repetidos.")) +
           (admin ? QString() : QStringLiteral(" Solo un admin puede cambiarlo."));
}

void AjustesIglesia::abrirRegistro() {
    if (registro_) return;
    registro_ = new RegistroCorreos(store_, this);
    registro_->open();
}

void AjustesIglesia::actualizar() {
    const Iglesia& iglesia = store_.datos().iglesia;
    codigo_->setText(iglesia.codigoSolicitud);
    {
        // The switch follows the store; only a user's click writes.
        const QSignalBlocker bloqueo(interruptor_);
        interruptor_->setChecked(iglesia.correosActivos);
    }
    texto_->setText(explicacion(iglesia.correosActivos, admin_));
}
