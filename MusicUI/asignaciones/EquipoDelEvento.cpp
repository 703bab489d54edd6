/*
 * Builds and refreshes the panel that shows who serves at one event date. The constructor lays out
 * the fixed widgets once; refrescar then reads the date and its assignments from the store,
 * updates counts, buttons and notices, and rebuilds the team blocks. Store changes and fold
 * changes arrive through programar, while the constructor and the sending steps call refrescar
 * directly. The two sheets share one guard, so this panel opens one at a time. Sending runs as a
 * coroutine that can outlast the widget, and avisando_ marks its span.
 */
#include "MusicUI/asignaciones/EquipoDelEvento.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Preferencias.h"
#include "MusicStore/Store.h"
#include "MusicUI/asignaciones/HojaAsignarRol.h"
#include "MusicUI/asignaciones/HojaAutoAsignar.h"
#include "MusicUI/asignaciones/PersonaAsignada.h"
#include "MusicUI/componentes/CapaDeItems.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Divisor.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaOColumna.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/FlowLayout.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The empty role's button: "Sin asignar" with a plus, inside a dashed capsule.
class BotonPunteado : public QAbstractButton {
public:
    // The text set here is both measured by sizeHint and drawn by paintEvent, so changing it needs
    // no other edit.
    explicit BotonPunteado(QWidget* padre = nullptr)
        : QAbstractButton(padre) {
        setText(QStringLiteral("Sin asignar"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Repainted on entering and leaving, for the hover fill.
        setAttribute(Qt::WA_Hover);
    }
    // Left to right: margin 10, a square icon as tall as the font, gap 4, the text, margin 10.
    // With a font height of 16 and a text 70 wide this gives 110 by 24. paintEvent places the icon
    // and the text with the same numbers, so change both together.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {10 + fm.height() + 4 + fm.horizontalAdvance(text()) + 10, fm.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the 1-wide pen inside the widget; on the bare
        // rectangle the outer half of the outline would be clipped.
        const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPen linea(Estilo::color(Estilo::Nivel::terciario, palette()), 1);
        // Dash lengths are multiples of the pen width, so with width 1 they are 4 on and 3 off.
        linea.setDashPattern({4, 3});
        p.setPen(linea);
        p.setBrush(underMouse() ? Estilo::relleno(Estilo::Nivel::cuaternario, palette())
                                : QColor(Qt::transparent));
        // A radius of half the height turns both ends into semicircles, whatever the font size.
        p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
        const QColor tinta = Estilo::color(Estilo::Nivel::secundario, palette());
        const int lado = fontMetrics().height();
        p.drawPixmap(
            QRect(10, (height() - lado) / 2, lado, lado),
            pixmapSimbolo(QStringLiteral("plus.circle"), lado, tinta, devicePixelRatioF()));
        p.setPen(tinta);
        p.drawText(rect().adjusted(10 + lado + 4, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
        if (hasFocus()) Estilo::pintarFoco(p, caja, caja.height() / 2, palette());
    }
};

// "Assign someone else": a plus on a small filled circle.
class BotonMas : public QAbstractButton {
public:
    explicit BotonMas(QWidget* padre = nullptr)
        : QAbstractButton(padre) {
        // The square size is what makes the ellipse a circle. The 12-wide plus then starts at (28
        // - 12) / 2 = 8 from each edge.
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Repainted on entering and leaving, for the hover fill.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Estilo::fondo(
            underMouse() ? Estilo::Nivel::cuaternario : Estilo::Nivel::terciario, palette()));
        // With no pen there is no outline to clip, so the circle can fill the whole rectangle
        // without an inset.
        const QRectF caja(rect());
        p.drawEllipse(caja);
        const int lado = 12;
        p.drawPixmap(QRect((width() - lado) / 2, (height() - lado) / 2, lado, lado),
                     pixmapSimbolo(QStringLiteral("plus"), lado,
                                   Estilo::color(Estilo::Nivel::secundario, palette()),
                                   devicePixelRatioF()));
        if (hasFocus()) Estilo::pintarFoco(p, caja, caja.height() / 2, palette());
    }
};

// Adds a plain "s" for any count but 1, zero included: "0 pendientes", "1 pendiente". It suits
// only words that form their plural that way.
QString plural(qsizetype n, const QString& palabra) {
    return QString::number(n) + QLatin1Char(' ') + palabra + (n == 1 ? QString() : "s");
}

// Counts people, not assignments: someone serving in two roles counts once, so members A, A, B
// give 2.
qsizetype distintos(const QList<Asignacion>& lista) {
    QSet<QString> ids;
    for (const Asignacion& a : lista)
        ids.insert(a.miembroID);
    return ids.size();
}

// An assignment without a team has no team permission to ask about, so it falls back on the right
// to organize.
bool puedeEnEquipo(const Store& store, const Asignacion& a) {
    return a.equipoID ? puedeAsignar(store, *a.equipoID) : puedeOrganizar(store);
}

// Sizes the icon to the font's ascent, so it matches the height of the text beside it instead of
// the full line height.
QLabel* simbolo(const QString& nombre, const QFont& fuente, QWidget* padre) {
    auto* icono = new QLabel(padre);
    const int lado = QFontMetrics(fuente).ascent();
    Estilo::simboloSiguiendo(icono, nombre, lado, Estilo::Nivel::secundario);
    return icono;
}

} // namespace

// Starts from the store's current copy of the date and keeps the one passed in when the store has
// none.
EquipoDelEvento::EquipoDelEvento(Store& store, const Instancia& instancia, bool compacto,
                                 QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , instancia_(actual(store, instancia).value_or(instancia))
    , compacto_(compacto) {
    setObjectName(QStringLiteral("equipo"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(18);

    // The counts, then the buttons at the trailing edge; stacked when the page is narrow, and
    // always in the compact arrangement.
    QLayout* resumen = nullptr;
    if (compacto_) {
        resumen = new QVBoxLayout;
        resumen->setSpacing(10);
    } else {
        auto* fila = new FilaOColumna(16, 10);
        // Index 1 is the item with the buttons, added after the counts, so the order of the two
        // addItem calls matters.
        fila->setAlFinalDesde(1);
        resumen = fila;
    }
    auto* cuentas = new QHBoxLayout;
    cuentas->setSpacing(16);
    const QFont sub = Estilo::fuente(Estilo::Texto::subheadline);
    // The labels are appended in the order of the state list. conteos walks the same list, which
    // lets refrescar pair texts and labels by index.
    for (const Asignacion::Estado e : CasosDe<Asignacion::Estado>::todos) {
        auto* par = new QHBoxLayout;
        par->setSpacing(4);
        par->addWidget(new EstadoAsignacion(e, EstadoAsignacion::Modo::SoloIcono, this));
        auto* texto = etiquetaPlana(QString(), this);
        texto->setObjectName(QStringLiteral("conteo-") + crudo(e));
        texto->setFont(sub);
        Estilo::colorear(texto, Estilo::Nivel::secundario);
        par->addWidget(texto);
        cuentas->addLayout(par);
        conteos_.append(texto);
    }
    resumen->addItem(cuentas);
    autoBoton_ = new QPushButton(iconoSimbolo(QStringLiteral("wand.and.stars")),
                                 QStringLiteral("Auto-asignar"), this);
    autoBoton_->setObjectName(QStringLiteral("autoAsignar"));
    // Keeps Enter from pressing this button when the panel sits in a dialog.
    autoBoton_->setAutoDefault(false);
    autoBoton_->setToolTip(QStringLiteral(
        "Llena los roles vacíos con base en las últimas participaciones. Queda en borrador: "
        "nadie se entera hasta que envíes las invitaciones."));
    connect(autoBoton_, &QPushButton::clicked, this, &EquipoDelEvento::autoAsignar);
    enviarBoton_ =
        new QPushButton(iconoSimbolo(QStringLiteral("paperplane"), Qt::white), QString(), this);
    enviarBoton_->setObjectName(QStringLiteral("enviarInvitaciones"));
    enviarBoton_->setAutoDefault(false);
    Estilo::estiloPrincipal(enviarBoton_);
    // The envelope fills its square: room before the "E" of the label.
    const int lado = enviarBoton_->iconSize().height();
    // Half as wide again as it is high: a height of 16 gives 24 by 16.
    enviarBoton_->setIconSize(QSize(lado + lado / 2, lado));
    enviarBoton_->setToolTip(QStringLiteral("Hasta que las envíes, las asignaciones son un "
                                            "borrador: nadie recibe ni ve la solicitud para "
                                            "servir."));
    connect(enviarBoton_, &QPushButton::clicked, this, &EquipoDelEvento::enviar);
    if (compacto_) {
        // The alignment must follow addWidget, since the layout looks the widget up among its
        // items. Without it the buttons would stretch across the column.
        for (QWidget* w : {static_cast<QWidget*>(autoBoton_), static_cast<QWidget*>(enviarBoton_)})
            resumen->addWidget(w), resumen->setAlignment(w, Qt::AlignLeft);
    } else {
        // The two buttons stay side by side under the counts.
        auto* botones = new QHBoxLayout;
        botones->setSpacing(16);
        botones->addWidget(autoBoton_);
        botones->addWidget(enviarBoton_);
        resumen->addItem(botones);
    }
    columna->addLayout(resumen);

    const QFont callout = Estilo::fuente(Estilo::Texto::callout);
    borrador_ = new QWidget(this);
    borrador_->setObjectName(QStringLiteral("borrador"));
    auto* filaBorrador = new QHBoxLayout(borrador_);
    filaBorrador->setContentsMargins(0, 0, 0, 0);
    filaBorrador->setSpacing(6);
    filaBorrador->addWidget(
        simbolo(QStringLiteral("pencil.and.list.clipboard"), callout, borrador_), 0, Qt::AlignTop);
    textoBorrador_ = etiquetaAjustada(QString(), borrador_);
    textoBorrador_->setObjectName(QStringLiteral("textoBorrador"));
    textoBorrador_->setFont(callout);
    Estilo::colorear(textoBorrador_, Estilo::Nivel::secundario);
    filaBorrador->addWidget(textoBorrador_, 1);
    columna->addWidget(borrador_);

    // Closing clears mensaje_ before asking for a refresh, because refrescar shows whatever
    // mensaje_ holds and would otherwise bring the notice back.
    mensajeCaja_ = new AvisoCerrable(
        QStringLiteral("envelope.badge"),
        [this] {
            mensaje_.reset();
            programar();
        },
        this);
    columna->addWidget(mensajeCaja_);

    // Holds nothing but team blocks, so construirEquipos can empty it without touching the fixed
    // widgets above.
    equipos_ = new QVBoxLayout;
    equipos_->setContentsMargins(0, 0, 0, 0);
    equipos_->setSpacing(18);
    columna->addLayout(equipos_);

    connect(&store_, &Store::datosCambiados, this, &EquipoDelEvento::programar);
    connect(&Preferencias::instancia(), &Preferencias::equiposCerradosCambiados, this,
            &EquipoDelEvento::programar);
    // Must stay last: the refresh writes to the labels, buttons and layouts created above.
    refrescar();
}

EquipoDelEvento::~EquipoDelEvento() = default;

// Gives one text per state even when nobody is in it, so an empty list yields all zeros and the
// result matches conteos_ in length.
QStringList EquipoDelEvento::conteos(const QList<Asignacion>& asignaciones) {
    QStringList r;
    for (const Asignacion::Estado e : CasosDe<Asignacion::Estado>::todos) {
        const qsizetype n = std::count_if(asignaciones.begin(), asignaciones.end(),
                                          [e](const Asignacion& a) { return a.estado == e; });
        r.append(plural(n, nombre(e).toLower()));
    }
    return r;
}

QSet<QString> EquipoDelEvento::cerrados(const QString& texto) {
    QSet<QString> r;
    for (const QString& id : texto.split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.insert(id);
    return r;
}

// A set has no stable order, so sorting makes equal sets produce equal text. Ids must not contain
// a comma, since cerrados splits there.
QString EquipoDelEvento::textoCerrados(const QSet<QString>& ids) {
    QStringList lista(ids.begin(), ids.end());
    std::sort(lista.begin(), lista.end(),
              [](const QString& a, const QString& b) { return compararPlano(a, b) < 0; });
    return lista.join(QLatin1Char(','));
}

// Someone with two notices due counts once, so the number on the send button is people, not
// messages.
qsizetype EquipoDelEvento::porInvitar(const Store& store, const Instancia& instancia) {
    return distintos(porAvisar(store, instancia));
}

// Starts from all the date's assignments and drops those already sent and those in teams the
// member may not assign in. What is left is counted by person, so two drafts for one member give
// 1.
qsizetype EquipoDelEvento::enBorrador(const Store& store, const Instancia& instancia) {
    QList<Asignacion> lista = asignaciones(store, instancia);
    lista.removeIf([&](const Asignacion& a) { return a.enviada() || !puedeEnEquipo(store, a); });
    return distintos(lista);
}

// One permitted team is enough; an event without teams gives false, which hides the button.
bool EquipoDelEvento::puedeAutoAsignar(const Store& store, const Instancia& instancia) {
    const QStringList& ids = instancia.evento.equipoIDs;
    return std::any_of(ids.begin(), ids.end(),
                       [&](const QString& id) { return puedeAsignar(store, id); });
}

// Noun and verb change together: "1 persona todavía no ve", "3 personas todavía no ven". Zero
// takes the plural form, but refrescar hides the notice then.
QString EquipoDelEvento::textoBorrador(qsizetype personas) {
    return QStringLiteral("Borrador: ") + QString::number(personas) +
           (personas == 1 ? QStringLiteral(" persona todavía no ve")
                          : QStringLiteral(" personas todavía no ven")) +
           QStringLiteral(" su solicitud. Se les envía cuando toques «Enviar invitaciones».");
}

QString EquipoDelEvento::textoPlegado(qsizetype llenos, qsizetype total) {
    return QString::number(llenos) + QStringLiteral(" de ") + QString::number(total) +
           QStringLiteral(" roles");
}

// Read from the preference on each call instead of being kept in the panel, so there is no second
// copy to fall out of step.
QSet<QString> EquipoDelEvento::cerrados() const {
    return cerrados(Preferencias::instancia().equiposCerrados());
}

void EquipoDelEvento::alternar(const QString& equipo) {
    QSet<QString> ids = cerrados();
    // remove answers true only if the id was there, so one line toggles: with {a, b}, passing a
    // leaves {b}, while passing c gives {a, b, c}.
    if (!ids.remove(equipo)) ids.insert(equipo);
    // Every open tab follows through the preference's signal.
    Preferencias::instancia().setEquiposCerrados(textoCerrados(ids));
}

// The flag goes up before the refresh, so the button already reads "Enviando…" and is disabled
// when the send starts. The same flag turns away a second call.
void EquipoDelEvento::enviar() {
    if (avisando_) return;
    avisando_ = true;
    refrescar();
    // The returned task is not kept: a QCoro task starts at once and carries on after its handle
    // is gone.
    avisarAhora();
}

QCoro::Task<> EquipoDelEvento::avisarAhora() {
    // The panel can be destroyed while the send is suspended. This guard lives in the coroutine,
    // not in the widget, so it can be checked before any member is touched afterwards.
    QPointer<EquipoDelEvento> vivo(this);
    QString texto;
    try {
        // An exception leaves texto empty and execution goes on to the lines that clear avisando_.
        // If it escaped, the button would stay disabled on "Enviando…".
        texto = co_await avisar(store_, instancia_);
    } catch (...) {
        // avisar reports in its text; nothing else is expected here.
    }
    if (!vivo) co_return;
    // Empty: another window is sending this date's invitations and will report.
    if (!texto.isEmpty()) mensaje_ = texto;
    // Cleared before the refresh, which derives the send button's label, enabled state and
    // visibility from it.
    avisando_ = false;
    refrescar();
}

void EquipoDelEvento::asignar(const RolEquipo& rol) {
    // Either open sheet blocks both kinds. The guarded pointers turn null when a sheet is
    // destroyed, so nothing has to reset them on closing.
    if (hojaAsignar_ || hojaAuto_) return;
    hojaAsignar_ = new HojaAsignarRol(store_, instancia_, rol, this);
    hojaAsignar_->mostrar();
}

void EquipoDelEvento::autoAsignar() {
    if (hojaAsignar_ || hojaAuto_) return;
    QPointer<EquipoDelEvento> vivo(this);
    // The fill takes a list of dates; this panel passes just its own. The callback holds a guarded
    // pointer instead of a bare this, so a report that comes after the panel is gone does nothing.
    hojaAuto_ = new HojaAutoAsignar(
        store_, {instancia_},
        [vivo](const QString& frase) {
            if (!vivo) return;
            vivo->mensaje_ = frase;
            vivo->programar();
        },
        this);
    hojaAuto_->mostrar();
}

// Opens the role sheet when the store carries a start-up request for it, using the first role of
// the event's first team.
void EquipoDelEvento::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and must not use up the request.
    if (evento->spontaneous() || store_.hojaInicial() != QStringLiteral("asignar")) return;
    // The request is consumed before the checks below, so it is dropped even when the event has no
    // team or role, and a later show does not open the sheet.
    store_.setHojaInicial(std::nullopt);
    const QStringList& ids = instancia_.evento.equipoIDs;
    if (ids.isEmpty()) return;
    const QList<RolEquipo> roles = rolesDe(store_, ids.first());
    if (roles.isEmpty()) return;
    // Not from inside the show event: the sheet is a window of its own.
    const RolEquipo rol = roles.first();
    // Queued with this as context, so the call is discarded if the panel is destroyed first. The
    // role is captured by value because the local list will be gone by then.
    QMetaObject::invokeMethod(
        this, [this, rol] { asignar(rol); }, Qt::QueuedConnection);
}

void EquipoDelEvento::programar() {
    refresco_.pedir();
}

void EquipoDelEvento::refrescar() {
    // If the store no longer has the date, the last known copy stays and the panel keeps showing
    // it.
    if (const std::optional<Instancia> ahora = actual(store_, instancia_)) instancia_ = *ahora;
    const QList<Asignacion> lista = asignaciones(store_, instancia_);
    const QStringList textos = conteos(lista);
    for (qsizetype i = 0; i < conteos_.size(); ++i)
        conteos_[i]->setText(textos[i]);
    autoBoton_->setVisible(puedeAutoAsignar(store_, instancia_));
    // Becomes the number in the label: 3 people to notify give "Enviar invitaciones (3)".
    const qsizetype invitar = porInvitar(store_, instancia_);
    enviarBoton_->setText(avisando_ ? QStringLiteral("Enviando…")
                                    : QStringLiteral("Enviar invitaciones (") +
                                          QString::number(invitar) + QLatin1Char(')'));
    enviarBoton_->setEnabled(!avisando_);
    // The count can fall to 0 while a send is running, so avisando_ keeps the button visible until
    // it ends.
    enviarBoton_->setVisible(invitar >= 1 || avisando_);
    const qsizetype borrador = enBorrador(store_, instancia_);
    textoBorrador_->setText(textoBorrador(borrador));
    borrador_->setVisible(borrador >= 1);
    mensajeCaja_->mostrar(mensaje_);
    // Passes on the list the counts were made from, so the totals and the team rows come from one
    // reading of the store.
    construirEquipos(lista);
}

// Blocks are rebuilt from nothing on each refresh, so no pointer to a widget inside them may be
// kept across one.
void EquipoDelEvento::construirEquipos(const QList<Asignacion>& lista) {
    vaciarCapa(equipos_);
    const QSet<QString> plegados = cerrados();
    const QFont sub = Estilo::fuente(Estilo::Texto::subheadline);
    for (const QString& id : instancia_.evento.equipoIDs) {
        const std::optional<Equipo> eq = equipo(store_, id);
        // A team id on the event that the store cannot resolve gets no block.
        if (!eq) continue;
        const bool cerrado = plegados.contains(id);
        // Permission is decided per team, so on one date some teams can offer the assign buttons
        // while others are read-only.
        const bool puede = puedeAsignar(store_, id);
        const QList<RolEquipo> roles = rolesDe(store_, id);

        auto* bloque = new QWidget(this);
        bloque->setObjectName(QStringLiteral("equipo-") + id);
        auto* columna = new QVBoxLayout(bloque);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);

        auto* cabecera = new FilaPulsable(bloque);
        cabecera->setObjectName(QStringLiteral("cabecera-") + id);
        cabecera->setToolTip(cerrado ? QStringLiteral("Mostrar integrantes")
                                     : QStringLiteral("Ocultar integrantes"));
        cabecera->setAccessibleName(
            eq->nombre + QStringLiteral(", ") +
            (cerrado ? QStringLiteral("cerrado") : QStringLiteral("abierto")));
        // The id is copied into the handler, which runs long after this loop has ended.
        cabecera->setAlPulsar([this, id] { alternar(id); });
        auto* fila = new QHBoxLayout(cabecera);
        // Room for the focus ring at both ends: the team's icon stays inside it.
        fila->setContentsMargins(6, 2, 6, 2);
        fila->setSpacing(8);
        fila->addWidget(new IconoEquipo(*eq, 22, cabecera));
        auto* nombre = new EtiquetaElidida(eq->nombre, cabecera);
        nombre->setObjectName(QStringLiteral("nombreEquipo"));
        nombre->setFont(Estilo::fuente(Estilo::Texto::headline));
        fila->addWidget(nombre);
        if (cerrado) {
            // llenos counts roles with at least one person, while caras takes a face per
            // assignment. Three roles holding 2, 0 and 1 people give "2 de 3 roles" and 3 faces;
            // someone in two roles appears twice.
            qsizetype llenos = 0;
            QList<Miembro> caras;
            for (const RolEquipo& r : roles) {
                bool lleno = false;
                for (const Asignacion& a : lista) {
                    if (a.rolID != r.id) continue;
                    // Set before the member lookup, so a role whose member cannot be found still
                    // counts as filled, only without a face.
                    lleno = true;
                    if (const std::optional<Miembro> m = miembro(store_, a.miembroID))
                        caras.append(*m);
                }
                if (lleno) ++llenos;
            }
            auto* resumen = etiquetaPlana(textoPlegado(llenos, roles.size()), cabecera);
            resumen->setObjectName(QStringLiteral("plegado"));
            resumen->setFont(sub);
            Estilo::colorear(resumen, Estilo::Nivel::secundario);
            fila->addWidget(resumen);
            auto* avatares = new Avatares(caras, 22, cabecera);
            avatares->setObjectName(QStringLiteral("avatares"));
            fila->addWidget(avatares);
        }
        fila->addStretch(1);
        auto* chevron = new QLabel(cabecera);
        chevron->setObjectName(QStringLiteral("chevron"));
        const int lado = QFontMetrics(sub).ascent();
        // One right-pointing symbol serves both states: angle 0 for a folded team, 90 for an open
        // one.
        Estilo::simboloSiguiendo(
            chevron, QStringLiteral("chevron.right"), lado,
            [](const QPalette& p) { return Estilo::color(Estilo::Nivel::secundario, p); },
            cerrado ? 0 : 90);
        fila->addWidget(chevron);
        columna->addWidget(cabecera);

        // A folded team, or an open one without roles, is left with its header alone, so no empty
        // box is drawn.
        if (!cerrado && !roles.isEmpty()) {
            auto* caja = new Redondeado(
                12, [](const QPalette& p) { return Estilo::fondo(Estilo::Nivel::secundario, p); },
                bloque);
            caja->setObjectName(QStringLiteral("roles"));
            auto* filas = new QVBoxLayout(caja);
            filas->setContentsMargins(0, 0, 0, 0);
            filas->setSpacing(0);
            for (qsizetype i = 0; i < roles.size(); ++i) {
                // The divider goes before each row but the first, so 3 roles get 2 dividers and
                // none at the edges.
                if (i > 0) filas->addWidget(new Divisor(14, caja));
                filas->addWidget(filaRol(roles[i], lista, puede, caja));
            }
            columna->addWidget(caja);
        }
        equipos_->addWidget(bloque);
    }
}

// Builds one role's row with one of three endings: the people assigned, plus an add button if the
// member may assign; the dashed button for an empty role they may fill; or plain text for an empty
// role they may not.
QWidget* EquipoDelEvento::filaRol(const RolEquipo& rol, const QList<Asignacion>& lista, bool puede,
                                  QWidget* padre) {
    auto* fila = new QWidget(padre);
    fila->setObjectName(QStringLiteral("rol-") + rol.id);
    // The casts give both branches a common type, which the conditional operator needs.
    QBoxLayout* caja = compacto_ ? static_cast<QBoxLayout*>(new QVBoxLayout(fila))
                                 : static_cast<QBoxLayout*>(new QHBoxLayout(fila));
    caja->setContentsMargins(14, 8, 14, 8);
    caja->setSpacing(compacto_ ? 6 : 8);
    // Wraps, breaking inside a word longer than the column.
    QLabel* nombre = etiquetaAjustada(rol.nombre, fila);
    nombre->setObjectName(QStringLiteral("nombreRol"));
    Estilo::colorear(nombre, Estilo::Nivel::secundario);
    // A fixed name width lines up the people of successive roles like a table column. The stacked
    // arrangement needs none.
    if (!compacto_) nombre->setFixedWidth(150);
    // No alignment in the stacked form lets the label take the full width, which its wrapping
    // depends on.
    caja->addWidget(nombre, 0, compacto_ ? Qt::Alignment() : Qt::AlignVCenter);

    QList<Asignacion> suyas;
    // Keeps the order of the incoming list, and a role may hold several people.
    for (const Asignacion& a : lista)
        if (a.rolID == rol.id) suyas.append(a);
    if (!suyas.isEmpty()) {
        auto* personas = new QWidget(fila);
        personas->setObjectName(QStringLiteral("personas"));
        auto* flujo = new FlowLayout(6, personas);
        flujo->setContentsMargins(0, 0, 0, 0);
        for (const Asignacion& a : std::as_const(suyas))
            flujo->addWidget(
                new PersonaAsignada(store_, a, rol, instancia_.fecha, puede, personas));
        if (puede) {
            auto* mas = new BotonMas(personas);
            mas->setObjectName(QStringLiteral("agregar"));
            mas->setToolTip(textoAyuda(QStringLiteral("Asignar a alguien más en ") + rol.nombre));
            mas->setAccessibleName(QStringLiteral("Asignar a alguien más en ") + rol.nombre);
            // The role is captured by value: the caller's list is local to construirEquipos and is
            // gone by the time of a click.
            connect(mas, &QAbstractButton::clicked, this, [this, rol] { asignar(rol); });
            flujo->addWidget(mas);
        }
        caja->addWidget(personas, 1);
    } else if (puede) {
        auto* vacio = new BotonPunteado(fila);
        vacio->setObjectName(QStringLiteral("sinAsignar"));
        vacio->setToolTip(textoAyuda(QStringLiteral("Asignar ") + rol.nombre));
        vacio->setAccessibleName(QStringLiteral("Asignar ") + rol.nombre);
        connect(vacio, &QAbstractButton::clicked, this, [this, rol] { asignar(rol); });
        // Left alignment keeps the capsule at its size hint; otherwise it would stretch across the
        // row.
        caja->addWidget(vacio, 0, Qt::AlignLeft | Qt::AlignVCenter);
        if (!compacto_) caja->addStretch(1);
    } else {
        auto* vacio = etiquetaPlana(QStringLiteral("Sin asignar"), fila);
        vacio->setObjectName(QStringLiteral("sinAsignarTexto"));
        Estilo::colorear(vacio, Estilo::Nivel::terciario);
        caja->addWidget(vacio, compacto_ ? 0 : 1);
    }
    return fila;
}

// Null when no sheet has been opened or the last one has been destroyed.
HojaAsignarRol* EquipoDelEvento::hojaAsignar() const {
    return hojaAsignar_;
}

HojaAutoAsignar* EquipoDelEvento::hojaAuto() const {
    return hojaAuto_;
}
