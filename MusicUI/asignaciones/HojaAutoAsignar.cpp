/*
 * Lets a leader pick dates and teams and then fills the open roles of those dates in one go. The
 * choice lives in two sets of ids, eventos_ and equipos_; a click changes a set and calls
 * actualizar, which brings ticks, team rows and the save button in line with them. The teams on
 * offer depend on the chosen dates, so they are worked out again each time. Saving runs hacer,
 * which calls autoAsignar date by date and hands a summary sentence to the callback.
 */
#include "MusicUI/asignaciones/HojaAutoAsignar.h"

#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Dates listed as choices; the quick picks reach further.
constexpr qsizetype kFilas = 40;

} // namespace

// The list and the callback are moved into members, so the body must use instancias_ and not the
// parameter, which may be empty by then. The store is kept by reference and has to outlive the
// sheet.
HojaAutoAsignar::HojaAutoAsignar(Store& store, QList<Instancia> instancias,
                                 std::function<void(const QString&)> alTerminar, QWidget* padre)
    : HojaFormulario(QStringLiteral("Auto-asignar"), QStringLiteral("Auto-asignar"), padre)
    , store_(store)
    , instancias_(std::move(instancias))
    , alTerminar_(std::move(alTerminar)) {
    setObjectName(QStringLiteral("hojaAutoAsignar"));
    // Lower with fewer than two dates, because the section of events is then left out.
    setMinimumHeight(instancias_.size() < 2 ? 320 : 520);
    // What a new sheet starts with: the first date, every team the member may fill.
    if (!instancias_.isEmpty()) eventos_.insert(instancias_.first().id());
    for (const Equipo& e : equiposPropios(store_))
        equipos_.insert(e.id);

    // A single date needs no choosing: it was selected just above. actualizar checks
    // seccionEventos_ before it touches the heading or the rows.
    if (instancias_.size() >= 2) {
        seccionEventos_ = agregarSeccion(QStringLiteral("Eventos"));
        seccionEventos_->setObjectName(QStringLiteral("eventos"));
        auto* rapidos = new QWidget;
        auto* fila = new QHBoxLayout(rapidos);
        fila->setContentsMargins(12, 8, 12, 8);
        fila->setSpacing(8);
        const QList<std::pair<int, QString>> picks{{1, QStringLiteral("El próximo")},
                                                   {2, QStringLiteral("Próximos 2")},
                                                   {4, QStringLiteral("Próximos 4")},
                                                   {8, QStringLiteral("Próximos 8")}};
        for (const auto& [n, texto] : picks) {
            auto* b = new QPushButton(texto, rapidos);
            b->setObjectName(QStringLiteral("proximos-") + QString::number(n));
            b->setAutoDefault(false);
            // `n = n` makes a real copy for the handler; before C++20 a name from a structured
            // binding cannot be captured directly.
            connect(b, &QPushButton::clicked, this, [this, n = n] { proximos(n); });
            fila->addWidget(b);
        }
        fila->addStretch(1);
        seccionEventos_->agregar(rapidos);
        const QTimeZone& zona = store_.zona();
        // Rows follow the order of instancias_ from its start, and actualizar relies on that: row
        // i stands for instancias_[i]. Filtering or sorting here would put ticks on the wrong
        // dates.
        for (const Instancia& i : instancias_.mid(0, kFilas)) {
            auto* etiqueta = new QWidget;
            auto* textos = new QVBoxLayout(etiqueta);
            textos->setContentsMargins(0, 0, 0, 0);
            textos->setSpacing(1);
            textos->addWidget(etiquetaAjustada(i.evento.titulo, etiqueta));
            auto* cuando = etiquetaAjustada(diaLargo(i.fecha, zona) + QStringLiteral(" · ") +
                                                horaCorta(i.fecha, zona),
                                            etiqueta);
            cuando->setFont(Estilo::fuente(Estilo::Texto::caption));
            Estilo::colorear(cuando, Estilo::Nivel::secundario);
            textos->addWidget(cuando);
            // Copied for the handler, since `i` belongs to a temporary list that is gone after the
            // loop.
            const QString id = i.id();
            // Built unticked; the call to actualizar at the end of the constructor sets the real
            // state from eventos_.
            auto* f = new FilaEleccion(
                false, [this, id] { alternarEvento(id); }, etiqueta);
            f->setObjectName(QStringLiteral("evento-") + id);
            f->setAccessibleName(i.evento.titulo);
            f->setContentsMargins(12, 0, 12, 0);
            filasEventos_.append(f);
            seccionEventos_->agregar(f);
        }
        seccionEventos_->setPie(QStringLiteral(
            "Se llenan en orden de fecha, así cada evento toma en cuenta lo que se asignó en los "
            "anteriores y la gente rota."));
    }

    seccionEquipos_ = agregarSeccion(QStringLiteral("Equipos"));
    seccionEquipos_->setObjectName(QStringLiteral("equipos"));
    auto* lista = new QWidget;
    lineasEquipos_ = new QVBoxLayout(lista);
    lineasEquipos_->setContentsMargins(12, 0, 12, 0);
    lineasEquipos_->setSpacing(0);
    sinEquipos_ = etiquetaAjustada(QString(), lista);
    sinEquipos_->setObjectName(QStringLiteral("sinEquipos"));
    sinEquipos_->setContentsMargins(0, 10, 0, 10);
    Estilo::colorear(sinEquipos_, Estilo::Nivel::secundario);
    lineasEquipos_->addWidget(sinEquipos_);
    seccionEquipos_->agregar(lista);
    seccionEquipos_->setPie(QStringLiteral(
        "Solo aparecen los equipos que diriges. Se llenan los roles vacíos según quién los ha "
        "cubierto últimamente; nadie se entera hasta que envíes las invitaciones."));

    setAlGuardar([this] { hacer(); });
    // Last, once both sections exist: it sets the ticks, creates the team rows and decides whether
    // saving is possible.
    actualizar();
}

// `eventos` is the number of dates processed, including those that received nobody. With 5 and 3
// the text begins "Se llenaron 5 lugares en 3 eventos"; with a single date the part about events
// is dropped.
QString HojaAutoAsignar::frase(int total, qsizetype eventos) {
    if (total <= 0)
        return QStringLiteral("No quedó nada por llenar: los roles ya tienen gente o nadie más "
                              "tiene ese rol disponible.");
    return QStringLiteral("Se llenaron ") + QString::number(total) +
           (total == 1 ? QStringLiteral(" lugar") : QStringLiteral(" lugares")) +
           (eventos >= 2
                ? QStringLiteral(" en ") + QString::number(eventos) + QStringLiteral(" eventos")
                : QString()) +
           QStringLiteral(" como borrador. Revisa y luego toca «Enviar invitaciones» en cada "
                          "evento.");
}

// Looks at the right to assign and not at the dates, so the starting choice already covers teams
// that appear only when another date is picked.
QList<Equipo> HojaAutoAsignar::equiposPropios(const Store& store) {
    QList<Equipo> r;
    for (const Equipo& e : store.datos().equipos)
        if (puedeAsignar(store, e.id)) r.append(e);
    return r;
}

// Goes through instancias_ instead of the set, because a QSet has no order and holds ids, not
// dates.
QList<Instancia> HojaAutoAsignar::elegidas() const {
    QList<Instancia> r;
    for (const Instancia& i : instancias_)
        if (eventos_.contains(i.id())) r.append(i);
    return r;
}

// Collects the team ids of the chosen dates first and then walks the store's teams, so a team used
// by several dates appears once, in the store's order. Teams the user may not assign are left out.
QList<Equipo> HojaAutoAsignar::equiposPosibles() const {
    QSet<QString> usados;
    for (const Instancia& i : elegidas())
        for (const QString& id : i.evento.equipoIDs)
            usados.insert(id);
    QList<Equipo> r;
    for (const Equipo& e : store_.datos().equipos)
        if (usados.contains(e.id) && puedeAsignar(store_, e.id)) r.append(e);
    return r;
}

bool HojaAutoAsignar::valida() const {
    if (elegidas().isEmpty()) return false;
    const QList<Equipo> posibles = equiposPosibles();
    // A chosen team counts only if the dates show it: with team A chosen and dates that use just
    // team B, there is nothing to fill and saving stays off.
    return std::any_of(posibles.begin(), posibles.end(),
                       [&](const Equipo& e) { return equipos_.contains(e.id); });
}

// Replaces the earlier choice instead of adding to it. If there are fewer than n dates, mid
// returns those there are.
void HojaAutoAsignar::proximos(int n) {
    eventos_.clear();
    for (const Instancia& i : instancias_.mid(0, n))
        eventos_.insert(i.id());
    actualizar();
}

void HojaAutoAsignar::alternarEvento(const QString& id) {
    // remove answers whether the id was there, so one line switches it off or, failing that, on.
    if (!eventos_.remove(id)) eventos_.insert(id);
    actualizar();
}

void HojaAutoAsignar::alternarEquipo(const QString& id) {
    // Chosen teams that the dates hide stay chosen; hacer ignores them.
    if (!equipos_.remove(id)) equipos_.insert(id);
    actualizar();
}

void HojaAutoAsignar::hacer() {
    // The chosen teams that the dates also offer. equiposPosibles asks for the right to assign
    // again at this moment, so a right lost since the row was drawn leaves the team out.
    QSet<QString> equipos;
    for (const Equipo& e : equiposPosibles())
        if (equipos_.contains(e.id)) equipos.insert(e.id);
    QList<Instancia> lista = elegidas();
    // In date order, so each date weighs what the earlier ones were given.
    std::stable_sort(lista.begin(), lista.end(),
                     [](const Instancia& a, const Instancia& b) { return a.fecha < b.fecha; });
    // Adds up what autoAsignar returns for each date; that sum picks the wording in frase.
    int total = 0;
    for (const Instancia& i : std::as_const(lista))
        total += autoAsignar(store_, i, equipos);
    // Called once, after the last date, and skipped when the opener gave no callback.
    if (alTerminar_) alTerminar_(frase(total, lista.size()));
}

void HojaAutoAsignar::actualizar() {
    if (seccionEventos_) {
        seccionEventos_->encabezado()->setText(
            (QStringLiteral("Eventos (") + QString::number(elegidas().size()) + QLatin1Char(')'))
                .toUpper());
        // The rows stand for the first dates, in order.
        for (qsizetype i = 0; i < filasEventos_.size(); ++i)
            filasEventos_[i]->setElegido(eventos_.contains(instancias_[i].id()));
    }
    // Done on each change, since another set of dates may bring or hide teams; valida then judges
    // the same choice for the save button.
    mostrarEquipos();
    setPuedeGuardar(valida());
}

void HojaAutoAsignar::mostrarEquipos() {
    // A click on a team row gets here while that row's own handler is still running, so deleting
    // it directly would destroy the object in use. It leaves the layout, is hidden and is deleted
    // later by the event loop.
    for (FilaEleccion* f : std::as_const(filasEquipos_)) {
        lineasEquipos_->removeWidget(f);
        f->hide();
        f->deleteLater();
    }
    filasEquipos_.clear();
    const QList<Equipo> posibles = equiposPosibles();
    for (const Equipo& e : posibles) {
        const QString id = e.id;
        // The tick comes from equipos_, so a team hidden by one choice of dates returns with its
        // earlier state when a later choice shows it again.
        auto* f = new FilaEleccion(
            equipos_.contains(id), [this, id] { alternarEquipo(id); }, new IconoEquipo(e, 20),
            e.nombre);
        f->setObjectName(QStringLiteral("equipo-") + id);
        f->setAccessibleName(e.nombre);
        lineasEquipos_->addWidget(f);
        filasEquipos_.append(f);
    }
    // The list can be empty for two reasons, and the text tells the user which one applies: no
    // date chosen, or dates without a team they may assign. The text is set even while the label
    // is hidden.
    sinEquipos_->setText(
        elegidas().isEmpty()
            ? QStringLiteral("Elige al menos un evento.")
            : QStringLiteral("No diriges ninguno de los equipos de estos eventos."));
    sinEquipos_->setVisible(posibles.isEmpty());
}
