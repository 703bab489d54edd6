#include "MusicUI/perfil/SeccionesMiPerfil.h"

#include "MusicCore/Calendario.h"
#include "MusicStore/Bloqueos.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Notificaciones.h"
#include "MusicStore/Perfil.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* grupo(QWidget* padre, QVBoxLayout*& filas) {
    auto* g = new QWidget(padre);
    filas = new QVBoxLayout(g);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(6);
    return g;
}

} // namespace

SeccionesMiPerfil::SeccionesMiPerfil(Store& store, QWidget* padre)
    : QWidget(padre)
    , store_(store) {
    setObjectName(QStringLiteral("seccionesMiPerfil"));
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(20);

    // Blocked days.
    bloqueos_ = new SeccionFormulario(QStringLiteral("Fechas en que no puedo servir"), this);
    bloqueos_->setObjectName(QStringLiteral("seccionBloqueos"));
    // The days and the picker in one row of the section: no divider stands alone while the
    // list is empty.
    QVBoxLayout* filas = nullptr;
    auto* contenido = grupo(bloqueos_, filas);
    listaBloqueos_ = grupo(contenido, filasBloqueos_);
    filas->addWidget(listaBloqueos_);
    auto* nueva = new QWidget(contenido);
    auto* filaNueva = new QHBoxLayout(nueva);
    filaNueva->setContentsMargins(0, 0, 0, 0);
    auto* etiquetaNueva = etiquetaPlana(QStringLiteral("Agregar fecha"), nueva);
    fecha_ = new QDateEdit(nueva);
    fecha_->setObjectName(QStringLiteral("nuevaFecha"));
    fecha_->setCalendarPopup(true);
    fecha_->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    fecha_->setAccessibleName(QStringLiteral("Agregar fecha"));
    bloquear_ = new QPushButton(QStringLiteral("Bloquear"), nueva);
    bloquear_->setObjectName(QStringLiteral("bloquear"));
    bloquear_->setAutoDefault(false);
    filaNueva->addWidget(etiquetaNueva);
    filaNueva->addStretch(1);
    filaNueva->addWidget(fecha_);
    filaNueva->addWidget(bloquear_);
    filas->addWidget(nueva);
    bloqueos_->agregar(contenido);
    bloqueos_->setPie(QStringLiteral("Quien arma los equipos verá el aviso al asignarte en esas "
                                     "fechas. También puedes tocarlas en el Calendario."));
    todo->addWidget(bloqueos_);

    // The minimum follows today: a picker left open past midnight never offers yesterday.
    medianoche_ = new QTimer(this);
    medianoche_->setInterval(60 * 1000);
    connect(medianoche_, &QTimer::timeout, this, &SeccionesMiPerfil::actualizarMinimo);
    medianoche_->start();
    connect(fecha_, &QDateEdit::dateChanged, this, &SeccionesMiPerfil::actualizarBloqueos);
    connect(bloquear_, &QPushButton::clicked, this, [this] {
        actualizarMinimo();
        const QDate dia = fecha_->date();
        if (dia < diaLocal(store_.ahora(), store_.zona())) return;
        alternarBloqueo(store_, instanteLocal(dia, QTime(0, 0), store_.zona()));
    });

    // E-mail notices.
    correo_ = new SeccionFormulario(QStringLiteral("Avisos por correo"), this);
    correo_->setObjectName(QStringLiteral("seccionCorreo"));
    correo_->agregar(
        interruptor(QStringLiteral("correo"), QStringLiteral("Recibir correos"), &Avisos::correo));
    QVBoxLayout* filasCorreo = nullptr;
    grupoCorreo_ = grupo(correo_, filasCorreo);
    grupoCorreo_->setObjectName(QStringLiteral("grupoCorreo"));
    filasCorreo->addWidget(interruptor(QStringLiteral("asignaciones"),
                                       QStringLiteral("Cuando me asignan"), &Avisos::asignaciones));
    filasCorreo->addWidget(interruptor(
        QStringLiteral("cambios"), QStringLiteral("Cambios y cancelaciones"), &Avisos::cambios));
    filasCorreo->addWidget(interruptor(QStringLiteral("recordatorios"),
                                       QStringLiteral("Recordatorio el día anterior"),
                                       &Avisos::recordatorios));
    filasCorreo->addWidget(
        interruptor(QStringLiteral("anuncios"), QStringLiteral("Anuncios"), &Avisos::anuncios));
    correo_->agregar(grupoCorreo_);
    todo->addWidget(correo_);

    // Desktop notifications.
    push_ = new SeccionFormulario(QStringLiteral("Notificaciones"), this);
    push_->setObjectName(QStringLiteral("seccionNotificaciones"));
    push_->agregar(interruptor(QStringLiteral("push"), QStringLiteral("Recibir notificaciones"),
                               &Avisos::push));
    QVBoxLayout* filasPush = nullptr;
    grupoPush_ = grupo(push_, filasPush);
    grupoPush_->setObjectName(QStringLiteral("grupoPush"));
    filasPush->addWidget(interruptor(QStringLiteral("pushAsignaciones"),
                                     QStringLiteral("Cuando me asignan"),
                                     &Avisos::pushAsignaciones));
    filasPush->addWidget(interruptor(QStringLiteral("pushRecordatorios"),
                                     QStringLiteral("Recordatorio el día anterior"),
                                     &Avisos::pushRecordatorios));
    filasPush->addWidget(interruptor(QStringLiteral("pushAnuncios"), QStringLiteral("Anuncios"),
                                     &Avisos::pushAnuncios));
    push_->agregar(grupoPush_);
    ajustes_ = new QPushButton(iconoSimbolo(QStringLiteral("bell.slash")),
                               QStringLiteral("Activar en Ajustes del sistema"), push_);
    ajustes_->setObjectName(QStringLiteral("abrirAjustes"));
    ajustes_->setAutoDefault(false);
    ajustes_->setFlat(true);
    ajustes_->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 0;"));
    Estilo::colorearSiguiendo(ajustes_, &Estilo::marca);
    connect(ajustes_, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<Notificaciones> n = Notificaciones::delProceso();
        // Said under the button: a press that opens nothing must not look like one that did.
        if (n && !n->abrirAjustes())
            push_->setPie(QStringLiteral("No se pudieron abrir los ajustes del sistema. Ábrelos "
                                         "tú y activa ahí las notificaciones de Velkaro Music."));
    });
    push_->agregar(ajustes_);
    todo->addWidget(push_);
    todo->addStretch(1);

    connect(&store_, &Store::datosCambiados, this, &SeccionesMiPerfil::programar);
    actualizarPermiso();
    actualizar();
}

QCheckBox* SeccionesMiPerfil::interruptor(const QString& nombre, const QString& texto,
                                          bool Avisos::*campo) {
    auto* c = new QCheckBox(texto);
    c->setObjectName(nombre);
    interruptores_.append({c, campo});
    // Only the user's click writes; a refresh sets the state under a signal blocker.
    connect(c, &QCheckBox::clicked, this, [this, campo](bool valor) { cambiar(campo, valor); });
    return c;
}

void SeccionesMiPerfil::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // The permission may have changed in the system's settings meanwhile.
    actualizarPermiso();
    actualizarMinimo();
    actualizarAvisos();
}

void SeccionesMiPerfil::programar() {
    refresco_.pedir();
}

void SeccionesMiPerfil::actualizar() {
    actualizarMinimo();
    actualizarBloqueos();
    actualizarAvisos();
}

void SeccionesMiPerfil::actualizarMinimo() {
    const QDate hoy = diaLocal(store_.ahora(), store_.zona());
    if (fecha_->minimumDate() == hoy) return;
    // Qt moves the value up to the minimum by itself.
    fecha_->setMinimumDate(hoy);
    if (primeraVez_) {
        const QSignalBlocker bloqueo(fecha_);
        fecha_->setDate(hoy);
        primeraVez_ = false;
    }
    actualizarBloqueos();
}

void SeccionesMiPerfil::actualizarBloqueos() {
    const QList<QDateTime> lista = misBloqueos(store_);
    if (lista != mostrados_) {
        // Rows go later: the clicked button's own row may be among them.
        vaciarCapa(filasBloqueos_);
        for (const QDateTime& dia : lista) {
            auto* fila = new QWidget(listaBloqueos_);
            fila->setObjectName(QStringLiteral("bloqueo-") + Evento::dia(dia, store_.zona()));
            auto* h = new QHBoxLayout(fila);
            h->setContentsMargins(0, 0, 0, 0);
            auto* icono = new QLabel(fila);
            icono->setPixmap(pixmapSimbolo(QStringLiteral("calendar.badge.minus"), 18,
                                           Estilo::color(Estilo::Nivel::secundario, palette()),
                                           devicePixelRatioF()));
            auto* texto = new EtiquetaElidida(diaLargo(dia, store_.zona()), fila);
            texto->setObjectName(QStringLiteral("diaBloqueado"));
            auto* quitar = new QToolButton(fila);
            quitar->setObjectName(QStringLiteral("desbloquear"));
            quitar->setAutoRaise(true);
            quitar->setIcon(iconoSimbolo(QStringLiteral("xmark.circle.fill"),
                                         Estilo::color(Estilo::Nivel::terciario, palette())));
            quitar->setAccessibleName(QStringLiteral("Desbloquear"));
            quitar->setToolTip(QStringLiteral("Desbloquear"));
            connect(quitar, &QToolButton::clicked, this,
                    [this, dia] { alternarBloqueo(store_, dia); });
            h->addWidget(icono);
            h->addWidget(texto, 1);
            h->addWidget(quitar);
            filasBloqueos_->addWidget(fila);
        }
        mostrados_ = lista;
        listaBloqueos_->setVisible(!lista.isEmpty());
    }
    const QDateTime nueva = instanteLocal(fecha_->date(), QTime(0, 0), store_.zona());
    bloquear_->setEnabled(!bloqueada(store_, store_.datos().yo, nueva));
}

Avisos SeccionesMiPerfil::avisos() const {
    const std::optional<Miembro> m = yo(store_);
    return m ? m->avisos : Avisos();
}

void SeccionesMiPerfil::cambiar(bool Avisos::*campo, bool valor) {
    Avisos a = avisos();
    a.*campo = valor;
    guardarAvisos(store_, a);
    // Without a member nothing is kept: the switch shows the stored value again.
    actualizarAvisos();
}

void SeccionesMiPerfil::actualizarAvisos() {
    const Avisos a = avisos();
    for (const auto& [caja, campo] : std::as_const(interruptores_)) {
        const QSignalBlocker bloqueo(caja);
        caja->setChecked(a.*campo);
    }
    grupoCorreo_->setEnabled(a.correo);
    grupoPush_->setEnabled(a.push);
    const std::optional<Miembro> m = yo(store_);
    if (store_.datos().iglesia.correosActivos)
        correo_->setPie(QStringLiteral("Se mandan a ") +
                        (m ? m->correo : QStringLiteral("tu correo")) + QLatin1Char('.'));
    else
        correo_->setPie(QStringLiteral("Tu iglesia todavía no envía correos desde Velkaro Music; "
                                       "esto queda listo para cuando los encienda."));
}

void SeccionesMiPerfil::actualizarPermiso() {
    const std::shared_ptr<Notificaciones> n = Notificaciones::delProceso();
    permitidas_ = n ? n->permitidas() : std::nullopt;
    const bool apagadas = permitidas_ == false;
    // Offered only where the desktop's settings can be opened: a button that does nothing
    // would be worse than none.
    const bool conAjustes = apagadas && n->hayAjustes();
    push_->setFilaVisible(ajustes_, conAjustes);
    if (!apagadas)
        push_->setPie(QStringLiteral("Llegan a esta computadora mientras Velkaro Music está "
                                     "abierta. En una asignación puedes confirmar desde la "
                                     "notificación."));
    else if (conAjustes)
        push_->setPie(QStringLiteral("Las notificaciones de Velkaro Music están apagadas en este "
                                     "dispositivo."));
    else
        push_->setPie(QStringLiteral("Este escritorio no tiene un servicio de notificaciones en "
                                     "marcha; Velkaro Music no puede mostrarlas."));
}
