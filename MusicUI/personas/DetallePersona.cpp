#include "MusicUI/personas/DetallePersona.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Personas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaOColumna.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/FocoDeVuelta.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/perfil/PerfilPropio.h"
#include "MusicUI/personas/FormPersona.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool sinCuenta(const Miembro& m) {
    return !m.perfilID || m.perfilID->isEmpty();
}

QLabel* valor(const QString& texto) {
    auto* e = new EtiquetaElidida(texto);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

// A labelled row whose value takes what the label leaves and elides the rest.
QWidget* filaValor(const QString& etiqueta, const QString& texto, const QString& nombre) {
    auto* fila = new QWidget;
    auto* linea = new QHBoxLayout(fila);
    linea->setContentsMargins(0, 4, 0, 4);
    linea->addWidget(etiquetaPlana(etiqueta, fila));
    auto* v = valor(texto);
    v->setObjectName(nombre);
    linea->addWidget(v, 1);
    return fila;
}

} // namespace

DetallePersona::DetallePersona(Store& store, const QString& miembro, QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , id_(miembro) {
    setObjectName(QStringLiteral("detallePersona"));
    miembro_ = ::miembro(store_, id_).value_or(Miembro());
    propio_ = !id_.isEmpty() && id_ == store_.datos().yo;

    editar_ = botonBarra(QStringLiteral("pencil"), QStringLiteral("Editar"),
                         QStringLiteral("Editar"), QStringLiteral("editar"), this);
    connect(editar_, &QToolButton::clicked, this, &DetallePersona::editar);

    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(24);

    auto* cabecera = new QWidget(contenido);
    cabecera->setObjectName(QStringLiteral("cabecera"));
    auto* linea = new QHBoxLayout(cabecera);
    linea->setContentsMargins(0, 6, 0, 6);
    linea->setSpacing(16);
    foto_ = propio_ ? perfil::crearFotoEditable(store_, miembro_, cabecera) : nullptr;
    if (!foto_) foto_ = new Avatar(miembro_, 64, cabecera);
    foto_->setObjectName(QStringLiteral("foto"));
    linea->addWidget(foto_, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(3);
    nombre_ = etiquetaAjustada(QString(), cabecera);
    nombre_->setObjectName(QStringLiteral("nombre"));
    nombre_->setFont(Estilo::fuente(Estilo::Texto::title, QFont::Bold));
    textos->addWidget(nombre_);
    resumen_ = etiquetaAjustada(QString(), cabecera);
    resumen_->setObjectName(QStringLiteral("resumen"));
    Estilo::colorear(resumen_, Estilo::Nivel::secundario);
    textos->addWidget(resumen_);
    linea->addLayout(textos, 1);
    columna->addWidget(cabecera);

    arriba_ = new QWidget(contenido);
    columnaArriba_ = new QVBoxLayout(arriba_);
    columnaArriba_->setContentsMargins(0, 0, 0, 0);
    columnaArriba_->setSpacing(24);
    columna->addWidget(arriba_);
    // The own-profile pieces are made once: they keep their own state across the store's
    // changes.
    if (propio_)
        if (QWidget* mias = perfil::crearSeccionesMiPerfil(store_, contenido)) {
            mias->setObjectName(QStringLiteral("seccionesMiPerfil"));
            columna->addWidget(mias);
        }
    abajo_ = new QWidget(contenido);
    columnaAbajo_ = new QVBoxLayout(abajo_);
    columnaAbajo_->setContentsMargins(0, 0, 0, 0);
    columnaAbajo_->setSpacing(24);
    columna->addWidget(abajo_);
    if (propio_ && !store_.esDemo())
        if (QWidget* cuenta = perfil::crearSeccionCuenta(store_, contenido)) {
            cuenta->setObjectName(QStringLiteral("seccionCuenta"));
            columna->addWidget(cuenta);
        }
    columna->addStretch(1);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(areaDesplazable(new MargenPagina(contenido, 760), this));

    // Queued: a store change may come from inside one of this page's own buttons.
    connect(&store_, &Store::datosCambiados, this, &DetallePersona::programar);
    reconstruir();
}

DetallePersona::~DetallePersona() = default;

QString DetallePersona::titulo() const {
    return propio_ ? QStringLiteral("Mi perfil") : miembro_.nombre;
}

QList<QWidget*> DetallePersona::barra() {
    if (!puedeEditar_) return {};
    return {editar_};
}

QString DetallePersona::resumen(const Miembro& m) {
    QStringList partes{nombre(m.rol)};
    if (m.estado == Miembro::Estado::pendiente) partes << QStringLiteral("Solicitud pendiente");
    if (m.estado == Miembro::Estado::inactivo) partes << QStringLiteral("Inactiva");
    if (sinCuenta(m)) partes << QStringLiteral("Sin cuenta todavía");
    return partes.join(QStringLiteral(" · "));
}

void DetallePersona::editar() {
    if (hoja_) return;
    hoja_ = new FormPersona(store_, miembro_, false, this);
    hoja_->mostrar();
}

QCoro::Task<> DetallePersona::invitarPorCorreo() {
    if (enviando_) co_return;
    QPointer<DetallePersona> vivo(this);
    Store& store = store_;
    const Miembro m = miembro_;
    enviando_ = true;
    programar();
    QString texto;
    try {
        const RespuestaAvisos r = co_await invitar(store, m.correo, m.nombre, m.rol);
        texto = r.enviado.value_or(false)
                    ? QStringLiteral("Invitación enviada. Código: ") + r.codigo.value_or(QString())
                    : QStringLiteral("No se pudo enviar; inténtalo otra vez.");
    } catch (...) {
        texto = descripcion(std::current_exception());
    }
    // The page may have closed meanwhile; then nobody is told.
    if (!vivo) co_return;
    textoMensaje_ = texto;
    enviando_ = false;
    programar();
}

void DetallePersona::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    if (evento->spontaneous() || store_.hojaInicial() != QStringLiteral("persona")) return;
    store_.setHojaInicial(std::nullopt);
    QPointer<DetallePersona> pagina(this);
    QMetaObject::invokeMethod(
        this,
        [pagina] {
            if (pagina) pagina->editar();
        },
        Qt::QueuedConnection);
}

void DetallePersona::programar() {
    refresco_.pedir();
}

void DetallePersona::reconstruir() {
    // A removed person's page is closed by the window; until then it keeps what it showed.
    const std::optional<Miembro> actual = ::miembro(store_, id_);
    if (!actual) return;
    miembro_ = *actual;
    const Miembro& m = miembro_;
    const bool organiza = puedeOrganizar(store_);

    if (auto* avatar = qobject_cast<Avatar*>(foto_)) avatar->setMiembro(m);
    nombre_->setText(m.nombre);
    resumen_->setText(resumen(m));
    vaciarCapa(columnaArriba_);
    vaciarCapa(columnaAbajo_);
    invitar_ = nullptr;
    mensaje_ = nullptr;

    if (m.estado == Miembro::Estado::pendiente && organiza) {
        auto* s = new SeccionFormulario(QStringLiteral("Solicitud de ingreso"));
        s->setObjectName(QStringLiteral("solicitud"));
        if (!m.solicitudMotivo.isEmpty()) {
            auto* motivo = etiquetaAjustada(m.solicitudMotivo);
            motivo->setObjectName(QStringLiteral("motivo"));
            motivo->setContentsMargins(0, 6, 0, 6);
            s->agregar(motivo);
        }
        QStringList pedidos;
        for (const QString& id : m.solicitudEquipos)
            if (const auto e = equipo(store_, id)) pedidos << e->nombre;
        if (!pedidos.isEmpty())
            s->agregar(filaValor(QStringLiteral("Quiere servir en"),
                                 pedidos.join(QStringLiteral(", ")),
                                 QStringLiteral("quiereServir")));
        auto* botones = new QWidget;
        auto* fila = new QHBoxLayout(botones);
        fila->setContentsMargins(0, 6, 0, 6);
        auto* aprobar = new QPushButton(QStringLiteral("Aprobar"), botones);
        aprobar->setObjectName(QStringLiteral("aprobar"));
        aprobar->setAutoDefault(false);
        Estilo::estiloPrincipal(aprobar);
        auto* rechazar = new QPushButton(QStringLiteral("Rechazar"), botones);
        rechazar->setObjectName(QStringLiteral("rechazar"));
        rechazar->setAutoDefault(false);
        Estilo::colorearDestructivo(rechazar);
        fila->addWidget(aprobar);
        fila->addWidget(rechazar);
        setActuaConUnaTecla(aprobar);
        setActuaConUnaTecla(rechazar);
        fila->addStretch(1);
        s->agregar(botones);
        connect(aprobar, &QPushButton::clicked, this, [this] { ::aprobar(store_, miembro_); });
        connect(rechazar, &QPushButton::clicked, this, [this] { quitarPersona(store_, miembro_); });
        columnaArriba_->addWidget(s);
    }

    auto* contacto = new SeccionFormulario(QStringLiteral("Contacto"));
    contacto->setObjectName(QStringLiteral("contacto"));
    contacto->agregar(filaValor(QStringLiteral("Correo"),
                                m.correo.isEmpty() ? QStringLiteral("—") : m.correo,
                                QStringLiteral("correo")));
    if (!m.telefono.isEmpty())
        contacto->agregar(
            filaValor(QStringLiteral("Teléfono"), m.telefono, QStringLiteral("telefono")));
    columnaArriba_->addWidget(contacto);

    if (sinCuenta(m) && organiza && m.correo.contains(QLatin1Char('@'))) {
        auto* s = new SeccionFormulario;
        s->setObjectName(QStringLiteral("invitacion"));
        invitar_ = new QPushButton(iconoSimbolo(QStringLiteral("envelope"), colorVelkaro()),
                                   enviando_ ? QStringLiteral("Enviando…")
                                             : QStringLiteral("Enviar invitación por correo"));
        invitar_->setObjectName(QStringLiteral("invitar"));
        invitar_->setFlat(true);
        invitar_->setAutoDefault(false);
        invitar_->setStyleSheet(QStringLiteral("text-align: left;"));
        Estilo::colorearSiguiendo(invitar_, &Estilo::marca);
        invitar_->setEnabled(!enviando_);
        // It sends at one key: a page opened by Return, or come back to, never starts there.
        setActuaConUnaTecla(invitar_);
        s->agregar(invitar_);
        connect(invitar_, &QPushButton::clicked, this, [this] { invitarPorCorreo(); });
        if (textoMensaje_) {
            mensaje_ = etiquetaAjustada(*textoMensaje_);
            mensaje_->setObjectName(QStringLiteral("mensaje"));
            mensaje_->setFont(Estilo::fuente(Estilo::Texto::callout));
            mensaje_->setContentsMargins(0, 6, 0, 6);
            Estilo::colorear(mensaje_, Estilo::Nivel::secundario);
            s->agregar(mensaje_);
        }
        s->setPie(QStringLiteral("Le llega un enlace para crear su cuenta con ") + m.correo +
                  QStringLiteral("; al entrar verá sus asignaciones."));
        columnaArriba_->addWidget(s);
    }

    auto* equiposYRoles = new SeccionFormulario(QStringLiteral("Equipos y roles"));
    equiposYRoles->setObjectName(QStringLiteral("equipos"));
    const QList<Equipo> suyos = equipos(store_, m.id);
    const QList<RolEquipo> susRoles = roles(store_, m.id);
    for (const Equipo& e : suyos) {
        auto* fila = new FilaPulsable;
        fila->setObjectName(QStringLiteral("filaEquipo"));
        fila->setAccessibleName(e.nombre);
        const QString id = e.id;
        fila->setAlPulsar([this, id] { ir(store_, Destino::aEquipo(id)); });
        // The team, then its roles at the trailing edge; where both do not fit one line the
        // roles go under the team and wrap, so that every role shows whole.
        auto* marco = new QVBoxLayout(fila);
        // Room for the ring the focused row draws along its edge, clear of the icon and roles.
        marco->setContentsMargins(8, 6, 8, 6);
        auto* linea = new FilaOColumna(12, 2);
        linea->setAlFinalDesde(1);
        marco->addLayout(linea);
        auto* equipo = new QHBoxLayout;
        // Inside the adaptive row a nested layout gets no spacing of its own.
        equipo->setSpacing(8);
        equipo->addWidget(new IconoEquipo(e, 22, fila));
        auto* nombre = new EtiquetaElidida(e.nombre, fila);
        nombre->setObjectName(QStringLiteral("nombreEquipo"));
        equipo->addWidget(nombre, 1);
        if (esLider(store_, m.id, e.id)) {
            auto* lider = etiquetaPlana(QStringLiteral("Líder"), fila);
            lider->setObjectName(QStringLiteral("lider"));
            lider->setFont(Estilo::fuente(Estilo::Texto::caption2, QFont::DemiBold));
            Estilo::colorearSiguiendo(lider, &Estilo::naranja);
            equipo->addWidget(lider);
        }
        linea->addItem(equipo);
        QStringList nombres;
        for (const RolEquipo& r : susRoles)
            if (r.equipoID == e.id) nombres << r.nombre;
        auto* rolesEquipo = etiquetaAjustada(nombres.join(QStringLiteral(", ")), fila);
        rolesEquipo->setObjectName(QStringLiteral("roles"));
        Estilo::colorear(rolesEquipo, Estilo::Nivel::secundario);
        linea->addWidget(rolesEquipo);
        QSizePolicy politica = fila->sizePolicy();
        politica.setHeightForWidth(true);
        fila->setSizePolicy(politica);
        equiposYRoles->agregar(fila);
    }
    if (suyos.isEmpty()) {
        auto* ninguno = etiquetaAjustada(QStringLiteral("Todavía no está en ningún equipo."));
        ninguno->setObjectName(QStringLiteral("sinEquipos"));
        Estilo::colorear(ninguno, Estilo::Nivel::secundario);
        equiposYRoles->agregar(ninguno);
    }
    columnaAbajo_->addWidget(equiposYRoles);

    if (!propio_) {
        const QTimeZone& zona = store_.zona();
        const QDateTime hoy = store_.ahora().toTimeZone(zona).date().startOfDay(zona);
        QList<QDateTime> fechas;
        for (const QDateTime& f : m.fechasBloqueadas)
            if (f >= hoy) fechas << f;
        std::sort(fechas.begin(), fechas.end());
        if (!fechas.isEmpty()) {
            auto* s = new SeccionFormulario(QStringLiteral("Fechas en que no puede servir"));
            s->setObjectName(QStringLiteral("fechas"));
            for (const QDateTime& f : fechas) {
                auto* fila = new QWidget;
                auto* linea = new QHBoxLayout(fila);
                linea->setContentsMargins(0, 4, 0, 4);
                auto* icono = new QLabel(fila);
                icono->setPixmap(pixmapSimbolo(QStringLiteral("calendar.badge.minus"), 18,
                                               colorVelkaro(), devicePixelRatioF()));
                linea->addWidget(icono);
                auto* dia = etiquetaPlana(diaLargo(f, zona), fila);
                dia->setObjectName(QStringLiteral("fecha"));
                linea->addWidget(dia, 1);
                s->agregar(fila);
            }
            columnaAbajo_->addWidget(s);
        }
    }

    const bool puede = organiza || propio_;
    const QString titulo = this->titulo();
    if (puede != puedeEditar_ || titulo != tituloMostrado_) {
        puedeEditar_ = puede;
        tituloMostrado_ = titulo;
        if (!puedeEditar_) editar_->hide();
        emit barraCambiada();
    }
}
