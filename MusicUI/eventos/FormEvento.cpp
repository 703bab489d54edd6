/*
 * Edits an event through a working copy, e_, while the end and the repetition limit stay apart in
 * conFin_, fin_, conLimite_ and limite_ until saving writes them into it. Field handlers change
 * that state, and mostrarValores writes it back to the fields with mostrando_ raised, so that the
 * date handlers do not take the refresh for user input. A date of a series can be edited alone or
 * with the whole series: original_ stays as it was passed in, and abierto_ is the version loaded
 * for the current mode. Saving ends in separar for a single date and in ::guardar otherwise.
 */
#include "MusicUI/eventos/FormEvento.h"

#include "MusicCore/Calendario.h"
#include "MusicCore/Texto.h"
#include "MusicStore/Consultas.h"
#include "MusicStore/Eventos.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/CampoLineas.h"
#include "MusicUI/componentes/Componentes.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Segmentado.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

const QString kPieSoloEstaFecha =
    QStringLiteral("Este evento se repite. Lo que cambies aquí (título, tipo, equipos, hora…) "
                   "aplica solo a esta fecha; las demás quedan igual.");
const QString kPieSerie = QStringLiteral("Los cambios aplican a todas las fechas de la serie, "
                                         "salvo las que ya cambiaste por separado.");
const QString kPieBorrador = QStringLiteral(
    "Los borradores solo los ven los organizadores en la lista; publícalo cuando esté listo.");

// A switch at the trailing edge of a row labelled on the leading side.
QCheckBox* interruptor(SeccionFormulario* seccion, const QString& texto, QWidget** fila = nullptr) {
    // The box has no text of its own because the row carries the label, so the accessible name has
    // to be set by hand.
    auto* c = new QCheckBox;
    c->setAccessibleName(texto);
    QWidget* f = seccion->agregar(texto, c);
    if (fila) *fila = f;
    return c;
}

} // namespace

// "Termina": a clock time, "H:mm", whose value is the whole end, from the start (the lower
// bound) to the same time a day later. A typed time is the first such time from the start on, so
// a time earlier in the day than the start's is the next day's; the arrows and the wheel step the
// hour or the minute under the cursor and carry over midnight within that range. Saving puts an
// end not later than the start on the next day, so the start's own time is a whole day.
class CampoTermina : public QAbstractSpinBox {
public:
    // The callback reports user changes only: typing and stepping call it, poner does not, so the
    // form can set a value without being called back.
    explicit CampoTermina(std::function<void()> alCambiar)
        : alCambiar_(std::move(alCambiar)) {
        // textEdited, unlike textChanged, stays silent on setText, so mostrarTexto does not come
        // back through here.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& texto) {
            const QTime hora = leer(texto);
            if (!hora.isValid() || enRango(hora) == valor_) return;
            valor_ = enRango(hora);
            alCambiar_();
        });
        // An unfinished time goes back to the value once the user leaves the field.
        connect(this, &QAbstractSpinBox::editingFinished, this, &CampoTermina::mostrarTexto);
    }

    QDateTime valor() const { return valor_; }
    // The range starts at `inicio`; the end is placed at `hora` within it.
    void poner(const QDateTime& inicio, QTime hora) {
        // The start has to be stored first, because enRango places the time relative to it.
        inicio_ = inicio;
        valor_ = enRango(hora);
        mostrarTexto();
    }

    QSize sizeHint() const override {
        // Polishing first makes sure the font measured below is the one the style sheet gives.
        ensurePolished();
        QStyleOptionSpinBox opcion;
        initStyleOption(&opcion);
        const QFontMetrics medidas(font());
        const QSize texto(medidas.horizontalAdvance(QStringLiteral("23:59")) + 8,
                          lineEdit()->sizeHint().height());
        return style()->sizeFromContents(QStyle::CT_SpinBox, &opcion, texto, this);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Text that can still grow into a time is let through while typing: "7", "23:" and an empty
    // field are intermediate, since a missing part counts as 0. "24" and "1:75" are refused at
    // once.
    QValidator::State validate(QString& texto, int&) const override {
        if (leer(texto).isValid()) return QValidator::Acceptable;
        static const QRegularExpression parcial(QStringLiteral("^([0-9]{0,2})(:([0-9]{0,2}))?$"));
        const QRegularExpressionMatch m = parcial.match(texto);
        if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(3).toInt() > 59)
            return QValidator::Invalid;
        return QValidator::Intermediate;
    }
    // Unfinished text is replaced by the last good value, not by a guess at what was meant.
    void fixup(QString& texto) const override { texto = escribir(valor_); }
    void stepBy(int pasos) override {
        // Text and cursor are read before anything changes, because rewriting the text moves the
        // cursor.
        const QString texto = lineEdit()->text();
        const qsizetype dosPuntos = texto.indexOf(u':');
        // The part under the cursor, or where the selection starts (all of it: the hour).
        const int donde = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart()
                                                        : lineEdit()->cursorPosition();
        // In "9:30" the colon is at 1, so a cursor at 0 or 1 steps the hour and one at 2 or later
        // steps the minute.
        const bool minutos = dosPuntos >= 0 && donde > dosPuntos;
        // With a start at 22:00, an hour up from 23:30 gives 0:30 of the next day. From 21:30 of
        // the next day it would give 22:30, which is cut back to 22:00, a day after the start.
        const QDateTime nuevo =
            std::clamp(valor_.addSecs(pasos * (minutos ? 60 : 3600)), inicio_, inicio_.addDays(1));
        if (nuevo != valor_) {
            valor_ = nuevo;
            alCambiar_();
        }
        mostrarTexto();
        // The stepped part stays selected, as in the other time fields.
        const qsizetype corte = lineEdit()->text().indexOf(u':');
        // The colon is looked up again because the hour can gain or lose a digit, as from 9:30 to
        // 10:30.
        if (minutos)
            lineEdit()->setSelection(int(corte + 1), 2);
        else
            lineEdit()->setSelection(0, int(corte));
    }
    // These are the same bounds stepBy clamps to, so an arrow is off exactly where a step could
    // not move the value.
    StepEnabled stepEnabled() const override {
        StepEnabled puede = StepNone;
        if (valor_ < inicio_.addDays(1)) puede |= StepUpEnabled;
        if (valor_ > inicio_) puede |= StepDownEnabled;
        return puede;
    }

private:
    static QTime leer(const QString& texto) {
        return QTime::fromString(texto, QStringLiteral("H:mm"));
    }
    static QString escribir(const QDateTime& valor) {
        return valor.time().toString(QStringLiteral("H:mm"));
    }
    // The result lies from the start up to, but not including, a day later. With a start at 22:00,
    // "1:00" becomes the next day's and "22:00" is the start itself; only stepping reaches the
    // full day. UTC is used because these are wall-clock values, so every day has 24 hours and no
    // time is skipped.
    QDateTime enRango(QTime hora) const {
        QDateTime v(inicio_.date(), QTime(hora.hour(), hora.minute()), Qt::UTC);
        if (v < inicio_) v = v.addDays(1);
        return v;
    }
    // The text is set only when it differs, since setText would move the cursor and drop the
    // selection.
    void mostrarTexto() {
        if (lineEdit()->text() != escribir(valor_)) lineEdit()->setText(escribir(valor_));
    }

    std::function<void()> alCambiar_;
    // A valid start keeps range and value usable before the first poner. valor_ is initialised
    // from inicio_, so their order of declaration matters.
    QDateTime inicio_ = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    QDateTime valor_ = inicio_;
};

namespace {

// Shows or hides a section's row together with the line above it.
void mostrarFila(QWidget* fila, bool visible) {
    fila->setVisible(visible);
    QLayout* filas = fila->parentWidget() ? fila->parentWidget()->layout() : nullptr;
    // A row without a parent layout, or the first in it, has no line above. The widget before it
    // is taken for a line only if its maximum height is at most 1, so a neighbouring row is left
    // alone.
    const int i = filas ? filas->indexOf(fila) : -1;
    if (i > 0)
        if (QWidget* linea = filas->itemAt(i - 1)->widget(); linea && linea->maximumHeight() <= 1)
            linea->setVisible(visible);
}

} // namespace

FormEvento::FormEvento(Store& store, const Evento& evento, bool nuevo,
                       std::optional<Instancia> instancia,
                       std::function<void(const Evento&)> alCrear, QWidget* padre)
    : HojaFormulario(nuevo ? QStringLiteral("Nuevo evento") : QStringLiteral("Editar evento"),
                     nuevo ? QStringLiteral("Crear") : QStringLiteral("Guardar"), padre)
    , store_(store)
    , e_(evento)
    , original_(evento)
    , nuevo_(nuevo)
    , alCrear_(std::move(alCrear)) {
    setObjectName(QStringLiteral("formEvento"));
    // Single-date mode needs a stored, repeating event and a date. Otherwise instancia_ stays
    // empty, no mode switch is built and the form edits the event as a whole. instancia_ is set
    // first because enLaFecha reads it.
    if (!nuevo_ && evento.repeticion != Repeticion::ninguna && instancia) {
        instancia_ = instancia;
        soloEstaFecha_ = true;
        e_ = enLaFecha(evento);
    }
    // Taken after the switch to the single date, because finSinTocar compares the form with what
    // it actually opened on.
    abierto_ = e_;
    conFin_ = evento.fin.has_value();
    // Without an end the time is set two hours after the start, so that turning the switch on for
    // a 10:00 start offers 12:00.
    fin_ = horaMinuto(evento.fin.value_or(evento.inicio.addSecs(7200)));
    conLimite_ = evento.repetirHasta.has_value();
    // Without a limit the suggestion is the start's local day three months on, at the start's time
    // of day.
    limite_ = evento.repetirHasta.value_or(mismaHoraEnDia(
        diaLocal(evento.inicio, store_.zona()).addMonths(3), evento.inicio, store_.zona()));
    construir();
    mostrarValores();
    setAlGuardar([this] { guardar(); });
    titulo_->campo()->setFocus();
}

// The zone decides the day: 02:00 UTC on the 9th is still the 8th in a zone six hours behind.
QString FormEvento::textoSoloEl(const QDateTime& fecha, const QTimeZone& zona) {
    return QStringLiteral("Solo el ") +
           QLocale().toString(fecha.toTimeZone(zona).date(), QStringLiteral("d MMM"));
}

QString FormEvento::pieAviso(qint64 n) {
    return QStringLiteral("Si cambias la fecha, la hora o el lugar, o lo cancelas, le llega un "
                          "correo a ") +
           QString::number(n) + QLatin1Char(' ') +
           (n == 1 ? QStringLiteral("persona que ya recibió")
                   : QStringLiteral("personas que ya recibieron")) +
           QStringLiteral(" su asignación.");
}

// Turns the series into the event of the single date: its own start, an end at the same distance,
// and no repetition. Fields such as title, place and teams stay as in the argument. Without a date
// it returns a plain copy.
Evento FormEvento::enLaFecha(const Evento& evento) const {
    Evento copia = evento;
    if (!instancia_) return copia;
    copia.inicio = instancia_->fecha;
    copia.fin.reset();
    // Only the length is taken from the date's event: 10:00 to 11:30 is 5400 seconds, added to the
    // date's own start.
    if (instancia_->evento.fin)
        copia.fin =
            instancia_->fecha.addSecs(instancia_->evento.inicio.secsTo(*instancia_->evento.fin));
    copia.repeticion = Repeticion::ninguna;
    copia.repetirHasta.reset();
    return copia;
}

// Seconds are dropped, so times compared through this method are equal when they agree to the
// minute.
QTime FormEvento::horaMinuto(const QDateTime& instante) const {
    const QTime t = instante.toTimeZone(store_.zona()).time();
    return QTime(t.hour(), t.minute());
}

// Gives the zone's wall clock labelled as UTC: 15:00 UTC in a zone five hours behind becomes 10:00
// "UTC". The fields can then show and count hours without applying a zone themselves. The result
// is not a real instant and must pass through instante() before it goes into the event.
QDateTime FormEvento::ingenuo(const QDateTime& instante) const {
    const QDateTime local = instante.toTimeZone(store_.zona());
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime FormEvento::instante(const QDateTime& ingenuo) const {
    return instanteLocal(ingenuo.date(), ingenuo.time(), store_.zona());
}

// Some parts are built only when they apply: the mode switch, the notice and the delete button.
// mostrarValores therefore tests their pointers before using them.
void FormEvento::construir() {
    if (instancia_) {
        seccionModo_ = agregarSeccion();
        modo_ = new Segmentado(QStringLiteral("Cambiar"),
                               {{textoSoloEl(instancia_->fecha, store_.zona()), QString()},
                                {QStringLiteral("Toda la serie"), QString()}});
        modo_->setObjectName(QStringLiteral("modo"));
        seccionModo_->agregar(QStringLiteral("Cambiar"), modo_);
        // Segment 0 is the single date, the same numbering mostrarValores uses to select it.
        connect(modo_, &Segmentado::elegido, this, [this](int i) { cambiarModo(i == 0); });
    }

    seccionDatos_ = agregarSeccion();
    titulo_ = new CampoTexto(QStringLiteral("Título"), e_.titulo, QString());
    titulo_->setObjectName(QStringLiteral("titulo"));
    seccionDatos_->agregar(titulo_);
    tipo_ = new QComboBox;
    tipo_->setObjectName(QStringLiteral("tipo"));
    tipo_->setAccessibleName(QStringLiteral("Tipo"));
    // Each entry carries its raw value as data, and entries are found and read back by it, so
    // their position in the list does not matter.
    for (const Evento::Tipo t : CasosDe<Evento::Tipo>::todos)
        tipo_->addItem(iconoSimbolo(simbolo(t)), nombre(t), crudo(t));
    seccionDatos_->agregar(QStringLiteral("Tipo"), tipo_);
    estado_ = new QComboBox;
    estado_->setObjectName(QStringLiteral("estado"));
    estado_->setAccessibleName(QStringLiteral("Estado"));
    for (const Evento::Estado s : CasosDe<Evento::Estado>::todos)
        estado_->addItem(nombre(s), crudo(s));
    seccionDatos_->agregar(QStringLiteral("Estado"), estado_);
    lugar_ = new CampoTexto(QStringLiteral("Lugar"), e_.lugar, QString());
    lugar_->setObjectName(QStringLiteral("lugar"));
    seccionDatos_->agregar(lugar_);

    auto* fecha = agregarSeccion(QStringLiteral("Fecha"));
    empieza_ = new QDateTimeEdit;
    empieza_->setObjectName(QStringLiteral("empieza"));
    empieza_->setAccessibleName(QStringLiteral("Empieza"));
    empieza_->setTimeSpec(Qt::UTC); // shows the zone's wall clock; see ingenuo()
    empieza_->setDisplayFormat(QStringLiteral("d MMM yyyy  H:mm"));
    empieza_->setCalendarPopup(true);
    // Wide enough for the longest day, month and time at any font size.
    empieza_->setMinimumWidth(
        empieza_->fontMetrics().horizontalAdvance(QStringLiteral("28 sept. 2026  23:59")) + 48);
    fecha->agregar(QStringLiteral("Empieza"), empieza_);
    conFinCampo_ = interruptor(fecha, QStringLiteral("Hora de término"));
    conFinCampo_->setObjectName(QStringLiteral("conFin"));
    auto* termina = new QWidget;
    auto* lineaTermina = new QHBoxLayout(termina);
    lineaTermina->setContentsMargins(0, 0, 0, 0);
    diaSiguiente_ = etiquetaPlana(QStringLiteral("día siguiente"), termina);
    diaSiguiente_->setObjectName(QStringLiteral("diaSiguiente"));
    Estilo::colorear(diaSiguiente_, Estilo::Nivel::secundario);
    lineaTermina->addWidget(diaSiguiente_);
    termina_ = new CampoTermina([this] {
        if (mostrando_) return;
        // Only the hour and minute count; the day is settled on saving.
        fin_ = termina_->valor().time();
        mostrarDiaSiguiente();
    });
    termina_->setObjectName(QStringLiteral("termina"));
    termina_->setAccessibleName(QStringLiteral("Termina"));
    lineaTermina->addWidget(termina_);
    filaTermina_ = fecha->agregar(QStringLiteral("Termina"), termina);
    repetir_ = new QComboBox;
    repetir_->setObjectName(QStringLiteral("repetir"));
    repetir_->setAccessibleName(QStringLiteral("Repetir"));
    for (const Repeticion r : CasosDe<Repeticion>::todos)
        repetir_->addItem(nombre(r), crudo(r));
    filaRepetir_ = fecha->agregar(QStringLiteral("Repetir"), repetir_);
    // The switch is what the helper returns; its row comes back through the pointer, for
    // mostrarValores to hide.
    conLimiteCampo_ = interruptor(fecha, QStringLiteral("Termina de repetirse"), &filaConLimite_);
    conLimiteCampo_->setObjectName(QStringLiteral("conLimite"));
    hasta_ = new QDateEdit;
    hasta_->setObjectName(QStringLiteral("hasta"));
    hasta_->setAccessibleName(QStringLiteral("Hasta"));
    hasta_->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    hasta_->setCalendarPopup(true);
    hasta_->setMinimumWidth(
        hasta_->fontMetrics().horizontalAdvance(QStringLiteral("28 sept. 2026")) + 48);
    filaHasta_ = fecha->agregar(QStringLiteral("Hasta"), hasta_);

    auto* equipos = agregarSeccion(QStringLiteral("Equipos que sirven"));
    for (const Equipo& equipo : store_.datos().equipos) {
        // The row's handler runs long after this loop, so it captures its own copy of the id.
        const QString id = equipo.id;
        auto* fila = new FilaEleccion(
            e_.equipoIDs.contains(id),
            [this, id] {
                // The first occurrence goes; an absent team joins at the end.
                if (!e_.equipoIDs.removeOne(id)) e_.equipoIDs.append(id);
                mostrarValores();
            },
            new IconoEquipo(equipo, 22), equipo.nombre);
        fila->setObjectName(QStringLiteral("equipo-") + id);
        fila->setAccessibleName(equipo.nombre);
        // mostrarValores reads the id back from this property to mark the chosen rows.
        fila->setProperty("equipo", id);
        equipos->agregar(fila);
        equipos_.append(fila);
    }
    if (equipos_.isEmpty()) {
        // Rather than an empty card: where the teams come from.
        auto* ninguno = etiquetaAjustada(
            QStringLiteral("Todavía no hay equipos. Créalos en la sección Equipos."));
        ninguno->setObjectName(QStringLiteral("sinEquipos"));
        Estilo::colorear(ninguno, Estilo::Nivel::secundario);
        equipos->agregar(ninguno);
    } else {
        equipos->setPie(QStringLiteral(
            "Sus roles aparecen en la pestaña Equipo del evento para asignar personas."));
    }

    auto* notas = agregarSeccion(QStringLiteral("Descripción"));
    descripcion_ = new CampoLineas(2, 6);
    descripcion_->setObjectName(QStringLiteral("descripcion"));
    descripcion_->setPlaceholderText(QStringLiteral("Notas para todos"));
    descripcion_->setAccessibleName(QStringLiteral("Notas para todos"));
    descripcion_->setPlainText(e_.descripcion);
    notas->agregar(descripcion_);

    // The new variable hides the function of the same name, so the call needs the "::".
    const qint64 avisados = ::avisados(store_, original_);
    // The switch appears only for a stored event, with the church's mails active and at least one
    // person to tell.
    if (!nuevo_ && store_.datos().iglesia.correosActivos && avisados >= 1) {
        auto* aviso = agregarSeccion();
        avisar_ = interruptor(aviso, QStringLiteral("Avisar del cambio por correo"));
        avisar_->setObjectName(QStringLiteral("avisar"));
        aviso->setPie(pieAviso(avisados));
        connect(avisar_, &QCheckBox::clicked, this, [this](bool v) { avisarCambio_ = v; });
    }

    if (!nuevo_) {
        seccionBorrar_ = agregarSeccion();
        borrar_ = new QPushButton(QStringLiteral("Borrar evento"));
        borrar_->setObjectName(QStringLiteral("borrar"));
        // In a dialog, Return in a field can press an auto-default button; this one deletes, so it
        // opts out.
        borrar_->setAutoDefault(false);
        borrar_->setFlat(true);
        Estilo::colorearDestructivo(borrar_);
        seccionBorrar_->agregar(borrar_);
        connect(borrar_, &QPushButton::clicked, this, &FormEvento::preguntarBorrar);
    }

    connect(titulo_, &CampoTexto::editado, this, [this](const QString& t) {
        e_.titulo = t;
        actualizar();
    });
    connect(lugar_, &CampoTexto::editado, this, [this](const QString& t) { e_.lugar = t; });
    // activated and clicked report only what the user does, so the combo box and switch handlers
    // need no mostrando_ check when mostrarValores sets them.
    connect(tipo_, &QComboBox::activated, this, [this](int i) {
        e_.tipo = desdeCrudo<Evento::Tipo>(tipo_->itemData(i).toString()).value_or(e_.tipo);
    });
    connect(estado_, &QComboBox::activated, this, [this](int i) {
        e_.estado = desdeCrudo<Evento::Estado>(estado_->itemData(i).toString()).value_or(e_.estado);
        mostrarValores();
    });
    connect(empieza_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& v) {
        if (mostrando_) return;
        // The end follows the start and keeps the length.
        const qint64 duracion = ingenuo(e_.inicio).secsTo(termina_->valor());
        // The length was measured against the old start, so the start may change only now. With
        // 10:00 to 11:30, moving the start to 11:00 keeps the 5400 seconds and puts the end at
        // 12:30.
        e_.inicio = instante(v);
        fin_ = ingenuo(e_.inicio).addSecs(duracion).time();
        mostrarValores(false);
    });
    // A time that the zone skips shows as the time it becomes once the user leaves the field.
    connect(empieza_, &QDateTimeEdit::editingFinished, this, [this] { mostrarValores(); });
    connect(conFinCampo_, &QCheckBox::clicked, this, [this](bool v) {
        conFin_ = v;
        mostrarValores();
    });
    connect(repetir_, &QComboBox::activated, this, [this](int i) {
        e_.repeticion =
            desdeCrudo<Repeticion>(repetir_->itemData(i).toString()).value_or(e_.repeticion);
        mostrarValores();
    });
    connect(conLimiteCampo_, &QCheckBox::clicked, this, [this](bool v) {
        conLimite_ = v;
        mostrarValores();
    });
    connect(hasta_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (mostrando_) return;
        // Only the day comes from the field; the limit keeps its time of day.
        limite_ = mismaHoraEnDia(d, limite_, store_.zona());
    });
    // No mostrando_ check is needed: the description is filled before this connection is made, and
    // mostrarValores does not write to it.
    connect(descripcion_, &QPlainTextEdit::textChanged, this,
            [this] { e_.descripcion = descripcion_->toPlainText(); });
}

// Brings every field but the description in line with the form's state, and can be called after
// any change. mostrando_ must be lowered again on every way out, or the date fields would stop
// taking input.
void FormEvento::mostrarValores(bool conEmpieza) {
    mostrando_ = true;
    const QTimeZone& zona = store_.zona();
    if (modo_) {
        modo_->setActual(soloEstaFecha_ ? 0 : 1);
        seccionModo_->setPie(soloEstaFecha_ ? kPieSoloEstaFecha : kPieSerie);
    }
    titulo_->setTexto(e_.titulo);
    lugar_->setTexto(e_.lugar);
    tipo_->setCurrentIndex(tipo_->findData(crudo(e_.tipo)));
    estado_->setCurrentIndex(estado_->findData(crudo(e_.estado)));
    seccionDatos_->setPie(e_.estado == Evento::Estado::borrador ? kPieBorrador : QString());

    // While the user types a start, the field keeps what was typed.
    if (conEmpieza) empieza_->setDateTime(ingenuo(e_.inicio));
    conFinCampo_->setChecked(conFin_);
    mostrarFila(filaTermina_, conFin_);
    // The field needs the start as well as the time, because its range hangs on it.
    // mostrarDiaSiguiente reads the field's value and so comes after.
    termina_->poner(ingenuo(e_.inicio), fin_);
    mostrarDiaSiguiente();

    // A single date has no repetition to edit, so these rows need the series mode. The last date
    // also needs a repetition and its switch on.
    const bool serie = !soloEstaFecha_;
    const bool repite = e_.repeticion != Repeticion::ninguna;
    mostrarFila(filaRepetir_, serie);
    repetir_->setCurrentIndex(repetir_->findData(crudo(e_.repeticion)));
    mostrarFila(filaConLimite_, serie && repite);
    conLimiteCampo_->setChecked(conLimite_);
    mostrarFila(filaHasta_, serie && repite && conLimite_);
    // The last date cannot come before the start; a date the minimum moves up is kept so.
    hasta_->setMinimumDate(diaLocal(e_.inicio, zona));
    // The minimum is set first so that the field itself raises an earlier date: with a start on 10
    // May, a limit of 1 May shows as 10 May.
    hasta_->setDate(diaLocal(limite_, zona));
    // The field's own handler is muted during the refresh, so a raised date has to be copied into
    // limite_ here.
    if (hasta_->date() != diaLocal(limite_, zona))
        limite_ = mismaHoraEnDia(hasta_->date(), limite_, zona);

    for (FilaEleccion* fila : std::as_const(equipos_))
        fila->setElegido(e_.equipoIDs.contains(fila->property("equipo").toString()));
    if (avisar_) avisar_->setChecked(avisarCambio_);
    // Deleting removes the stored event with all its dates, so the button is not offered while
    // only one date is being edited.
    if (seccionBorrar_) seccionBorrar_->setVisible(!soloEstaFecha_);
    mostrando_ = false;
    actualizar();
}

void FormEvento::mostrarDiaSiguiente() {
    // As saving settles it: an end not after the start is the next day's.
    const QDateTime inicio = ingenuo(e_.inicio);
    const QDateTime fin = termina_->valor();
    // From 22:00 to 1:00 the dates differ and the label shows; from 10:00 to 11:30 it does not.
    // From 10:00 to 10:00 the field's value is still on the same day, but it is saved as a whole
    // day, hence the second test.
    diaSiguiente_->setVisible(fin.date() != inicio.date() || fin == inicio);
}

// A title of spaces alone counts as empty, because guardar trims it.
void FormEvento::actualizar() {
    setPuedeGuardar(!recortarEspacios(e_.titulo).isEmpty());
}

// Reloads start, end and repetition from original_ for the chosen mode, so edits to those are
// dropped. Title, kind, status, place, teams and description keep what the user entered.
void FormEvento::cambiarModo(bool soloEstaFecha) {
    if (!instancia_) return;
    soloEstaFecha_ = soloEstaFecha;
    const Evento copia = soloEstaFecha ? enLaFecha(original_) : original_;
    // This has to change with the mode; otherwise finSinTocar would compare the new times with
    // those of the other mode.
    abierto_ = copia;
    e_.inicio = copia.inicio;
    e_.repeticion = copia.repeticion;
    e_.repetirHasta = copia.repetirHasta;
    conFin_ = copia.fin.has_value();
    fin_ = horaMinuto(copia.fin.value_or(copia.inicio.addSecs(7200)));
    conLimite_ = copia.repetirHasta.has_value();
    mostrarValores();
}

// An end at 11:30:45 shows as 11:30. While the field still says 11:30 and the start is the same,
// the stored end is kept with its seconds; a moved start makes guardar work it out again. A stored
// end not after the start is not kept this way.
bool FormEvento::finSinTocar() const {
    // The field holds a clock time only: an end it cannot show (longer than a day, with seconds,
    // a day's length across a clock change) is kept as long as neither it nor the start moved.
    return abierto_.fin && *abierto_.fin > abierto_.inicio && e_.inicio == abierto_.inicio &&
           fin_ == horaMinuto(*abierto_.fin);
}

// Settles the working copy first, then decides on a notice by comparing it with the earlier
// version, and only then writes to the store. The comparison needs the final end, so the order
// matters.
void FormEvento::guardar() {
    const QTimeZone& zona = store_.zona();
    e_.titulo = recortarEspacios(e_.titulo);
    if (conFin_ && finSinTocar()) {
        e_.fin = abierto_.fin;
    } else if (conFin_) {
        const QTime hora = fin_;
        const QDate dia = diaLocal(e_.inicio, zona);
        QDateTime fin = instanteLocal(dia, hora, zona);
        // A start on 8 March at 22:00 with an end of 1:00 first gives 1:00 on the 8th, which is
        // too early, so the 9th is used. Building it from the next calendar day, not by adding 24
        // hours, keeps the clock time when the zone changes its offset overnight.
        if (fin <= e_.inicio) fin = instanteLocal(dia.addDays(1), hora, zona);
        e_.fin = fin;
    } else {
        e_.fin.reset();
    }
    // A limit without a repetition is dropped, which covers the single date too, as its copy does
    // not repeat.
    if (e_.repeticion != Repeticion::ninguna && conLimite_)
        e_.repetirHasta = limite_;
    else
        e_.repetirHasta.reset();

    // Only the step into cancelled counts; editing an event that was already cancelled does not
    // announce it as cancelled again.
    const bool cancelado =
        e_.estado == Evento::Estado::cancelado && original_.estado != Evento::Estado::cancelado;
    const bool enFecha = soloEstaFecha_ && instancia_;
    // A single date is compared with its own earlier version. Against the series, its start would
    // differ from the first date's and look like a change on its own.
    const Evento antes = enFecha ? enLaFecha(original_) : original_;
    // Title, kind, teams and description do not count as a change worth a mail.
    const bool cambio = e_.inicio != antes.inicio || e_.fin != antes.fin ||
                        !mismoTexto(e_.lugar, antes.lugar) ||
                        (!enFecha && e_.repeticion != antes.repeticion);
    std::optional<QString> aviso;
    // The people are counted again because the data may have changed while the form was open. An
    // empty aviso asks for no notice, and a cancellation takes precedence over other changes.
    if (!nuevo_ && avisarCambio_ && store_.datos().iglesia.correosActivos &&
        ::avisados(store_, original_) > 0 && (cancelado || cambio))
        aviso = cancelado ? QStringLiteral("cancelado") : QStringLiteral("cambio");

    if (enFecha) {
        // Only this date is written, so the method leaves before the save of the whole event.
        separar(store_, *instancia_, e_, aviso);
        return;
    }
    ::guardar(store_, e_, aviso);
    // The callback runs after the store has been given the event, and receives the finished
    // working copy.
    if (nuevo_ && alCrear_) alCrear_(e_);
}

void FormEvento::preguntarBorrar() {
    // A second press does nothing while a question is still up.
    if (confirmacion_) return;
    // What is really deleted: the stored event, a series with every date, whatever the form
    // shows for its repetition now.
    const Evento guardado = ::evento(store_, original_.id).value_or(original_);
    const QString titulo = QStringLiteral("¿Borrar «") + guardado.titulo + QStringLiteral("»?");
    const Pregunta p = preguntarDestructivo(
        this, QStringLiteral("confirmarBorrar"), titulo, QStringLiteral("Borrar"),
        guardado.repeticion != Repeticion::ninguna
            ? QStringLiteral("Se borran todas sus fechas, con sus itinerarios y asignaciones.")
            : QStringLiteral("Se borran su itinerario y sus asignaciones."));
    p.caja->setWindowTitle(titulo);
    p.si->setObjectName(QStringLiteral("borrarSi"));
    connect(p.si, &QPushButton::clicked, this, &FormEvento::borrarEvento);
    confirmacion_ = p.caja;
    // open() returns at once, so the answer arrives through the connection above and the box must
    // be remembered before this call.
    p.caja->open();
}

// Works on original_, not on the edited copy, and then leaves the form by the cancel path so that
// pending edits are not saved over the deletion.
void FormEvento::borrarEvento() {
    borrar(store_, original_);
    reject();
}
