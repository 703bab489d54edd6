/*
 * Shows an announcement as a card and edits it, or a new one, in a sheet. The card fills its
 * labels once, in the constructor, from its own copy of the announcement; a click or its menu
 * leads to the sheet, and both depend on puedeEditar. The sheet works on another copy, a_, into
 * which the controls write as the user changes them, while actualizar derives the footer and
 * whether saving is allowed. Nothing reaches the store until guardar trims that copy and hands it
 * over, except a deletion, which goes there at once.
 */
#include "MusicUI/inicio/Anuncios.h"

#include "MusicCore/Texto.h"
#include "MusicStore/Anuncios.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Acentos.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

// With enLista_ the card has no side margins, names no team and, in paintEvent, draws no
// background. An author the store does not find leaves an empty name, and the avatar is given the
// empty optional.
TarjetaAnuncio::TarjetaAnuncio(Store& store, const Anuncio& anuncio, bool enLista, QWidget* padre)
    : QFrame(padre)
    , store_(store)
    , anuncio_(anuncio)
    , enLista_(enLista) {
    const std::optional<Miembro> autor = miembro(store_, anuncio_.autorID);
    autor_ = autor ? autor->nombre : QString();
    std::optional<Equipo> equipo;
    if (!enLista_ && anuncio_.audiencia == Anuncio::Audiencia::equipo) {
        // The local variable hides the function of the same name, so the :: is needed to reach it.
        equipo = ::equipo(store_, anuncio_.equipoID);
        if (equipo) equipo_ = equipo->nombre;
    }

    auto* fila = new QHBoxLayout(this);
    fila->setSpacing(12);
    if (enLista_)
        fila->setContentsMargins(0, 4, 0, 4);
    else
        fila->setContentsMargins(14, 14, 14, 14);
    fila->addWidget(new Avatar(autor, 32, this), 0, Qt::AlignTop);

    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    // The title takes the width beside the pin and the time it needs, and wraps within it.
    auto* lineaTitulo = new QHBoxLayout;
    auto* titulo = etiquetaAjustada(anuncio_.titulo, this);
    titulo->setObjectName(QStringLiteral("titulo"));
    titulo->setFont(Estilo::fuente(Estilo::Texto::headline));
    lineaTitulo->addWidget(titulo);
    if (anuncio_.fijado) {
        auto* pin = new QLabel(this);
        pin->setObjectName(QStringLiteral("pin"));
        // The pin is as tall as the ascent of the caption font, the one the time on the same line
        // uses.
        const int lado = QFontMetrics(Estilo::fuente(Estilo::Texto::caption)).ascent();
        Estilo::simboloSiguiendo(pin, QStringLiteral("pin.fill"), lado, &Estilo::naranja);
        lineaTitulo->addWidget(pin, 0, Qt::AlignTop);
    }
    lineaTitulo->addStretch(1);
    auto* cuando = etiquetaPlana(tiempo(), this);
    cuando->setObjectName(QStringLiteral("tiempo"));
    cuando->setFont(Estilo::fuente(Estilo::Texto::caption));
    Estilo::colorear(cuando, Estilo::Nivel::secundario);
    lineaTitulo->addWidget(cuando, 0, Qt::AlignRight | Qt::AlignTop);
    columna->addLayout(lineaTitulo);

    // An empty message adds no label, so the column has no blank line or extra spacing.
    if (!anuncio_.contenido.isEmpty()) {
        auto* contenido = etiquetaAjustada(anuncio_.contenido, this);
        contenido->setObjectName(QStringLiteral("contenido"));
        Estilo::colorear(contenido, Estilo::Nivel::secundario);
        columna->addWidget(contenido);
    }

    auto* firma = new QHBoxLayout;
    firma->setSpacing(6);
    const QFont caption = Estilo::fuente(Estilo::Texto::caption);
    // Makes the small labels of the signature line. They elide, so a long name is shortened
    // instead of forcing the card wider.
    const auto pequena = [&](const QString& texto, const QString& nombre) {
        auto* e = new EtiquetaElidida(texto, this);
        e->setObjectName(nombre);
        e->setFont(caption);
        lugarParaAcentos(e);
        Estilo::colorear(e, Estilo::Nivel::terciario);
        return e;
    };
    firma->addWidget(pequena(autor_, QStringLiteral("autor")));
    // Set only outside the list, for a team's announcement whose team was found; otherwise the
    // line shows the author alone.
    if (equipo) {
        firma->addWidget(pequena(QStringLiteral("·"), QString()));
        firma->addWidget(new IconoEquipo(*equipo, 14, this));
        firma->addWidget(pequena(equipo->nombre, QStringLiteral("equipo")));
    }
    firma->addStretch(1);
    columna->addLayout(firma);
    fila->addLayout(columna, 1);
}

// Counts from the store's present, not from a clock read here. The constructor's label takes the
// text once, when the card is built.
QString TarjetaAnuncio::tiempo() const {
    return tiempoRelativo(anuncio_.creado, store_.ahora(), store_.zona());
}

// Returns null without the right to edit, so callers must check the result. The menu belongs to
// padre, which may outlive this card; hence the actions hold guarded pointers and a copy of the
// announcement instead of plain references to the card.
QMenu* TarjetaAnuncio::crearMenu(QWidget* padre) {
    if (!puedeEditar(store_, anuncio_)) return nullptr;
    auto* menu = new QMenu(padre);
    QPointer<TarjetaAnuncio> tarjeta(this);
    QPointer<Store> store(&store_);
    const Anuncio anuncio = anuncio_;
    menu->addAction(iconoSimbolo(QStringLiteral("pencil")), QStringLiteral("Editar"), menu,
                    [tarjeta] {
                        if (tarjeta) tarjeta->editar();
                    });
    // Read once, so the text and the action agree: on a pinned announcement the entry says
    // "Desfijar" and passes false.
    const bool fijado = anuncio.fijado;
    menu->addAction(iconoSimbolo(fijado ? QStringLiteral("pin.slash") : QStringLiteral("pin")),
                    fijado ? QStringLiteral("Desfijar") : QStringLiteral("Fijar arriba"), menu,
                    [store, anuncio, fijado] {
                        if (store) fijar(*store, anuncio, !fijado);
                    });
    menu->addSeparator();
    auto* borrar = menu->addAction(iconoSimbolo(QStringLiteral("trash"), colorRojo()),
                                   QStringLiteral("Borrar"), menu, [store, anuncio] {
                                       // Here the plain name would mean the action being declared,
                                       // so the :: picks the store's function.
                                       if (store) ::borrar(*store, anuncio);
                                   });
    borrar->setObjectName(QStringLiteral("destructiva"));
    return menu;
}

// Allows one sheet at a time. The right is checked again because the menu may have been opened
// before it was lost.
void TarjetaAnuncio::editar() {
    if (hoja_ || !puedeEditar(store_, anuncio_)) return;
    // The sheet belongs to the window: a refresh of the list may replace this card meanwhile.
    hoja_ = new FormAnuncio(store_, anuncio_, false, window());
    hoja_->mostrar();
}

void TarjetaAnuncio::mousePressEvent(QMouseEvent* evento) {
    // Accepted only with the right to edit, so that the release comes back here.
    if (evento->button() == Qt::LeftButton && puedeEditar(store_, anuncio_))
        return evento->accept();
    QFrame::mousePressEvent(evento);
}

void TarjetaAnuncio::mouseReleaseEvent(QMouseEvent* evento) {
    // Acts on the release and only inside the card, so pressing and then dragging off it cancels
    // the click. The right to edit is left to editar.
    if (evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint())) {
        evento->accept();
        editar();
        return;
    }
    QFrame::mouseReleaseEvent(evento);
}

void TarjetaAnuncio::contextMenuEvent(QContextMenuEvent* evento) {
    QMenu* menu = crearMenu(this);
    if (!menu) return QFrame::contextMenuEvent(evento);
    // popup returns at once, so the menu has to outlive this method. The attribute deletes it on
    // closing; otherwise each right click would leave another menu on the card until the card
    // goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(evento->globalPos());
    evento->accept();
}

// Replaces the frame's own painting. The colour is taken from the palette on each paint, so a
// palette change shows at the next one.
void TarjetaAnuncio::paintEvent(QPaintEvent*) {
    if (enLista_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::secundario, palette()));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

FormAnuncio::FormAnuncio(Store& store, const Anuncio& anuncio, bool nuevo, QWidget* padre)
    : HojaFormulario(nuevo ? QStringLiteral("Nuevo anuncio") : QStringLiteral("Editar anuncio"),
                     nuevo ? QStringLiteral("Publicar") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , a_(anuncio)
    , nuevo_(nuevo) {
    // Only raises the minimum the base class has set: a width of 500 would stay, one of 400
    // becomes 440.
    setMinimumSize(std::max(minimumWidth(), 440), std::max(minimumHeight(), 420));

    auto* textos = agregarSeccion();
    titulo_ = new CampoTexto(QStringLiteral("Título"), a_.titulo,
                             QStringLiteral("p. ej. Ensayo general el sábado"));
    textos->agregar(titulo_);
    mensaje_ = campoVariasLineas(QStringLiteral("Mensaje"));
    mensaje_->setPlaceholderText(QStringLiteral("Mensaje"));
    mensaje_->setPlainText(a_.contenido);
    textos->agregar(mensaje_);
    // The text was set before any signal was connected, so the first height has to be asked for by
    // hand.
    ajustarMensaje();

    audiencia_ = agregarSeccion();
    para_ = new QComboBox;
    para_->setAccessibleName(QStringLiteral("Para"));
    para_->addItem(QStringLiteral("Toda la iglesia"), QString());
    for (const Equipo& e : equiposOfrecidos(store_))
        para_->addItem(e.nombre, e.id);
    // A team that is not offered shows no entry, and keeps its id until the user picks one.
    para_->setCurrentIndex(para_->findData(valorPara(a_)));
    audiencia_->agregar(QStringLiteral("Para"), para_);
    fijar_ = new QCheckBox(QStringLiteral("Fijar arriba"));
    fijar_->setChecked(a_.fijado);
    audiencia_->agregar(fijar_);
    // The notice can be chosen only for a new announcement, and only an existing one can be
    // deleted, so avisar_ and borrar_ are never both created.
    if (nuevo_) {
        avisar_ = new QCheckBox(QStringLiteral("Avisar por correo y notificación"));
        avisar_->setChecked(a_.avisar);
        audiencia_->agregar(avisar_);
    } else {
        auto* seccion = agregarSeccion();
        borrar_ = new QPushButton(QStringLiteral("Borrar anuncio"));
        // In a dialog, Enter can press an auto-default button, and this one deletes.
        borrar_->setAutoDefault(false);
        borrar_->setFlat(true);
        Estilo::colorearDestructivo(borrar_);
        seccion->agregar(borrar_);
        // Deletes through the store and then closes by reject, so the edits in a_ are not saved.
        connect(borrar_, &QPushButton::clicked, this, [this] {
            borrar(store_, a_);
            reject();
        });
    }

    // Connected after the controls have their first values, so filling them in does not write back
    // into a_.
    connect(titulo_, &CampoTexto::editado, this, [this](const QString& texto) {
        a_.titulo = texto;
        actualizar();
    });
    // Neither the footer nor the right to save depends on the message, so only its height is
    // adjusted.
    connect(mensaje_, &QPlainTextEdit::textChanged, this, [this] {
        a_.contenido = mensaje_->toPlainText();
        ajustarMensaje();
    });
    // Only the user's choice writes: selecting an entry from code never changes the audience.
    connect(para_, &QComboBox::activated, this, [this](int indice) {
        elegirPara(a_, para_->itemData(indice).toString());
        actualizar();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so only the user changes the field.
    // The pin affects neither the footer nor saving.
    connect(fijar_, &QCheckBox::clicked, this, [this](bool v) { a_.fijado = v; });
    if (avisar_)
        connect(avisar_, &QCheckBox::clicked, this, [this](bool v) {
            a_.avisar = v;
            actualizar();
        });
    setAlGuardar([this] { guardar(); });
    // Sets the first state: a new announcement with a blank title opens with saving off.
    actualizar();
}

// From organizador on, every team can be addressed; below that, only the ones equipos returns for
// the current member.
QList<Equipo> FormAnuncio::equiposOfrecidos(const Store& store) {
    if (rolActual(store) >= RolApp::organizador) return store.datos().equipos;
    return equipos(store, store.datos().yo);
}

QString FormAnuncio::pie(const Anuncio& anuncio, bool nuevo) {
    QString texto = anuncio.audiencia == Anuncio::Audiencia::equipo
                        ? QStringLiteral("Lo ven los integrantes de ese equipo, en Inicio y en el "
                                         "equipo.")
                        : QStringLiteral("Lo ve toda la iglesia en Inicio.");
    // The sentence about notices needs a new announcement too: an existing one has no such
    // checkbox in the sheet, even if its avisar is still true.
    if (nuevo && anuncio.avisar)
        texto += QStringLiteral(" También les llega como notificación y correo, según lo que "
                                "cada quien tenga encendido.");
    return texto;
}

// The inverse of elegirPara: gives the data of the combo entry that matches the audience, with the
// empty string for the whole church.
QString FormAnuncio::valorPara(const Anuncio& anuncio) {
    if (anuncio.audiencia == Anuncio::Audiencia::equipo)
        return anuncio.equipoID.value_or(QString());
    return QString();
}

// Changes the audience and the team id together, so neither contradicts the other. Choosing "t1"
// gives the team audience with that id; going back to the empty value gives everyone and clears
// the id.
void FormAnuncio::elegirPara(Anuncio& anuncio, const QString& valor) {
    if (valor.isEmpty()) {
        anuncio.audiencia = Anuncio::Audiencia::todos;
        anuncio.equipoID.reset();
    } else {
        anuncio.audiencia = Anuncio::Audiencia::equipo;
        anuncio.equipoID = valor;
    }
}

// A title of spaces alone counts as empty. The message is not asked for.
bool FormAnuncio::puedeGuardar(const Anuncio& anuncio) {
    return !recortarEspacios(anuncio.titulo).isEmpty();
}

// To be called after any change to the title, the audience or the notice, since its two results
// are worked out from them.
void FormAnuncio::actualizar() {
    setPuedeGuardar(puedeGuardar(a_));
    audiencia_->setPie(pie(a_, nuevo_));
}

void FormAnuncio::ajustarMensaje() {
    // Grows with its text from 4 to 12 lines.
    const qreal lineas = mensaje_->document()->documentLayout()->documentSize().height();
    const int visibles = std::clamp(int(std::ceil(lineas)), 4, 12);
    const QMargins m = mensaje_->contentsMargins();
    // Turns the count into pixels. With a line spacing of 18 and a document margin of 4, 7 lines
    // take 126 + 8, plus the widget's own margins and 2 more.
    const int alto = visibles * mensaje_->fontMetrics().lineSpacing() +
                     2 * int(mensaje_->document()->documentMargin()) + m.top() + m.bottom() + 2;
    mensaje_->setFixedHeight(alto);
}

// Run by the sheet's save action. It does not check the title again, as actualizar already
// switches saving on and off. Trimming touches only the two ends, so blank lines inside the
// message stay. The :: on the last call is needed because the plain name would find this method.
void FormAnuncio::guardar() {
    a_.titulo = a_.titulo.trimmed();
    a_.contenido = a_.contenido.trimmed();
    ::guardar(store_, a_);
}
