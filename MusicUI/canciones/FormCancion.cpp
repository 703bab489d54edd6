/*
 * Edits a song on a working copy and lets an assistant fill in the missing details. The form and
 * the assistant row share one EstadoCancion: a field writes its value there and calls avisar(),
 * and the cambiado signal makes both the form and the row redraw from it. Redrawing touches only
 * what differs from the state, which keeps the cursor in place and stops the signal from going
 * round in circles. Tempo and tags stay as raw text until guardar() turns them into a number and a
 * list. The static functions that merge, parse and check need no widget.
 */
#include "MusicUI/canciones/FormCancion.h"

#include "MusicCore/Acordes.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Canciones.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/ListaExacta.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <limits>

namespace {

// The time signatures offered by default; llenarCompases() adds the song's own when it is not
// among them.
const QStringList kCompases{QStringLiteral("4/4"), QStringLiteral("3/4"), QStringLiteral("6/8"),
                            QStringLiteral("2/4"), QStringLiteral("12/8")};

// One entry of a choice list: `texto` is shown, `valor` is what the song stores. They differ for
// entries such as "Sin tono", whose value is empty.
struct Opcion {
    QString texto;
    QString valor;
    bool operator==(const Opcion&) const = default;
};

// Fills a choice list with these entries and selects `actual`; the entries are rebuilt only
// when they differ (an open popup keeps its items), always without echoing a choice.
void llenar(QComboBox* lista, const QList<Opcion>& opciones, const QString& actual) {
    const QSignalBlocker bloqueo(lista);
    // Comparing the counts first keeps opciones.at(i) in range. The texts are compared after
    // textoMenu() because that is the form addItem() stored; comparing the raw text would rebuild
    // the list each time for an entry that textoMenu() alters.
    bool iguales = lista->count() == opciones.size();
    for (int i = 0; iguales && i < lista->count(); ++i)
        iguales = lista->itemText(i) == textoMenu(opciones.at(i).texto) &&
                  lista->itemData(i).toString() == opciones.at(i).valor;
    if (!iguales) {
        lista->clear();
        for (const Opcion& o : opciones)
            lista->addItem(textoMenu(o.texto), o.valor);
    }
    // Matched by value, not by shown text, so an empty `actual` finds "Sin tono" or "Sin género".
    // With no match the selection stays as it is; the three callers avoid that by adding the
    // current value to the entries.
    for (int i = 0; i < lista->count(); ++i)
        if (lista->itemData(i).toString() == actual) {
            lista->setCurrentIndex(i);
            return;
        }
}

// Builds an empty list that llenar() fills later, which is why its width is set to follow its
// contents. The title is given as accessible name because the list itself carries no label.
QComboBox* nuevaLista(const QString& nombre, const QString& titulo, QWidget* padre) {
    auto* lista = new ListaExacta(padre);
    lista->setObjectName(nombre);
    lista->setAccessibleName(titulo);
    lista->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return lista;
}

// Sets a field's text only when it differs, so typing keeps its cursor.
void ponerTexto(CampoTexto* campo, const QString& texto) {
    if (campo->texto() != texto) campo->setTexto(texto);
}

// A wrapping label that starts empty; FilaClaudeCancion::mostrar() sets its text. Colour is left
// to the caller, as errors and hints differ.
QLabel* nota(const QString& nombre, QWidget* padre) {
    QLabel* l = etiquetaPlana(QString(), padre);
    l->setObjectName(nombre);
    l->setWordWrap(true);
    l->setFont(Estilo::fuente(Estilo::Texto::callout));
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FilaClaudeCancion

FilaClaudeCancion::FilaClaudeCancion(Store& store, EstadoCancion& estado, QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , estado_(estado)
    , activo_(new QWidget(this))
    , boton_(new QPushButton(iconoSimbolo(QStringLiteral("sparkles"), colorVelkaro()),
                             QStringLiteral("Completar con Claude"), activo_))
    , giro_(new QProgressBar(activo_))
    , deshacer_(new QPushButton(QStringLiteral("Deshacer"), activo_))
    , nota_(nota(QStringLiteral("avisoClaude"), activo_))
    , sinClave_(nota(QStringLiteral("sinClaveClaude"), this))
    , error_etiqueta_(nota(QStringLiteral("errorClaude"), this)) {
    setObjectName(QStringLiteral("filaClaude"));
    boton_->setObjectName(QStringLiteral("completarClaude"));
    // In a dialog, a push button with autoDefault can be pressed by Enter typed in a field;
    // switched off so that Enter in the title does not start a request.
    boton_->setAutoDefault(false);
    giro_->setObjectName(QStringLiteral("giroClaude"));
    // An empty range turns the progress bar into a busy indicator, as the length of the wait is
    // unknown.
    giro_->setRange(0, 0);
    giro_->setTextVisible(false);
    giro_->setFixedSize(48, 6);
    deshacer_->setObjectName(QStringLiteral("deshacerClaude"));
    deshacer_->setFlat(true);
    deshacer_->setAutoDefault(false);
    Estilo::colorear(nota_, Estilo::Nivel::secundario);
    Estilo::colorear(sinClave_, Estilo::Nivel::secundario);
    Estilo::colorearSiguiendo(error_etiqueta_, &Estilo::rojo);

    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(0, 0, 0, 0);
    botones->addWidget(boton_);
    botones->addWidget(giro_);
    botones->addStretch(1);
    botones->addWidget(deshacer_);
    auto* columnaActiva = new QVBoxLayout(activo_);
    columnaActiva->setContentsMargins(0, 0, 0, 0);
    columnaActiva->setSpacing(4);
    columnaActiva->addLayout(botones);
    columnaActiva->addWidget(nota_);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 6, 0, 6);
    columna->setSpacing(4);
    columna->addWidget(activo_);
    // Without a key: the sparkles beside the sentence.
    filaSinClave_ = new QWidget(this);
    filaSinClave_->setObjectName(QStringLiteral("filaSinClave"));
    auto* lineaSinClave = new QHBoxLayout(filaSinClave_);
    lineaSinClave->setContentsMargins(0, 0, 0, 0);
    lineaSinClave->setSpacing(6);
    auto* chispas = new QLabel(filaSinClave_);
    chispas->setObjectName(QStringLiteral("simboloSinClave"));
    // The font was already set by nota(), so its ascent gives the symbol the height of the first
    // text line it stands beside.
    Estilo::simboloSiguiendo(chispas, QStringLiteral("sparkles"),
                             QFontMetrics(sinClave_->font()).ascent(), Estilo::Nivel::secundario);
    lineaSinClave->addWidget(chispas, 0, Qt::AlignTop);
    // Adding the label to this layout moves it from the row to filaSinClave_, so hiding that
    // widget hides symbol and sentence together.
    lineaSinClave->addWidget(sinClave_, 1);
    columna->addWidget(filaSinClave_);
    columna->addWidget(error_etiqueta_);

    connect(boton_, &QPushButton::clicked, this, &FilaClaudeCancion::completar);
    connect(deshacer_, &QPushButton::clicked, this, &FilaClaudeCancion::deshacer);
    // The row also follows the form's state, since the button depends on the title, and the store,
    // since what it shows depends on the assistant's settings and the user's role.
    connect(&estado_, &EstadoCancion::cambiado, this, &FilaClaudeCancion::mostrar);
    connect(&store_, &Store::claudeCambiado, this, &FilaClaudeCancion::mostrar);
    connect(&store_, &Store::datosCambiados, this, &FilaClaudeCancion::mostrar);
    // Sets the first texts and visibility. It must come after filaSinClave_ is created, because
    // mostrar() uses that pointer unchecked.
    mostrar();
}

void FilaClaudeCancion::aplicar(const PropuestaCancion& p, Cancion& c, QString& bpm,
                                QString& etiquetas) {
    // Replaces what the song has, but an empty proposed value means "nothing found" and leaves the
    // field alone.
    const auto sobre = [](QString& campo, const QString& valor) {
        if (!valor.isEmpty()) campo = valor;
    };
    // Fills gaps only. The test is for an empty string, so notes holding a single space count as
    // written and stay; tempo and tags below are trimmed before the same question is asked.
    const auto siVacio = [](QString& campo, const QString& valor) {
        if (campo.isEmpty()) campo = valor;
    };
    sobre(c.titulo, p.titulo);
    sobre(c.artista, p.artista);
    sobre(c.compas, p.compas);
    sobre(c.letra, p.letra);
    siVacio(c.tono, p.tono);
    siVacio(c.genero, p.genero);
    siVacio(c.notas, p.notas);
    siVacio(c.youtubeURL, p.youtubeURL);
    siVacio(c.spotifyURL, p.spotifyURL);
    // A blank text with a proposed 72 becomes "72". A text such as "abc" is not blank and stays,
    // although leerBpm() will read it as no tempo.
    if (recortarEspacios(bpm).isEmpty() && p.bpm) bpm = QString::number(*p.bpm);
    // Joined with commas because leerEtiquetas() splits there on saving; a proposed tag that
    // contains a comma would therefore come back as two.
    if (recortarEspacios(etiquetas).isEmpty()) etiquetas = p.etiquetas.join(QStringLiteral(", "));
}

void FilaClaudeCancion::completar() {
    // The button is disabled in the same two cases, but this method is public and can be called
    // without it.
    if (trabajando_ || recortarEspacios(estado_.c.titulo).isEmpty()) return;
    trabajando_ = true;
    // The previous outcome is cleared, yet anterior_ is kept: if this request fails, "Deshacer"
    // reappears and still undoes the last completion that worked.
    error_.reset();
    aviso_.reset();
    mostrar();
    // Runs on while the form may close: every step after the wait checks the row first.
    [](QPointer<FilaClaudeCancion> fila, Store& store, QString titulo, QString artista,
       QString letra) -> QCoro::Task<> {
        // Everything the coroutine needs comes in as a parameter, because parameters are kept in
        // its frame while captures would vanish with the temporary lambda. The store is held by
        // reference and has to outlive the request. After the try block exactly one of these two
        // values is set.
        std::optional<PropuestaCancion> propuesta;
        std::optional<QString> fallo;
        try {
            propuesta = co_await completarCancion(store, std::move(titulo), std::move(artista),
                                                  std::move(letra));
        } catch (...) {
            // Read inside the handler: outside it std::current_exception() would be null.
            fallo = descripcion(std::current_exception());
        }
        // The QPointer turns null when the row is destroyed, and the answer is then dropped.
        // Nothing above this line may touch the row.
        if (!fila) co_return;
        fila->trabajando_ = false;
        if (propuesta) {
            // Edits made during the wait are in the state by now, so they are merged with the
            // proposal and also kept in the snapshot. There is one level of undo: a second
            // completion replaces the snapshot of the first.
            EstadoCancion& e = fila->estado_;
            // The snapshot is what the form holds when the answer lands.
            fila->anterior_ = Anterior{e.c, e.bpm, e.etiquetas};
            aplicar(*propuesta, e.c, e.bpm, e.etiquetas);
            fila->aviso_ = propuesta->encontrada
                               ? QStringLiteral("Claude llenó los datos. Revísalos antes de "
                                                "guardar: puede equivocarse.")
                               : QStringLiteral("Claude no está seguro de haber encontrado esta "
                                                "canción. Revisa todo antes de guardar.");
            // Makes the form write the merged values into its fields; the row's own state has to
            // be complete by then, since this signal redraws the row too.
            e.avisar();
        } else {
            fila->error_ = fallo;
        }
        // Needed above all after a failure, where no signal was emitted and the spinner would keep
        // turning.
        fila->mostrar();
    }(QPointer<FilaClaudeCancion>(this), store_, recortarEspacios(estado_.c.titulo),
                      recortarEspacios(estado_.c.artista), estado_.c.letra);
}

void FilaClaudeCancion::deshacer() {
    // Refused during a request, because the answer would take a new snapshot and merge into
    // whatever the undo had just restored.
    if (!anterior_ || trabajando_) return;
    // The whole working copy returns to the snapshot, so anything typed after the completion goes
    // back as well.
    estado_.c = anterior_->c;
    estado_.bpm = anterior_->bpm;
    estado_.etiquetas = anterior_->etiquetas;
    // Dropped before avisar(), so the redraw it triggers already hides the button. The undo itself
    // cannot be undone.
    anterior_.reset();
    aviso_.reset();
    estado_.avisar();
    mostrar();
}

void FilaClaudeCancion::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // The settings are requested when the row is shown and the store does not hold them yet, not
    // on construction, so building a form asks for nothing. claudeCambiado then leads back to
    // mostrar().
    if (!store_.claude() && !store_.esDemo()) cargarClaude(store_);
}

void FilaClaudeCancion::mostrar() {
    const std::optional<AjustesClaude>& claude = store_.claude();
    // Three cases matter here: settings not loaded yet (no value), loaded but inactive, and
    // active. The first two both give false and are told apart further down by testing `claude`
    // itself.
    const bool activo = claude && claude->activo();
    const bool admin = esAdmin(store_);
    // Hides button, spinner, undo and notice in one go, whatever visibility they are given
    // individually below.
    activo_->setVisible(activo);
    boton_->setText(trabajando_ ? QStringLiteral("Claude está buscando la canción…")
                                : QStringLiteral("Completar con Claude"));
    // The same trimmed-title test as in completar(), so an enabled button does not lead to a
    // silent return.
    boton_->setEnabled(!trabajando_ && !recortarEspacios(estado_.c.titulo).isEmpty());
    giro_->setVisible(trabajando_);
    deshacer_->setVisible(anterior_.has_value() && !trabajando_);
    // A notice from the last completion takes the place of the standing instructions until it is
    // undone or a new request starts.
    nota_->setText(aviso_.value_or(QStringLiteral(
        "Escribe el título y el artista; Claude llena el resto. Si pegas la letra, le pone los "
        "acordes.")));
    // Without a key: admins learn where to set one; others, who to ask, once it is known.
    QString sinClave;
    if (!activo && admin)
        sinClave = QStringLiteral(
            "Activa Claude en Personas › Iglesia para completar canciones con título y artista.");
    else if (!activo && claude)
        sinClave =
            QStringLiteral("Un administrador puede activar Claude para completar canciones.");
    sinClave_->setText(sinClave);
    filaSinClave_->setVisible(!sinClave.isEmpty());
    // The error label sits outside activo_, so a failure stays readable even if the assistant is
    // switched off meanwhile.
    error_etiqueta_->setText(error_.value_or(QString()));
    error_etiqueta_->setVisible(error_.has_value());
}

// ---------------------------------------------------------------------------------------------
// FormCancion

std::optional<qint64> FormCancion::leerBpm(const QString& texto) {
    // Surrounding blanks are accepted and one leading sign is skipped; a sign with nothing after
    // it counts as no tempo.
    const QString t = recortarEspacios(texto);
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    const bool negativo = t.at(0) == QLatin1Char('-');
    if (negativo || t.at(0) == QLatin1Char('+')) i = 1;
    if (i == t.size()) return std::nullopt;
    // Accumulated downwards, so that the smallest 64-bit value fits too.
    qint64 valor = 0;
    constexpr qint64 minimo = std::numeric_limits<qint64>::min();
    for (; i < t.size(); ++i) {
        const char16_t ch = t.at(i).unicode();
        // Only the digits 0 to 9 pass, so "120.5", "12 0" and digits of other scripts give no
        // tempo instead of a partial number.
        if (ch < u'0' || ch > u'9') return std::nullopt;
        const int d = ch - u'0';
        // Tests for overflow before it can happen. With valor at -922337203685477580, a digit 8
        // gives a limit of -922337203685477580 and passes, landing exactly on the minimum; a digit
        // 9 gives -922337203685477579 after truncation, so it is refused.
        if (valor < (minimo + d) / 10) return std::nullopt;
        // "120" runs through -1, -12 and -120, and the sign is turned at the end.
        valor = valor * 10 - d;
    }
    if (!negativo) {
        // The minimum has no positive counterpart in 64 bits: 9223372036854775808 without a minus
        // is refused here, as negating it would overflow.
        if (valor == minimo) return std::nullopt;
        valor = -valor;
    }
    return valor;
}

QStringList FormCancion::leerEtiquetas(const QString& texto) {
    QStringList etiquetas;
    // Skipping empty parts drops only pieces without characters; blank ones are caught after
    // trimming. " coro, ,lenta ," gives "coro" and "lenta".
    for (const QString& pieza : texto.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = recortarEspacios(pieza);
        if (!t.isEmpty()) etiquetas.append(t);
    }
    return etiquetas;
}

bool FormCancion::tituloValido(const Cancion& cancion) {
    // Trims exactly as aGuardar() does, so a title accepted here cannot end up empty in the stored
    // song.
    return !recortarEspacios(cancion.titulo).isEmpty();
}

// Works on its own copy and leaves the working copy untouched. Lyrics, notes, key, genre and links
// pass through as they are; a tempo text that cannot be read is saved as no tempo.
Cancion FormCancion::aGuardar(Cancion c, const QString& bpm, const QString& etiquetas) {
    c.titulo = recortarEspacios(c.titulo);
    c.artista = recortarEspacios(c.artista);
    c.bpm = leerBpm(bpm);
    c.etiquetas = leerEtiquetas(etiquetas);
    return c;
}

FormCancion::FormCancion(Store& store, const Cancion& cancion, bool nueva,
                         std::function<void(const Cancion&)> alCrear, QWidget* padre)
    : HojaFormulario(nueva ? QStringLiteral("Nueva canción") : QStringLiteral("Editar canción"),
                     nueva ? QStringLiteral("Crear") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , nueva_(nueva)
    , alCrear_(std::move(alCrear))
    , estado_(new EstadoCancion) {
    setObjectName(QStringLiteral("formCancion"));
    // The form owns the state, so it lives as long as the widgets that refer to it.
    estado_->setParent(this);
    estado_->c = cancion;
    // Kept as text so that a half-typed or invalid tempo stays visible while editing rather than
    // being corrected under the user's hands.
    estado_->bpm = cancion.bpm ? QString::number(*cancion.bpm) : QString();
    estado_->etiquetas = cancion.etiquetas.join(QStringLiteral(", "));

    // 1. The song's details.
    SeccionFormulario* datos = agregarSeccion();
    titulo_ = new CampoTexto(QStringLiteral("Título"), cancion.titulo, QString());
    titulo_->setObjectName(QStringLiteral("titulo"));
    artista_ = new CampoTexto(QStringLiteral("Artista"), cancion.artista, QString());
    artista_->setObjectName(QStringLiteral("artista"));
    datos->agregar(titulo_);
    datos->agregar(artista_);
    // On the demo church claude_ stays null, so callers of filaClaude() must check the pointer.
    if (!store_.esDemo()) {
        claude_ = new FilaClaudeCancion(store_, *estado_);
        datos->agregar(claude_);
    }
    tono_ = nuevaLista(QStringLiteral("tono"), QStringLiteral("Tono original"), this);
    datos->agregar(QStringLiteral("Tono original"), tono_);
    bpm_ = new CampoNumero(QStringLiteral("BPM"), estado_->bpm);
    bpm_->setObjectName(QStringLiteral("bpm"));
    datos->agregar(bpm_);
    compas_ = nuevaLista(QStringLiteral("compas"), QStringLiteral("Compás"), this);
    datos->agregar(QStringLiteral("Compás"), compas_);
    genero_ = nuevaLista(QStringLiteral("genero"), QStringLiteral("Género"), this);
    datos->agregar(QStringLiteral("Género"), genero_);
    auto* filaOtro = new QWidget;
    auto* otro = new QHBoxLayout(filaOtro);
    otro->setContentsMargins(0, 4, 0, 4);
    otroGenero_ = new QLineEdit(filaOtro);
    otroGenero_->setObjectName(QStringLiteral("otroGenero"));
    otroGenero_->setPlaceholderText(QStringLiteral("Otro género"));
    otroGenero_->setAccessibleName(QStringLiteral("Otro género"));
    otroGenero_->setFrame(false);
    usar_ = new QPushButton(QStringLiteral("Usar"), filaOtro);
    usar_->setObjectName(QStringLiteral("usarGenero"));
    usar_->setAutoDefault(false);
    // Starts disabled to match the empty field; from then on the textChanged handler decides.
    usar_->setEnabled(false);
    otro->addWidget(otroGenero_, 1);
    otro->addWidget(usar_);
    datos->agregar(filaOtro);
    etiquetas_ = new CampoTexto(QStringLiteral("Etiquetas"), estado_->etiquetas,
                                QStringLiteral("Separadas por comas"));
    etiquetas_->setObjectName(QStringLiteral("etiquetas"));
    datos->agregar(etiquetas_);

    // 2. Lyrics and chords, in a fixed-pitch font so chord lines keep their columns.
    SeccionFormulario* seccionLetra = agregarSeccion(QStringLiteral("Letra y acordes"));
    letra_ = campoVariasLineas(QStringLiteral("Letra y acordes"));
    letra_->setObjectName(QStringLiteral("letra"));
    QFont fija = Estilo::mono(letra_->font());
    fija.setPointSizeF(13);
    letra_->setFont(fija);
    letra_->setMinimumHeight(260);
    // Wrapping would push part of a chord line below its lyrics and break the alignment by column.
    letra_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Word prediction and automatic capitals could change chord names as they are typed.
    letra_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    seccionLetra->agregar(letra_);
    seccionLetra->setPie(QStringLiteral(
        "Escribe los acordes en una línea arriba de la letra, o dentro de la línea entre "
        "corchetes: [G]Grande es tu [D]fidelidad. Usa notación inglesa (C D E F G A B)."));

    // 3. Links and notes.
    SeccionFormulario* enlaces = agregarSeccion(QStringLiteral("Enlaces y notas"));
    youtube_ =
        new CampoTexto(QStringLiteral("YouTube"), cancion.youtubeURL, QStringLiteral("Enlace"));
    youtube_->setObjectName(QStringLiteral("youtube"));
    spotify_ =
        new CampoTexto(QStringLiteral("Spotify"), cancion.spotifyURL, QStringLiteral("Enlace"));
    spotify_->setObjectName(QStringLiteral("spotify"));
    notas_ = campoVariasLineas(QStringLiteral("Notas"));
    notas_->setObjectName(QStringLiteral("notas"));
    notas_->setPlaceholderText(QStringLiteral("Notas"));
    enlaces->agregar(youtube_);
    enlaces->agregar(spotify_);
    enlaces->agregar(notas_);

    // 4. Removal, for an existing song and leaders and above.
    if (!nueva_ && rolActual(store_) >= RolApp::lider) {
        SeccionFormulario* quitar = agregarSeccion();
        auto* boton = new QPushButton(QStringLiteral("Quitar de la biblioteca"));
        boton->setObjectName(QStringLiteral("quitarCancion"));
        boton->setFlat(true);
        boton->setAutoDefault(false);
        Estilo::colorearDestructivo(boton);
        connect(boton, &QPushButton::clicked, this, &FormCancion::preguntarArchivar);
        quitar->agregar(boton);
    }

    // The fields write the working copy; whatever else changes it, the fields then show.
    const auto editar = [this](auto cambio) {
        return [this, cambio](const QString& texto) {
            cambio(*estado_, texto);
            estado_->avisar();
        };
    };
    connect(titulo_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.c.titulo = t; }));
    connect(artista_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.c.artista = t; }));
    connect(bpm_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.bpm = t; }));
    connect(etiquetas_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.etiquetas = t; }));
    connect(youtube_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.c.youtubeURL = t; }));
    connect(spotify_, &CampoTexto::editado, this,
            editar([](EstadoCancion& e, const QString& t) { e.c.spotifyURL = t; }));
    const auto elegir = [this](QComboBox* lista, QString Cancion::*campo) {
        // `activated` fires for a choice by the user, not when code sets the index. The stored
        // value comes from the item's data, so picking "Sin tono" stores an empty key.
        connect(lista, &QComboBox::activated, this, [this, lista, campo](int i) {
            estado_->c.*campo = lista->itemData(i).toString();
            estado_->avisar();
        });
    };
    elegir(tono_, &Cancion::tono);
    elegir(compas_, &Cancion::compas);
    elegir(genero_, &Cancion::genero);
    connect(otroGenero_, &QLineEdit::textChanged, this,
            [this](const QString& t) { usar_->setEnabled(!recortarEspacios(t).isEmpty()); });
    connect(usar_, &QPushButton::clicked, this, [this] {
        const QString genero = recortarEspacios(otroGenero_->text());
        if (genero.isEmpty()) return;
        // The genre need not be in the church's list: avisar() leads to llenarGeneros(), which
        // adds and selects it. Clearing the field also disables the button again through
        // textChanged.
        estado_->c.genero = genero;
        otroGenero_->clear();
        estado_->avisar();
    });
    connect(letra_, &QPlainTextEdit::textChanged, this, [this] {
        // Both copies are set together so that mostrarEstado() sees no difference; otherwise it
        // would reload the editor at each keystroke and lose the cursor.
        estado_->c.letra = letraVista_ = letra_->toPlainText();
        estado_->avisar();
    });
    connect(notas_, &QPlainTextEdit::textChanged, this, [this] {
        estado_->c.notas = notasVista_ = notas_->toPlainText();
        estado_->avisar();
    });
    connect(estado_, &EstadoCancion::cambiado, this, &FormCancion::mostrarEstado);
    // A reload keeps the chosen genre and shows the church's new list.
    connect(&store_, &Store::datosCambiados, this, &FormCancion::llenarGeneros);
    setAlGuardar([this] { guardar(); });

    {
        // The editors' own texts as given; an edit reads them back.
        const QSignalBlocker a(letra_);
        const QSignalBlocker b(notas_);
        // textChanged is already connected, so without the blockers loading would run the handlers
        // and replace the song's texts with the editors' version, changing line endings nobody
        // edited.
        letra_->setPlainText(cancion.letra);
        notas_->setPlainText(cancion.notas);
        letraVista_ = cancion.letra;
        notasVista_ = cancion.notas;
    }
    // The lists, the height of the notes and the save button get their first values here; the
    // constructor sets none of them itself.
    mostrarEstado();
    titulo_->campo()->setFocus();
}

void FormCancion::mostrarEstado() {
    const EstadoCancion& e = *estado_;
    ponerTexto(titulo_, e.c.titulo);
    ponerTexto(artista_, e.c.artista);
    ponerTexto(bpm_, e.bpm);
    ponerTexto(etiquetas_, e.etiquetas);
    ponerTexto(youtube_, e.c.youtubeURL);
    ponerTexto(spotify_, e.c.spotifyURL);
    // Only a change from elsewhere (Claude, "Deshacer") rewrites an editor.
    // (Compared with the text last shown: an editor reads a CR back as a line break.)
    if (e.c.letra != letraVista_) {
        // Blocked because the textChanged handler would write the editor's text back into the
        // state and announce it again in the middle of this update.
        const QSignalBlocker bloqueo(letra_);
        letra_->setPlainText(e.c.letra);
        letraVista_ = e.c.letra;
    }
    if (e.c.notas != notasVista_) {
        const QSignalBlocker bloqueo(notas_);
        notas_->setPlainText(e.c.notas);
        notasVista_ = e.c.notas;
    }
    llenarTonos();
    llenarCompases();
    llenarGeneros();
    // Notes grow from two to five lines.
    const int lineas = std::clamp(int(notas_->document()->lineCount()), 2, 5);
    // The document margin counts above and below, plus two pixels. With a line spacing of 16 and a
    // margin of 4, nine lines are capped at five: 5 × 16 + 8 + 2 = 90.
    notas_->setFixedHeight(lineas * notas_->fontMetrics().lineSpacing() +
                           2 * int(notas_->document()->documentMargin()) + 2);
    // Runs after each change, so emptying the title disables saving at once; guardar() itself does
    // not check again.
    setPuedeGuardar(tituloValido(e.c));
}

void FormCancion::llenarTonos() {
    QList<Opcion> opciones{{QStringLiteral("Sin tono"), QString()}};
    // An empty key is covered by "Sin tono", so it counts as present from the start.
    bool esta = estado_->c.tono.isEmpty();
    for (const QStringView t : Acordes::tonos) {
        opciones.append({t.toString(), t.toString()});
        esta = esta || t == estado_->c.tono;
    }
    // A key the list does not know is offered as an extra entry; without it the list could not
    // show what the song holds.
    if (!esta) opciones.append({estado_->c.tono, estado_->c.tono});
    llenar(tono_, opciones, estado_->c.tono);
}

void FormCancion::llenarCompases() {
    QList<Opcion> opciones;
    for (const QString& c : kCompases)
        opciones.append({c, c});
    // A song in "7/8" gets it as a sixth entry, which disappears once another one is chosen, since
    // the entries are rebuilt from the current value. An empty time signature adds a blank entry
    // in the same way.
    if (!kCompases.contains(estado_->c.compas))
        opciones.append({estado_->c.compas, estado_->c.compas});
    llenar(compas_, opciones, estado_->c.compas);
}

void FormCancion::llenarGeneros() {
    const QString& actual = estado_->c.genero;
    QList<Opcion> opciones{{QStringLiteral("Sin género"), QString()}};
    for (const QString& g : store_.datos().generos)
        opciones.append({g, g});
    // Covers a genre typed under "Otro género" and one that a reload removed from the church's
    // list: either stays selected.
    if (!actual.isEmpty() && !store_.datos().generos.contains(actual))
        opciones.append({actual, actual});
    llenar(genero_, opciones, actual);
}

void FormCancion::guardar() {
    // The store and the callback receive this same cleaned song. The call below is qualified with
    // :: because the member of the same name hides the free function.
    const Cancion c = aGuardar(estado_->c, estado_->bpm, estado_->etiquetas);
    ::guardar(store_, c);
    // Told only about new songs, after the store has been called; the callback may be empty.
    if (nueva_ && alCrear_) alCrear_(c);
}

void FormCancion::preguntarArchivar() {
    // One question at a time. The QPointer becomes null when the box is destroyed, which allows
    // asking again.
    if (pregunta_) return;
    const Pregunta p = preguntarDestructivo(
        this, QStringLiteral("preguntaArchivar"),
        QStringLiteral("¿Quitar «") + estado_->c.titulo + QStringLiteral("» de la biblioteca?"),
        QStringLiteral("Quitar"),
        QStringLiteral("Seguirá apareciendo en los itinerarios donde ya está."));
    pregunta_ = p.caja;
    QPushButton* quitar = p.si;
    quitar->setObjectName(QStringLiteral("confirmarQuitar"));
    connect(quitar, &QPushButton::clicked, this, [this] {
        archivar(store_, estado_->c);
        // Closed after the dialog's own click has ended.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    });
    // open() returns immediately, so the answer arrives through the connection above rather than
    // as a result here.
    pregunta_->open();
}
