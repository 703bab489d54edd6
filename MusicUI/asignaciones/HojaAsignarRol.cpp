/*
 * Lets a user fill one role on one date through two lists: the people tied to the role, and a
 * search among the other active members. The static functions compute headings, captions and
 * candidates from the store alone, and the private methods turn those results into rows. A click
 * writes to the store and leaves the row lists alone; the store's datosCambiados signal then
 * reaches programar, and refresco_ runs actualizar, which discards the rows and builds them again,
 * ending with mostrarCandidatos. Typing in the search runs just that last step. The store must
 * outlive the sheet, which keeps a reference to it.
 */
#include "MusicUI/asignaciones/HojaAsignarRol.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Asignaciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Equipos.h"
#include "MusicStore/Instancias.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/EnPantalla.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/FilaPulsable.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/ResultadosDeBusqueda.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// Candidates shown while nothing is searched.
constexpr qsizetype kPrimeros = 8;

// Gives the first assignment that links this member to this role on this date, or nullopt. The
// same test places a person in a section, draws the row's tick and decides what a click does, so
// the three agree.
std::optional<Asignacion> aqui(const Store& store, const Instancia& instancia, const RolEquipo& rol,
                               const QString& miembro) {
    for (const Asignacion& a : asignaciones(store, instancia))
        if (a.miembroID == miembro && a.rolID == rol.id) return a;
    return std::nullopt;
}

// How many hold the role on the date.
qsizetype conRol(const Store& store, const Instancia& instancia, const RolEquipo& rol) {
    // Kept in a local so that begin and end belong to the same list.
    const QList<Asignacion> lista = asignaciones(store, instancia);
    return std::count_if(lista.begin(), lista.end(),
                         [&](const Asignacion& a) { return a.rolID == rol.id; });
}

// The fallback keeps the sentences built around the name readable when the team is not in the
// store: "No está en el equipo".
QString nombreEquipo(const Store& store, const RolEquipo& rol) {
    const std::optional<Equipo> e = equipo(store, rol.equipoID);
    return e ? e->nombre : QStringLiteral("el equipo");
}

// A set, because callers ask about many members in a row, once per comparison while sorting the
// candidates.
QSet<QString> delEquipo(const Store& store, const RolEquipo& rol) {
    QSet<QString> ids;
    for (const Miembro& m : integrantes(store, rol.equipoID))
        ids.insert(m.id);
    return ids;
}

// Each word followed by its name: "Agregarlo a " + team + " como " + role.
QString intercalar(const QStringList& palabras, const QStringList& nombres) {
    QString texto;
    // Words lead and names follow: {"Agregarlo a ", " como "} with {"Coro", "Voz"} gives
    // "Agregarlo a Coro como Voz". A word without a matching name gets an empty string from
    // value(i), so the list of names may be the shorter one.
    for (qsizetype i = 0; i < palabras.size(); ++i)
        texto += palabras[i] + nombres.value(i);
    return texto;
}

// The same with the names cut with "…" so that the whole fits `ancho`: the room the words leave
// is shared, a name shorter than its share giving the rest to the others. The words stay whole,
// so the text still says what it does.
QString conNombresCortados(const QStringList& palabras, const QStringList& nombres,
                           const QFontMetrics& m, int ancho) {
    // Room left for the names once the words are paid for. It can turn negative in a narrow
    // window, which the minimum further down absorbs.
    int resto = ancho;
    for (const QString& p : palabras)
        resto -= m.horizontalAdvance(p);
    QList<int> anchos;
    for (const QString& n : nombres)
        anchos << m.horizontalAdvance(n);
    // Shortest first: each takes what it needs up to an even share of what is still free.
    QList<qsizetype> orden(nombres.size());
    // Positions are sorted instead of the names themselves, so each shortened name goes back to
    // its own place in the sentence.
    std::iota(orden.begin(), orden.end(), 0);
    std::sort(orden.begin(), orden.end(),
              [&](qsizetype a, qsizetype b) { return anchos[a] < anchos[b]; });
    QStringList cortos = nombres;
    qsizetype quedan = nombres.size();
    // Floor for a share, about three wide letters and the ellipsis, so a name never shrinks to
    // nothing. The floor wins over `ancho` when the two conflict.
    const int minimo = m.horizontalAdvance(QStringLiteral("MMM…"));
    for (const qsizetype i : orden) {
        // With 300 px free and names of 60 and 400 px, the first share is 150 and the short name
        // uses 60; the second share is then the remaining 240 px, and the long name is cut to
        // that. Taking the long one first would cut it to 150 and leave 90 px unused. The divisor
        // still counts the current name, so it runs down to 1 and never reaches 0.
        const int parte = std::max(resto / int(quedan--), minimo);
        if (anchos[i] > parte) cortos[i] = m.elidedText(nombres[i], Qt::ElideRight, parte);
        // A cut name is charged its whole share, a name that fits just its own width.
        resto -= std::min(anchos[i], parte);
    }
    return intercalar(palabras, cortos);
}

// Common look of the two messages that stand in for an empty list. The text starts empty and the
// caller sets it.
QLabel* textoSecundario(const QString& objeto, QWidget* padre) {
    auto* e = etiquetaAjustada(QString(), padre);
    e->setObjectName(objeto);
    e->setContentsMargins(12, 10, 12, 10);
    Estilo::colorear(e, Estilo::Nivel::secundario);
    return e;
}

// Removes the rows of a list but leaves the widgets in `quedan`, which live as long as the sheet.
// Layout items without a widget are left alone too.
void vaciar(QVBoxLayout* lineas, const QList<QWidget*>& quedan) {
    // Backwards, because takeAt moves the later items down by one and a forward loop would skip
    // some.
    for (int i = lineas->count() - 1; i >= 0; --i) {
        QWidget* w = lineas->itemAt(i)->widget();
        if (!w || quedan.contains(w)) continue;
        // Deletes the layout item only; the widget belongs to its parent and needs its own
        // deletion. It is hidden at once so that it does not stay painted over the new rows, and
        // deleteLater waits for the event loop, so a row is not destroyed under a handler of its
        // own that may still be running.
        delete lineas->takeAt(i);
        w->hide();
        w->deleteLater();
    }
}

} // namespace

// The date and the role are copied when the sheet opens and keep those values; people and
// assignments are read from the store again at each refresh.
HojaAsignarRol::HojaAsignarRol(Store& store, const Instancia& instancia, const RolEquipo& rol,
                               QWidget* padre)
    : QDialog(padre)
    , store_(store)
    , instancia_(instancia)
    , rol_(rol) {
    setObjectName(QStringLiteral("hojaAsignarRol"));
    // Closing the sheet destroys it, so it has to be created with new, and an opener that keeps a
    // pointer needs one that notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(480, 520);
    caberEnPantalla(this);

    auto* contenido = new QWidget;
    auto* bloques = new QVBoxLayout(contenido);
    bloques->setContentsMargins(20, 16, 20, 20);
    bloques->setSpacing(18);

    // The heading is a blank for now: actualizar writes the real one, with its count, before the
    // constructor returns.
    personas_ = new SeccionFormulario(QStringLiteral(" "), contenido);
    personas_->setObjectName(QStringLiteral("personas"));
    auto* caja = new QWidget;
    lineas_ = new QVBoxLayout(caja);
    lineas_->setContentsMargins(0, 0, 0, 0);
    lineas_->setSpacing(0);
    // Created once and kept in the layout for good. actualizar spares it when it empties the list
    // and only switches its visibility; sinCandidatos_ works the same way in the second section.
    nadie_ = textoSecundario(QStringLiteral("nadie"), caja);
    nadie_->setText(QStringLiteral("Nadie tiene este rol todavía. Suma a alguien abajo."));
    lineas_->addWidget(nadie_);
    personas_->agregar(caja);
    personas_->setPie(QStringLiteral("Cada persona lo verá en su Inicio para confirmar."));
    bloques->addWidget(personas_);

    auto* sumar = new SeccionFormulario(QStringLiteral("Sumar a alguien más"), contenido);
    sumar->setObjectName(QStringLiteral("sumar"));
    buscar_ = new QLineEdit;
    buscar_->setObjectName(QStringLiteral("buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar a alguien de la iglesia"));
    buscar_->setAccessibleName(QStringLiteral("Buscar"));
    buscar_->setClearButtonEnabled(true);
    // Room for the whole placeholder plus four line heights for the frame and the clear button:
    // with a 16 px line that is 64 px more. Measured from the font, so it grows with the text
    // size.
    buscar_->setMinimumWidth(buscar_->fontMetrics().horizontalAdvance(buscar_->placeholderText()) +
                             4 * buscar_->fontMetrics().height());
    sumar->agregar(QStringLiteral("Buscar"), buscar_);
    auto* cajaCandidatos = new QWidget;
    cajaCandidatos->setObjectName(QStringLiteral("candidatos"));
    lineasCandidatos_ = new QVBoxLayout(cajaCandidatos);
    lineasCandidatos_->setContentsMargins(0, 0, 0, 0);
    lineasCandidatos_->setSpacing(0);
    sinCandidatos_ = textoSecundario(QStringLiteral("sinCandidatos"), cajaCandidatos);
    sinCandidatos_->setText(QStringLiteral("Nadie con ese nombre."));
    lineasCandidatos_->addWidget(sinCandidatos_);
    sumar->agregar(cajaCandidatos);
    enlazarResultados(buscar_, cajaCandidatos);
    // The hint is the section's own footer label, kept here because mostrarCandidatos rewrites it
    // after each search.
    pista_ = sumar->pie();
    pista_->setObjectName(QStringLiteral("pista"));
    pista_->setFont(Estilo::fuente(Estilo::Texto::callout));
    bloques->addWidget(sumar);
    bloques->addStretch(1);

    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
    desplazable->setWidget(contenido);

    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(16, 12, 16, 0);
    const std::optional<Equipo> eq = equipo(store_, rol_.equipoID);
    titulo_ = tituloDeHoja(rol_.nombre + QStringLiteral(" · ") + (eq ? eq->nombre : QString()));
    titulo_->setObjectName(QStringLiteral("titulo"));
    setWindowTitle(titulo_->text());
    auto* listo = listo_ = new QPushButton(QStringLiteral("Listo"));
    listo->setObjectName(QStringLiteral("listo"));
    listo->setAutoDefault(false);
    // An empty stretch as wide as the button on the other side, so the title's area sits in the
    // middle of the sheet.
    barra->addSpacing(listo->sizeHint().width());
    barra->addWidget(titulo_, 1);
    barra->addWidget(listo);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addLayout(barra);
    todo->addWidget(desplazable, 1);

    connect(listo, &QPushButton::clicked, this, &QDialog::accept);
    // Return in the search is "Listo", however many people stand between them in the Tab order.
    // Not a default button: Return on a person's row takes or gives the role (FilaEleccion).
    connect(buscar_, &QLineEdit::returnPressed, listo, &QPushButton::click);
    // The slot ignores the signal's argument and reads the field itself, so it can also be called
    // directly after a change of data.
    connect(buscar_, &QLineEdit::textChanged, this, &HojaAsignarRol::mostrarCandidatos);
    connect(&store_, &Store::datosCambiados, this, &HojaAsignarRol::programar);
    // Has to come last: it uses the rows' layouts, the search field, the button and the hint
    // created above.
    actualizar();
}

// Counts assignments, not ticked rows: neither the state of the assignment nor whether the member
// is still active matters here. A role without a maximum gets no "de" part.
QString HojaAsignarRol::encabezado(const Store& store, const Instancia& instancia,
                                   const RolEquipo& rol) {
    QString texto =
        QStringLiteral("Con este rol · ") + QString::number(conRol(store, instancia, rol));
    if (rol.maximo) texto += QStringLiteral(" de ") + QString::number(*rol.maximo);
    return texto + QStringLiteral(" asignados");
}

// Both the filter and the test for "nothing searched" go through here, so a field holding only
// spaces counts as empty and shows the short list instead of searching for a blank.
QString HojaAsignarRol::textoBusqueda(const QString& buscar) {
    return recortarEspacios(buscar).toLower();
}

QList<Miembro> HojaAsignarRol::candidatos(const Store& store, const Instancia& instancia,
                                          const RolEquipo& rol, const QString& buscar) {
    const QString clave = textoBusqueda(buscar);
    QList<Miembro> r;
    for (const Miembro& m : store.datos().miembros) {
        // The exact opposite of what actualizar puts in the first section, so an active member
        // appears in one of the two sections and never in both.
        if (m.estado != Miembro::Estado::activo || tiene(store, m.id, rol.id)) continue;
        if (aqui(store, instancia, rol, m.id)) continue;
        // Matches anywhere in the name, not just at its start: "ana" finds both "Ana" and
        // "Susana". An empty search lets everybody through.
        if (!clave.isEmpty() && !m.nombre.toLower().contains(clave)) continue;
        r.append(m);
    }
    // Built before the sort because the comparison consults it for each pair.
    const QSet<QString> equipo = delEquipo(store, rol);
    // Team membership outweighs the name: Zoe from the team comes before Ana from outside it.
    // People who compare equal keep the store's order, so rows do not swap places between
    // refreshes.
    std::stable_sort(r.begin(), r.end(), [&](const Miembro& a, const Miembro& b) {
        const bool ea = equipo.contains(a.id), eb = equipo.contains(b.id);
        if (ea != eb) return ea;
        return compararPlano(a.nombre, b.nombre) < 0;
    });
    return r;
}

HojaAsignarRol::Leyenda HojaAsignarRol::leyenda(const Store& store, const Instancia& instancia,
                                                const RolEquipo& rol, const QString& miembro,
                                                bool ocasion) {
    // The block comes first and hides the other captions: someone who blocked the day and also has
    // another role shows just the block.
    if (bloqueada(store, miembro, instancia.fecha))
        return {Leyenda::Tipo::bloqueo, QStringLiteral("Bloqueó esta fecha")};
    QStringList otros;
    for (const Asignacion& a : asignaciones(store, instancia)) {
        // This role is left out, since the row already shows it with its tick.
        if (a.miembroID != miembro || a.rolID == rol.id) continue;
        // The leading :: is needed because the member function rol() hides the free function of
        // that name. An assignment whose role the store no longer knows adds nothing to the
        // caption.
        if (const std::optional<RolEquipo> r = ::rol(store, a.rolID)) otros.append(r->nombre);
    }
    if (!otros.isEmpty())
        return {Leyenda::Tipo::otrosRoles,
                QStringLiteral("Ya está como ") + otros.join(QStringLiteral(", "))};
    // The caller passes `ocasion`, having already sorted the people into holders and date-only; it
    // is not worked out again here.
    if (ocasion) return {Leyenda::Tipo::ocasion, QStringLiteral("Solo esta fecha")};
    // The default value has type `ninguna`, and fila then adds no caption line.
    return {};
}

// Walks the layout instead of the child widgets: rows waiting for deletion have already left the
// layout, yet may still be children. The cast passes over the "nadie" label.
QList<FilaEleccion*> HojaAsignarRol::filas() const {
    QList<FilaEleccion*> r;
    for (int i = 0; i < lineas_->count(); ++i)
        if (auto* f = qobject_cast<FilaEleccion*>(lineas_->itemAt(i)->widget())) r.append(f);
    return r;
}

// Same walk as filas, but the rows are of another class, so the message label is told apart by its
// pointer.
QList<QWidget*> HojaAsignarRol::candidatosMostrados() const {
    QList<QWidget*> r;
    for (int i = 0; i < lineasCandidatos_->count(); ++i)
        if (QWidget* w = lineasCandidatos_->itemAt(i)->widget(); w && w != sinCandidatos_)
            r.append(w);
    return r;
}

void HojaAsignarRol::mostrar() {
    resize(sizeHint());
    open();
    // Puts the cursor in the search, even though the Tab order begins at "Listo" and the people
    // come before the field.
    buscar_->setFocus();
}

void HojaAsignarRol::programar() {
    refresco_.pedir();
}

void HojaAsignarRol::actualizar() {
    personas_->encabezado()->setText(encabezado(store_, instancia_, rol_).toUpper());
    // At or above the maximum, because the count may exceed it. A role without a maximum is never
    // full.
    const bool lleno = rol_.maximo && conRol(store_, instancia_, rol_) >= *rol_.maximo;
    vaciar(lineas_, {nadie_});
    // Holding the role decides first, so a holder who is also assigned goes to `titulares` alone.
    // A date-only person stays here just while the assignment exists: once unticked, the next
    // refresh moves them back to the candidates.
    QList<Miembro> titulares, ocasionales;
    for (const Miembro& m : store_.datos().miembros) {
        if (m.estado != Miembro::Estado::activo) continue;
        if (tiene(store_, m.id, rol_.id))
            titulares.append(m);
        else if (aqui(store_, instancia_, rol_, m.id))
            ocasionales.append(m);
    }
    for (const Miembro& m : std::as_const(titulares))
        lineas_->addWidget(fila(m, false, lleno));
    for (const Miembro& m : std::as_const(ocasionales))
        lineas_->addWidget(fila(m, true, lleno));
    nadie_->setVisible(titulares.isEmpty() && ocasionales.isEmpty());
    // Tab as the sheet reads: "Listo", the people, then the search (new rows would come last).
    QWidget* anterior = listo_;
    // Chains the rows one after another: "Listo", Ana, Luis, search. With no rows, "Listo" leads
    // straight to the search.
    for (FilaEleccion* f : filas()) {
        QWidget::setTabOrder(anterior, f);
        anterior = f;
    }
    QWidget::setTabOrder(anterior, buscar_);
    // The candidates depend on the same assignments, so a change above can add or remove people
    // below.
    mostrarCandidatos();
}

// Builds one person's row: avatar, name, optional caption and, when assigned, the state icon.
// `ocasion` only affects the caption and `lleno` only the colour of the name.
QWidget* HojaAsignarRol::fila(const Miembro& m, bool ocasion, bool lleno) {
    const std::optional<Asignacion> a = aqui(store_, instancia_, rol_, m.id);
    auto* etiqueta = new QWidget;
    etiqueta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* linea = new QHBoxLayout(etiqueta);
    linea->setContentsMargins(12, 2, 0, 2);
    linea->setSpacing(10);
    linea->addWidget(new Avatar(m, 26, etiqueta));
    auto* textos = new QVBoxLayout;
    textos->setSpacing(1);
    auto* nombre = etiquetaAjustada(m.nombre, etiqueta);
    nombre->setObjectName(QStringLiteral("nombre"));
    // A full role dims the people who are not in it, but their rows still respond: the maximum
    // informs and does not block.
    if (!a && lleno) Estilo::colorear(nombre, Estilo::Nivel::secundario);
    textos->addWidget(nombre);
    const Leyenda l = leyenda(store_, instancia_, rol_, m.id, ocasion);
    if (l.tipo != Leyenda::Tipo::ninguna) {
        auto* nota = new QHBoxLayout;
        nota->setSpacing(4);
        const QFont fuente = Estilo::fuente(Estilo::Texto::caption);
        if (l.tipo == Leyenda::Tipo::bloqueo) {
            auto* icono = new QLabel(etiqueta);
            icono->setObjectName(QStringLiteral("simboloLeyenda"));
            // Sized by the ascent of the caption's font, so the icon is as tall as the text next
            // to it, and aligned to the top to stay level with its first line.
            Estilo::simboloSiguiendo(icono, QStringLiteral("calendar.badge.exclamationmark"),
                                     QFontMetrics(fuente).ascent(), &Estilo::rojo);
            nota->addWidget(icono, 0, Qt::AlignTop);
        }
        auto* texto = etiquetaAjustada(l.texto, etiqueta);
        texto->setObjectName(QStringLiteral("leyenda"));
        texto->setFont(fuente);
        if (l.tipo == Leyenda::Tipo::bloqueo)
            Estilo::colorearSiguiendo(texto, &Estilo::rojo);
        else if (l.tipo == Leyenda::Tipo::otrosRoles)
            Estilo::colorearSiguiendo(texto, &Estilo::naranja);
        else
            Estilo::colorear(texto, Estilo::Nivel::secundario);
        nota->addWidget(texto, 1);
        textos->addLayout(nota);
    }
    linea->addLayout(textos, 1);
    if (a) {
        auto* estado = new EstadoAsignacion(a->estado, EstadoAsignacion::Modo::SoloIcono, etiqueta);
        estado->setObjectName(QStringLiteral("estado"));
        linea->addWidget(estado);
    }
    // The click comes long after this call, when the list that `m` refers to is gone, so the
    // handler carries a copy of the id and looks everything else up in the store.
    const QString id = m.id;
    // Decided at the click from the data of that moment, not from when the row was built.
    auto* f = new FilaEleccion(
        a.has_value(),
        [this, id] {
            if (const std::optional<Asignacion> hay = aqui(store_, instancia_, rol_, id))
                quitar(store_, *hay);
            else
                ::asignar(store_, id, rol_, instancia_);
        },
        etiqueta);
    f->setObjectName(QStringLiteral("fila-") + id);
    f->setAccessibleName(m.nombre);
    return f;
}

void HojaAsignarRol::mostrarCandidatos() {
    vaciar(lineasCandidatos_, {sinCandidatos_});
    const QString clave = textoBusqueda(buscar_->text());
    const QList<Miembro> lista = candidatos(store_, instancia_, rol_, buscar_->text());
    const QSet<QString> equipo = delEquipo(store_, rol_);
    const QString nombreEq = nombreEquipo(store_, rol_);
    // The limit applies only while nothing is searched; a search shows every match.
    const qsizetype mostrados = clave.isEmpty() ? std::min(lista.size(), kPrimeros) : lista.size();
    for (qsizetype i = 0; i < mostrados; ++i) {
        const Miembro& m = lista[i];
        auto* fila = new FilaPulsable;
        fila->setObjectName(QStringLiteral("candidato-") + m.id);
        fila->setAccessibleName(m.nombre);
        auto* linea = new QHBoxLayout(fila);
        linea->setContentsMargins(12, 6, 12, 6);
        linea->setSpacing(10);
        linea->addWidget(new Avatar(m, 26, fila));
        auto* textos = new QVBoxLayout;
        textos->setSpacing(1);
        textos->addWidget(etiquetaAjustada(m.nombre, fila));
        // Tells team members without the role from people outside the team, the same distinction
        // that put the former at the top of the list and that changes the offer in sumar.
        auto* nota =
            etiquetaAjustada(equipo.contains(m.id) ? QStringLiteral("En ") + nombreEq +
                                                         QStringLiteral(", sin este rol")
                                                   : QStringLiteral("No está en ") + nombreEq,
                             fila);
        nota->setObjectName(QStringLiteral("leyenda"));
        nota->setFont(Estilo::fuente(Estilo::Texto::caption));
        Estilo::colorear(nota, Estilo::Nivel::secundario);
        textos->addWidget(nota);
        linea->addLayout(textos, 1);
        auto* mas = new QLabel(fila);
        mas->setPixmap(pixmapSimbolo(QStringLiteral("plus.circle"),
                                     QFontMetrics(Estilo::fuente(Estilo::Texto::title3)).height(),
                                     colorVelkaro(), devicePixelRatioF()));
        linea->addWidget(mas);
        // Captures the member by value: `lista` ends with this function, while the row remains.
        fila->setAlPulsar([this, m] { sumar(m); });
        lineasCandidatos_->addWidget(fila);
    }
    // Shown only for a search without matches. With an empty search and no candidates left, the
    // section stays without rows or message.
    sinCandidatos_->setVisible(!clave.isEmpty() && lista.isEmpty());
    // With 30 candidates and no search, 8 rows are shown and the hint mentions the other 22.
    const bool resto = clave.isEmpty() && lista.size() > kPrimeros;
    pista_->setText(resto ? QStringLiteral("Busca para ver a las otras ") +
                                QString::number(lista.size() - kPrimeros) +
                                QStringLiteral(" personas.")
                          : QString());
    pista_->setVisible(resto);
}

void HojaAsignarRol::ajustarAlaVentana(QMessageBox* d, QPushButton* darRol, bool enEquipo,
                                       const QString& equipoNombre) {
    // Long team and role names would make the first button wider than the window, and the box
    // would cut it at both ends: the names are shortened so that the three buttons fit the
    // application's window, and the whole text stays in the tooltip.
    QWidget* ventana = ventanaDeLaAplicacion(this);
    // Starts from nine tenths of the application's window: 1200 px gives 1080. On a screen 1440 px
    // wide the limit below is 960, so 960 remains; on one of 1920 px the limit is 1000.
    int ancho = ventana->width() * 9 / 10;
    if (QScreen* pantalla = ventana->screen()) {
        // A message box grows no wider than this on its own, whatever the window: the screen's
        // width on a small screen, else 480 less, and never past 1000.
        const int pantallaAncho = pantalla->geometry().width();
        ancho = std::min(ancho, pantallaAncho <= 1024 ? pantallaAncho
                                                      : std::min(pantallaAncho - 480, 1000));
    }
    // The window's title counts in the box's width too.
    const QFontMetrics titulo(QApplication::font("QMdiSubWindowTitleBar"));
    // Cut in the middle, so both the start of the question and its end stay visible. Only the
    // title bar is shortened: the text inside the box was set separately and keeps the whole name.
    d->setWindowTitle(titulo.elidedText(d->windowTitle(), Qt::ElideMiddle, ancho - 50));
    // Less the box's margins and the other buttons with the space before each.
    const QStyle* estilo = d->style();
    // A style may answer with a negative number when it has no single spacing value; that must not
    // add width, so it counts as 0.
    const int espacio =
        std::max(0, estilo->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, d));
    ancho -= estilo->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, d) +
             estilo->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, d);
    // Relies on the buttons having been added already, since QMessageBox keeps them in an inner
    // button box. From 900 px, margins of 11 on each side and buttons of 150 and 90 with a spacing
    // of 6 leave 626 for the first button.
    for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons())
        if (b != darRol) ancho -= b->sizeHint().width() + espacio;
    const QStringList palabras =
        enEquipo ? QStringList{QStringLiteral("Darle el rol ")}
                 : QStringList{QStringLiteral("Agregarlo a "), QStringLiteral(" como ")};
    const QStringList nombres =
        enEquipo ? QStringList{rol_.nombre} : QStringList{equipoNombre, rol_.nombre};
    const QString entero = intercalar(palabras, nombres);
    // What the button adds around its text.
    darRol->setText(textoMenu(entero));
    // Measured with the whole text in place: a size hint of 240 px around a text of 216 gives 24
    // px of padding, which the shortened text must leave free.
    const int relleno =
        darRol->sizeHint().width() - darRol->fontMetrics().horizontalAdvance(entero);
    const QString visto =
        conNombresCortados(palabras, nombres, darRol->fontMetrics(), ancho - relleno);
    darRol->setText(textoMenu(visto));
    // Screen readers get the full sentence even when the visible one is cut; the tooltip is added
    // only in that case.
    darRol->setAccessibleName(entero);
    if (visto != entero) darRol->setToolTip(textoAyuda(entero));
}

void HojaAsignarRol::sumar(const Miembro& m) {
    // One dialog at a time. dialogo_ is a QPointer, so it turns null by itself when the dialog is
    // deleted and the next call gets through.
    if (dialogo_) return;
    const bool enEquipo = delEquipo(store_, rol_).contains(m.id);
    const QString equipoNombre = nombreEquipo(store_, rol_);
    auto* d = new QMessageBox(this);
    d->setObjectName(QStringLiteral("dialogoSumar"));
    d->setIcon(QMessageBox::NoIcon);
    d->setTextFormat(Qt::PlainText);
    const QString titulo = QStringLiteral("¿Cómo sumas a ") + m.nombre + QLatin1Char('?');
    d->setWindowTitle(titulo);
    d->setText(titulo);
    d->setInformativeText(enEquipo ? QStringLiteral("Si le das el rol, aparecerá aquí las "
                                                    "próximas veces.")
                                   : QStringLiteral("Si lo agregas oficialmente, entra al equipo "
                                                    "con este rol y aparecerá aquí las próximas "
                                                    "veces."));
    // Created without text: ajustarAlaVentana writes it once the other buttons exist and their
    // widths can be subtracted.
    QPushButton* darRol = d->addButton(QString(), QMessageBox::ActionRole);
    darRol->setObjectName(QStringLiteral("darRol"));
    QPushButton* soloFecha =
        d->addButton(QStringLiteral("Solo para esta fecha"), QMessageBox::ActionRole);
    soloFecha->setObjectName(QStringLiteral("soloFecha"));
    QPushButton* cancelar = d->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // Return picks the choice limited to this date, so a permanent role is never given by a
    // hurried key press.
    d->setDefaultButton(soloFecha);
    ajustarAlaVentana(d, darRol, enEquipo, equipoNombre);
    const QString id = m.id;
    connect(d, &QMessageBox::buttonClicked, this,
            [this, id, darRol, soloFecha](QAbstractButton* b) {
                // Cancelling writes nothing and leaves the search as it was. Both other buttons
                // end in an assignment for this date; the first also gives the role for good.
                if (b != darRol && b != soloFecha) return;
                // The grant only when the role is missing at this moment: a reload since the dialog
                // opened must not turn it into a withdrawal.
                if (b == darRol && !tiene(store_, id, rol_.id)) alternar(store_, rol_, id);
                ::asignar(store_, id, rol_, instancia_);
                // Emptying the field brings back the short list, by way of textChanged, ready for
                // the next person.
                buscar_->clear();
            });
    // Closing a message box does not delete it, and the sheet as its parent would otherwise keep
    // each one until its own end. This deletion is also what resets dialogo_.
    connect(d, &QDialog::finished, d, &QObject::deleteLater);
    dialogo_ = d;
    // Returns at once, so the answer arrives through the connections above and not as a result
    // here.
    d->open();
}
