#include "MusicUI/equipos/DetalleEquipo.h"

#include "MusicStore/Anuncios.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Navegacion.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/FocoEnPlanos.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/TextoRecortado.h"
#include "MusicUI/equipos/FormEquipo.h"
#include "MusicUI/equipos/FormRol.h"
#include "MusicUI/equipos/HojasIntegrantes.h"
#include "MusicUI/inicio/Anuncios.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Below this page width the cards stand in one column.
constexpr int kAnchoCompacto = 600;
constexpr int kColumnaLateral = 330;

QLabel* textoTarjeta(const QString& texto) {
    auto* e = etiquetaPlana(texto);
    e->setWordWrap(true);
    e->setFont(Estilo::fuente(Estilo::Texto::callout));
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

QToolButton* botonIcono(const QString& simbolo, const QString& ayuda, const QString& nombre) {
    auto* b = new QToolButton;
    b->setObjectName(nombre);
    b->setIcon(iconoSimbolo(simbolo, colorVelkaro()));
    b->setToolTip(ayuda);
    b->setAccessibleName(ayuda);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A line between entries of a card.
class Linea : public QWidget {
public:
    Linea() {
        setObjectName(QStringLiteral("divisor"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Estilo::relleno(Estilo::Nivel::secundario, palette()));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// PanelEquipo

PanelEquipo::PanelEquipo(const QString& titulo, const QString& simbolo, QWidget* padre)
    : QFrame(padre)
    , simbolo_(simbolo)
    , color_(colorVelkaro()) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(16, 16, 16, 16);
    columna->setSpacing(14);
    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    tile_ = new QLabel(this);
    tile_->setFixedSize(26, 26);
    cabecera->addWidget(tile_);
    titulo_ = etiquetaPlana(titulo, this);
    titulo_->setObjectName(QStringLiteral("titulo"));
    titulo_->setFont(Estilo::fuente(Estilo::Texto::headline));
    cabecera->addWidget(titulo_);
    detalle_ = etiquetaPlana(QString(), this);
    detalle_->setObjectName(QStringLiteral("detalle"));
    detalle_->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(detalle_, Estilo::Nivel::secundario);
    detalle_->hide();
    cabecera->addWidget(detalle_);
    cabecera->addStretch(1);
    cabecera->addSpacing(4);
    acciones_ = new QHBoxLayout;
    acciones_->setSpacing(4);
    cabecera->addLayout(acciones_);
    columna->addLayout(cabecera);
    cuerpo_ = new QVBoxLayout;
    cuerpo_->setSpacing(8);
    columna->addLayout(cuerpo_);
    setColor(color_);
}

void PanelEquipo::setColor(const QColor& color) {
    color_ = color;
    const qreal escala = devicePixelRatioF();
    QPixmap tile(QSize(26, 26) * escala);
    tile.setDevicePixelRatio(escala);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(degradado(color_, QRectF(0, 0, 26, 26)));
    p.drawRoundedRect(QRectF(0, 0, 26, 26), 7, 7);
    p.drawPixmap(QPointF(6, 6), pixmapSimbolo(simbolo_, 14, Qt::white, escala));
    p.end();
    tile_->setPixmap(tile);
}

void PanelEquipo::setDetalle(const std::optional<QString>& detalle) {
    detalle_->setText(detalle.value_or(QString()));
    detalle_->setVisible(detalle.has_value());
}

QString PanelEquipo::titulo() const {
    return titulo_->text();
}

std::optional<QString> PanelEquipo::detalle() const {
    if (detalle_->isHidden()) return std::nullopt;
    return detalle_->text();
}

void PanelEquipo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::secundario, palette()));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// ---------------------------------------------------------------------------------------------
// DetalleEquipo

DetalleEquipo::DetalleEquipo(Store& store, const QString& equipo, QWidget* padre)
    : Pagina(padre)
    , store_(store)
    , id_(equipo) {
    setObjectName(QStringLiteral("detalleEquipo"));
    editar_ = new QToolButton(this);
    editar_->setObjectName(QStringLiteral("editarEquipo"));
    editar_->setText(QStringLiteral("Editar equipo"));
    editar_->setToolTip(QStringLiteral("Editar equipo"));
    editar_->setIcon(iconoSimbolo(QStringLiteral("pencil")));
    editar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    editar_->setAutoRaise(true);
    editar_->hide();
    connect(editar_, &QToolButton::clicked, this, &DetalleEquipo::editar);

    auto* contenido = new QWidget;
    auto* bloques = new QVBoxLayout(contenido);
    bloques->setContentsMargins(0, 0, 0, 0);
    bloques->setSpacing(20);

    auto* cabecera = new QWidget(contenido);
    cabecera->setObjectName(QStringLiteral("cabecera"));
    lineaCabecera_ = new QHBoxLayout(cabecera);
    lineaCabecera_->setContentsMargins(0, 0, 0, 0);
    lineaCabecera_->setSpacing(16);
    icono_ = new IconoEquipo(Equipo(), 64, cabecera);
    lineaCabecera_->addWidget(icono_, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(3);
    nombre_ = etiquetaAjustada(QString(), cabecera);
    nombre_->setObjectName(QStringLiteral("nombre"));
    nombre_->setFont(Estilo::fuente(Estilo::Texto::largeTitle, QFont::Bold));
    descripcion_ = etiquetaAjustada(QString(), cabecera);
    descripcion_->setObjectName(QStringLiteral("descripcion"));
    Estilo::colorear(descripcion_, Estilo::Nivel::secundario);
    resumen_ = etiquetaAjustada(QString(), cabecera);
    resumen_->setObjectName(QStringLiteral("resumen"));
    resumen_->setFont(Estilo::fuente(Estilo::Texto::subheadline));
    Estilo::colorear(resumen_, Estilo::Nivel::secundario);
    textos->addWidget(nombre_);
    textos->addWidget(descripcion_);
    textos->addWidget(resumen_);
    lineaCabecera_->addLayout(textos, 1);
    bloques->addWidget(cabecera);

    auto* zona = new QWidget(contenido);
    tarjetas_ = new QBoxLayout(QBoxLayout::LeftToRight, zona);
    tarjetas_->setContentsMargins(0, 0, 0, 0);
    tarjetas_->setSpacing(16);
    anuncios_ = new PanelEquipo(QStringLiteral("Anuncios"), QStringLiteral("megaphone.fill"), zona);
    anuncios_->setObjectName(QStringLiteral("panelAnuncios"));
    lateral_ = new QWidget(zona);
    lateral_->setObjectName(QStringLiteral("lateral"));
    auto* columna = new QVBoxLayout(lateral_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);
    servicios_ =
        new PanelEquipo(QStringLiteral("Próximos servicios"), QStringLiteral("calendar"), lateral_);
    servicios_->setObjectName(QStringLiteral("panelServicios"));
    integrantes_ =
        new PanelEquipo(QStringLiteral("Integrantes"), QStringLiteral("person.2.fill"), lateral_);
    integrantes_->setObjectName(QStringLiteral("panelIntegrantes"));
    roles_ = new PanelEquipo(QStringLiteral("Roles"), QStringLiteral("music.mic"), lateral_);
    roles_->setObjectName(QStringLiteral("panelRoles"));
    columna->addWidget(servicios_);
    columna->addWidget(integrantes_);
    columna->addWidget(roles_);
    columna->addStretch(1);
    tarjetas_->addWidget(anuncios_, 1, Qt::AlignTop);
    tarjetas_->addWidget(lateral_, 0, Qt::AlignTop);
    bloques->addWidget(zona);
    bloques->addStretch(1);

    auto* margen = new MargenPagina(contenido, 1120);
    auto* desplazable = areaDesplazable(margen, this);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(desplazable);

    ajustarCompacto();
    // Queued: a store change may come from inside a row's own click or menu.
    connect(&store_, &Store::datosCambiados, this, &DetalleEquipo::programar);
    reconstruir();
}

DetalleEquipo::~DetalleEquipo() = default;

QString DetalleEquipo::titulo() const {
    return equipo_.nombre;
}

QList<QWidget*> DetalleEquipo::barra() {
    if (!gestionaMostrado_) return {};
    return {editar_};
}

QString DetalleEquipo::textoIntegrantes(qsizetype n) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("integrante")
                                                     : QStringLiteral("integrantes"));
}

QString DetalleEquipo::primeraPalabra(const QString& nombre) {
    const QStringList partes = nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return partes.isEmpty() ? QString() : partes.first();
}

QString DetalleEquipo::textoLideres(const QList<Miembro>& lideres) {
    if (lideres.isEmpty()) return {};
    QStringList palabras;
    for (const Miembro& m : lideres)
        palabras.append(primeraPalabra(m.nombre));
    return (lideres.size() == 1 ? QStringLiteral("Líder: ") : QStringLiteral("Líderes: ")) +
           palabras.join(QStringLiteral(", "));
}

QString DetalleEquipo::estadoServicio(const QString& hora, qsizetype confirmados, qsizetype total) {
    if (total == 0) return hora + QStringLiteral(" · sin asignar");
    return hora + QStringLiteral(" · %1 de %2 confirmados").arg(confirmados).arg(total);
}

bool DetalleEquipo::gestiona() const {
    return puedeOrganizar(store_) || esLider(store_, store_.datos().yo, id_);
}

bool DetalleEquipo::anuncia() const {
    return puedeAnunciar(store_);
}

void DetalleEquipo::forzarCompacto(std::optional<bool> compacto) {
    forzado_ = compacto;
    ajustarCompacto();
}

void DetalleEquipo::resizeEvent(QResizeEvent* evento) {
    Pagina::resizeEvent(evento);
    ajustarCompacto();
}

void DetalleEquipo::ajustarCompacto() {
    // Also one column when the two would not fit side by side (a large font in a narrow
    // window): better than scrolling sideways.
    const int necesario = anuncios_->minimumSizeHint().width() + tarjetas_->spacing() +
                          kColumnaLateral + 2 * 28 +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool compacto = forzado_.value_or(width() < std::max(kAnchoCompacto, necesario));
    if (dispuesto_ && compacto == compacto_) return;
    dispuesto_ = true;
    compacto_ = compacto;
    tarjetas_->setDirection(compacto_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (compacto_) {
        lateral_->setMinimumWidth(0);
        lateral_->setMaximumWidth(QWIDGETSIZE_MAX);
        tarjetas_->setAlignment(anuncios_, Qt::Alignment());
        tarjetas_->setAlignment(lateral_, Qt::Alignment());
    } else {
        lateral_->setFixedWidth(kColumnaLateral);
        tarjetas_->setAlignment(anuncios_, Qt::AlignTop);
        tarjetas_->setAlignment(lateral_, Qt::AlignTop);
    }
    if (caras_) caras_->setVisible(!compacto_ && !integrantes(store_, id_).isEmpty());
}

void DetalleEquipo::showEvent(QShowEvent* evento) {
    Pagina::showEvent(evento);
    // Sizes are final only once the page is polished and shown.
    QMetaObject::invokeMethod(this, &DetalleEquipo::ajustarCompacto, Qt::QueuedConnection);
    if (evento->spontaneous() || !store_.hojaInicial()) return;
    static const QStringList claves{"equipo", "integrantes", "integrante", "rol", "anuncio"};
    const QString clave = *store_.hojaInicial();
    if (!claves.contains(clave)) return;
    store_.setHojaInicial(std::nullopt);
    // Opened once the page stands in its window, so the sheet has a window to sit on.
    QPointer<DetalleEquipo> vista(this);
    QMetaObject::invokeMethod(
        this,
        [vista, clave] {
            if (vista) vista->abrirHojaInicial(clave);
        },
        Qt::QueuedConnection);
}

void DetalleEquipo::abrirHojaInicial(const QString& clave) {
    if (!hayEquipo_) return;
    if (clave == QLatin1String("equipo")) return editar();
    if (clave == QLatin1String("integrantes")) return agregarIntegrantes();
    if (clave == QLatin1String("integrante")) {
        const QList<Miembro> gente = integrantes(store_, id_);
        if (!gente.isEmpty()) abrirIntegrante(gente.first());
        return;
    }
    if (clave == QLatin1String("rol")) {
        const QList<RolEquipo> roles = rolesDe(store_, id_);
        if (!roles.isEmpty()) abrirRol(roles.first());
        return;
    }
    if (clave == QLatin1String("anuncio")) abrirAnuncio(anuncioNuevo(store_, id_));
}

void DetalleEquipo::editar() {
    if (hojaEquipo_ || !hayEquipo_) return;
    hojaEquipo_ = new FormEquipo(store_, equipo_, false, this);
    hojaEquipo_->mostrar();
}

void DetalleEquipo::agregarIntegrantes() {
    if (hojaAgregar_ || !hayEquipo_) return;
    hojaAgregar_ = new HojaAgregarIntegrantes(store_, equipo_, this);
    hojaAgregar_->mostrar();
}

void DetalleEquipo::abrirIntegrante(const Miembro& miembro) {
    if (hojaIntegrante_ || !hayEquipo_) return;
    hojaIntegrante_ = new HojaIntegrante(store_, miembro, equipo_, this);
    hojaIntegrante_->mostrar();
}

void DetalleEquipo::abrirRol(const RolEquipo& rol) {
    if (hojaRol_ || !hayEquipo_) return;
    const QList<RolEquipo> roles = rolesDe(store_, id_);
    const bool nuevo = std::none_of(roles.begin(), roles.end(),
                                    [&](const RolEquipo& r) { return r.id == rol.id; });
    hojaRol_ = new FormRol(store_, rol, nuevo, this);
    hojaRol_->mostrar();
}

void DetalleEquipo::abrirAnuncio(const Anuncio& anuncio) {
    if (hojaAnuncio_ || !hayEquipo_) return;
    hojaAnuncio_ = new FormAnuncio(store_, anuncio, true, this);
    hojaAnuncio_->mostrar();
}

void DetalleEquipo::programar() {
    refresco_.pedir();
}

void DetalleEquipo::reconstruir() {
    const std::optional<Equipo> e = equipo(store_, id_);
    hayEquipo_ = e.has_value();
    // A team that is gone leaves the page as it was; the window drops the page.
    if (!e) return;
    equipo_ = *e;
    llenarCabecera(equipo_);
    const QColor color = colorHex(equipo_.color);
    for (PanelEquipo* p : {anuncios_, servicios_, integrantes_, roles_})
        p->setColor(color);
    llenarAnuncios(equipo_);
    llenarServicios(equipo_);
    llenarIntegrantes(equipo_);
    llenarRoles(equipo_);
    ajustarCompacto();

    const bool gestiona = this->gestiona();
    if (gestiona != gestionaMostrado_ || equipo_.nombre != tituloMostrado_) {
        gestionaMostrado_ = gestiona;
        tituloMostrado_ = equipo_.nombre;
        if (!gestiona) editar_->hide();
        emit barraCambiada();
    }
}

void DetalleEquipo::llenarCabecera(const Equipo& e) {
    icono_->setEquipo(e);
    nombre_->setText(e.nombre);
    descripcion_->setText(e.descripcion);
    descripcion_->setVisible(!e.descripcion.isEmpty());
    const QList<Miembro> gente = integrantes(store_, e.id);
    QList<Miembro> lideres;
    for (const Miembro& m : gente)
        if (esLider(store_, m.id, e.id)) lideres.append(m);
    QString resumen = textoIntegrantes(gente.size());
    if (!lideres.isEmpty()) resumen += QStringLiteral("  ·  ") + textoLideres(lideres);
    resumen_->setText(resumen);
    if (caras_) {
        lineaCabecera_->removeWidget(caras_);
        caras_->deleteLater();
    }
    caras_ = new Avatares(gente, 32, resumen_->parentWidget());
    caras_->setObjectName(QStringLiteral("caras"));
    lineaCabecera_->addWidget(caras_, 0, Qt::AlignVCenter);
    caras_->setVisible(!compacto_ && !gente.isEmpty());
}

void DetalleEquipo::llenarAnuncios(const Equipo& e) {
    QVBoxLayout* cuerpo = anuncios_->cuerpo();
    vaciarCapa(cuerpo);
    vaciarCapa(anuncios_->acciones());
    cuerpo->setSpacing(0);
    const QList<Anuncio> lista = anuncios(store_, e.id);
    anuncios_->setDetalle(lista.isEmpty() ? std::nullopt
                                          : std::optional<QString>(QString::number(lista.size())));
    if (anuncia()) {
        auto* nuevo = new QPushButton(iconoSimbolo(QStringLiteral("plus"), Qt::white),
                                      QStringLiteral("Nuevo anuncio"));
        nuevo->setObjectName(QStringLiteral("nuevoAnuncio"));
        nuevo->setAutoDefault(false);
        nuevo->setCursor(Qt::PointingHandCursor);
        Estilo::estiloPrincipal(nuevo);
        connect(nuevo, &QPushButton::clicked, this,
                [this] { abrirAnuncio(anuncioNuevo(store_, id_)); });
        anuncios_->acciones()->addWidget(nuevo);
    }
    if (lista.isEmpty()) {
        auto* vacio = new QWidget;
        vacio->setObjectName(QStringLiteral("sinAnuncios"));
        auto* lineas = new QVBoxLayout(vacio);
        lineas->setContentsMargins(0, 36, 0, 36);
        lineas->setSpacing(10);
        auto* icono = new QLabel(vacio);
        QColor tinta = colorHex(e.color);
        tinta.setAlphaF(0.7);
        icono->setPixmap(
            pixmapSimbolo(QStringLiteral("megaphone"), 34, tinta, devicePixelRatioF()));
        lineas->addWidget(icono, 0, Qt::AlignHCenter);
        auto* titulo = etiquetaPlana(QStringLiteral("Sin anuncios todavía"), vacio);
        titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
        titulo->setAlignment(Qt::AlignHCenter);
        titulo->setWordWrap(true);
        lineas->addWidget(titulo);
        auto* texto = textoTarjeta(
            anuncia() ? QStringLiteral("Publica avisos para el equipo: ensayos, cambios, "
                                       "recordatorios. Los verán en su Inicio.")
                      : QStringLiteral("Aquí verás los avisos de los líderes del equipo."));
        texto->setObjectName(QStringLiteral("textoSinAnuncios"));
        texto->setAlignment(Qt::AlignHCenter);
        lineas->addWidget(texto);
        cuerpo->addWidget(vacio);
        return;
    }
    const bool todos = todosAnuncios_ || lista.size() < 6;
    const QList<Anuncio> mostrados = todos ? lista : lista.mid(0, 5);
    for (qsizetype k = 0; k < mostrados.size(); ++k) {
        const Anuncio& a = mostrados.at(k);
        if (k > 0) {
            cuerpo->addSpacing(10);
            cuerpo->addWidget(new Linea);
            cuerpo->addSpacing(10);
        }
        const bool fijado = a.fijado;
        auto* fondo = new Redondeado(10, [fijado](const QPalette&) {
            if (!fijado) return QColor(Qt::transparent);
            QColor c = colorNaranja();
            c.setAlphaF(0.08);
            return c;
        });
        fondo->setObjectName(fijado ? QStringLiteral("anuncioFijado") : QStringLiteral("anuncio"));
        auto* marco = new QVBoxLayout(fondo);
        marco->setContentsMargins(10, 10, 10, 10);
        marco->addWidget(new TarjetaAnuncio(store_, a, true, fondo));
        cuerpo->addWidget(fondo);
    }
    if (lista.size() >= 6) {
        cuerpo->addSpacing(10);
        cuerpo->addWidget(verMas(todosAnuncios_,
                                 QStringLiteral("Ver los %1 anuncios").arg(lista.size()),
                                 QStringLiteral("verAnuncios")));
    }
}

QPushButton* DetalleEquipo::verMas(bool& todos, const QString& textoMas, const QString& nombre) {
    auto* b = new QPushButton(todos ? QStringLiteral("Ver menos") : textoMas);
    b->setObjectName(nombre);
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 0px;"));
    Estilo::colorearSiguiendo(b, &Estilo::marca);
    connect(b, &QPushButton::clicked, this, [this, &todos] {
        todos = !todos;
        programar();
    });
    return b;
}

void DetalleEquipo::llenarServicios(const Equipo& e) {
    QVBoxLayout* cuerpo = servicios_->cuerpo();
    vaciarCapa(cuerpo);
    cuerpo->setSpacing(10);
    // "Today" is read afresh on every redraw.
    QList<Instancia> proximas;
    for (const Instancia& i : instancias(store_, inicioDeHoy(store_), 60)) {
        if (!i.evento.equipoIDs.contains(e.id)) continue;
        proximas.append(i);
        if (proximas.size() == 4) break;
    }
    if (proximas.isEmpty()) {
        auto* vacio = textoTarjeta(QStringLiteral("Nada en los próximos dos meses."));
        vacio->setObjectName(QStringLiteral("sinServicios"));
        cuerpo->addWidget(vacio);
        return;
    }
    for (const Instancia& i : proximas) {
        qsizetype total = 0;
        qsizetype confirmados = 0;
        for (const Asignacion& a : asignaciones(store_, i)) {
            if (a.equipoID != e.id) continue;
            ++total;
            if (a.estado == Asignacion::Estado::confirmado) ++confirmados;
        }
        auto* fila = new FilaPulsable;
        fila->setObjectName(QStringLiteral("servicio"));
        fila->setAccessibleName(i.evento.titulo);
        // The date tile reaches the row's edge and would cover a ring the row painted.
        marcarFoco(fila, 8);
        auto* linea = new QHBoxLayout(fila);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->setSpacing(10);
        linea->addWidget(new FechaMosaico(i.fecha, store_.zona(), fila));
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* titulo = new TextoRecortado(i.evento.titulo, 1, fila);
        titulo->setObjectName(QStringLiteral("titulo"));
        titulo->setFont(Estilo::fuente(Estilo::Texto::callout, QFont::Medium));
        textos->addWidget(titulo);
        auto* estado = etiquetaPlana(
            estadoServicio(horaCorta(i.fecha, store_.zona()), confirmados, total), fila);
        estado->setObjectName(QStringLiteral("estado"));
        estado->setFont(Estilo::fuente(Estilo::Texto::caption));
        estado->setWordWrap(true);
        if (total == 0)
            Estilo::colorearSiguiendo(estado, &Estilo::naranja);
        else
            Estilo::colorear(estado, Estilo::Nivel::secundario);
        textos->addWidget(estado);
        linea->addLayout(textos, 1);
        auto* flecha = new QLabel(fila);
        Estilo::simboloSiguiendo(flecha, QStringLiteral("chevron.right"), 10,
                                 Estilo::Nivel::terciario);
        linea->addWidget(flecha, 0, Qt::AlignVCenter);
        Store* store = &store_;
        fila->setAlPulsar([store, i] { ir(*store, Destino::aInstancia(i)); });
        cuerpo->addWidget(fila);
    }
}

void DetalleEquipo::llenarIntegrantes(const Equipo& e) {
    QVBoxLayout* cuerpo = integrantes_->cuerpo();
    vaciarCapa(cuerpo);
    vaciarCapa(integrantes_->acciones());
    const QList<Miembro> gente = integrantes(store_, e.id);
    integrantes_->setDetalle(QString::number(gente.size()));
    const bool gestiona = this->gestiona();
    if (gestiona) {
        auto* mas = botonIcono(QStringLiteral("plus"), QStringLiteral("Agregar integrantes"),
                               QStringLiteral("agregarIntegrantes"));
        connect(mas, &QToolButton::clicked, this, &DetalleEquipo::agregarIntegrantes);
        integrantes_->acciones()->addWidget(mas);
    }
    if (gente.isEmpty()) {
        auto* vacio = textoTarjeta(QStringLiteral("Nadie todavía."));
        vacio->setObjectName(QStringLiteral("sinIntegrantes"));
        cuerpo->addWidget(vacio);
        return;
    }
    const bool todos = todaLaGente_ || gente.size() < 7;
    Store* store = &store_;
    const QString equipoID = e.id;
    for (const Miembro& m : todos ? gente : gente.mid(0, 6)) {
        auto* fila = new FilaPulsable;
        fila->setObjectName(QStringLiteral("integrante"));
        fila->setAccessibleName(m.nombre);
        auto* linea = new QHBoxLayout(fila);
        // Room inside for the ring the focused row draws along its edge.
        linea->setContentsMargins(6, 4, 6, 4);
        linea->setSpacing(8);
        linea->addWidget(new Avatar(m, 30, fila), 0, Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(1);
        auto* cabeza = new QHBoxLayout;
        cabeza->setSpacing(6);
        auto* nombre = etiquetaAjustada(m.nombre, fila);
        nombre->setObjectName(QStringLiteral("nombre"));
        cabeza->addWidget(nombre, 1);
        if (esLider(store_, m.id, equipoID)) {
            auto* lider = etiquetaPlana(QStringLiteral("Líder"), fila);
            lider->setObjectName(QStringLiteral("lider"));
            lider->setFont(Estilo::fuente(Estilo::Texto::caption2, QFont::DemiBold));
            Estilo::colorearSiguiendo(lider, &Estilo::naranja);
            cabeza->addWidget(lider, 0, Qt::AlignVCenter);
        }
        textos->addLayout(cabeza);
        QStringList suyos;
        for (const RolEquipo& r : roles(store_, m.id))
            if (r.equipoID == equipoID) suyos.append(r.nombre);
        auto* detalle = etiquetaAjustada(
            suyos.isEmpty() ? QStringLiteral("Sin rol") : suyos.join(QStringLiteral(", ")), fila);
        detalle->setObjectName(QStringLiteral("roles"));
        detalle->setFont(Estilo::fuente(Estilo::Texto::subheadline));
        Estilo::colorear(detalle,
                         suyos.isEmpty() ? Estilo::Nivel::terciario : Estilo::Nivel::secundario);
        textos->addWidget(detalle);
        linea->addLayout(textos, 1);

        QPointer<DetalleEquipo> vista(this);
        if (gestiona)
            fila->setAlPulsar([vista, m] {
                if (vista) vista->abrirIntegrante(m);
            });
        else
            fila->setAlPulsar([store, id = m.id] { ir(*store, Destino::aPersona(id)); });
        fila->setMenu([vista, store, m, equipoID, gestiona](QMenu& menu) {
            menu.addAction(iconoSimbolo(QStringLiteral("person.crop.circle")),
                           QStringLiteral("&Ver perfil"),
                           [store, id = m.id] { ir(*store, Destino::aPersona(id)); });
            if (!gestiona) return;
            menu.addAction(iconoSimbolo(QStringLiteral("person.text.rectangle")),
                           QStringLiteral("&Roles y liderazgo…"), [vista, m] {
                               if (vista) vista->abrirIntegrante(m);
                           });
            menu.addAction(iconoSimbolo(QStringLiteral("person.badge.minus"), colorRojo()),
                           QStringLiteral("&Quitar del equipo"),
                           [store, id = m.id, equipoID] { quitar(*store, id, equipoID); });
        });
        cuerpo->addWidget(fila);
    }
    if (gente.size() >= 7)
        cuerpo->addWidget(verMas(todaLaGente_, QStringLiteral("Ver los %1").arg(gente.size()),
                                 QStringLiteral("verIntegrantes")));
}

void DetalleEquipo::llenarRoles(const Equipo& e) {
    QVBoxLayout* cuerpo = roles_->cuerpo();
    vaciarCapa(cuerpo);
    vaciarCapa(roles_->acciones());
    cuerpo->setSpacing(7);
    const bool gestiona = this->gestiona();
    QPointer<DetalleEquipo> vista(this);
    Store* store = &store_;
    if (gestiona) {
        auto* mas = botonIcono(QStringLiteral("plus"), QStringLiteral("Nuevo rol"),
                               QStringLiteral("nuevoRol"));
        connect(mas, &QToolButton::clicked, this, [this] { abrirRol(rolNuevo(store_, id_)); });
        roles_->acciones()->addWidget(mas);
    }
    const QList<RolEquipo> lista = rolesDe(store_, e.id);
    if (lista.isEmpty()) {
        auto* vacio = textoTarjeta(QStringLiteral(
            "Sin roles. Agrega los puestos de este equipo (voz, guitarra, cámara…)."));
        vacio->setObjectName(QStringLiteral("sinRoles"));
        cuerpo->addWidget(vacio);
        return;
    }
    for (const RolEquipo& r : lista) {
        const qsizetype n = titulares(store_, r.id);
        auto* fila = new FilaPulsable;
        fila->setObjectName(QStringLiteral("rol"));
        fila->setAccessibleName(r.nombre);
        auto* linea = new QHBoxLayout(fila);
        linea->setContentsMargins(6, 4, 6, 4);
        auto* nombre = etiquetaAjustada(r.nombre, fila);
        nombre->setObjectName(QStringLiteral("nombre"));
        nombre->setFont(Estilo::fuente(Estilo::Texto::callout));
        linea->addWidget(nombre, 1);
        auto* cuenta = etiquetaPlana(
            r.maximo ? QStringLiteral("%1/%2").arg(n).arg(*r.maximo) : QString::number(n), fila);
        cuenta->setObjectName(QStringLiteral("cuenta"));
        cuenta->setFont(Estilo::fuente(Estilo::Texto::callout));
        if (r.maximo && n > *r.maximo)
            Estilo::colorearSiguiendo(cuenta, &Estilo::naranja);
        else
            Estilo::colorear(cuenta, Estilo::Nivel::secundario);
        linea->addWidget(cuenta, 0, Qt::AlignVCenter);
        if (gestiona) {
            fila->setAlPulsar([vista, r] {
                if (vista) vista->abrirRol(r);
            });
            fila->setMenu([vista, store, r](QMenu& menu) {
                menu.addAction(iconoSimbolo(QStringLiteral("pencil")),
                               QStringLiteral("&Editar rol"), [vista, r] {
                                   if (vista) vista->abrirRol(r);
                               });
                menu.addAction(iconoSimbolo(QStringLiteral("trash"), colorRojo()),
                               QStringLiteral("&Borrar rol"), [store, r] { borrar(*store, r); });
            });
        }
        cuerpo->addWidget(fila);
    }
}
