/*
 * Shows an attachment as a symbol and a button that opens it, and gives a form the section that
 * uploads, replaces or removes it. Opening and uploading are coroutines that hold QPointers,
 * because the widget may be destroyed while they wait. SeccionArchivo works on its own copy of the
 * item and announces each change with cambiado(); mostrar() derives its widgets from that copy,
 * subiendo_ and error_. The SubidasFormulario shared with the form collects the uploaded paths
 * and, through `cerrado`, tells a late upload that the form has gone.
 */
#include "MusicUI/itinerario/Archivos.h"

#include "MusicData/ErrorMusic.h"
#include "MusicStore/Itinerario.h"
#include "MusicStore/Store.h"
#include "MusicUI/componentes/DialogoArchivo.h"
#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Etiquetas.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Formularios.h"
#include "MusicUI/componentes/Iconos.h"
#include "MusicUI/componentes/Indicador.h"
#include "MusicUI/componentes/Lanzador.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty: the browser, through Lanzador.
BotonArchivo::Abridor& abridor() {
    // One opener for all the buttons, created on first use and returned by reference so that
    // setAbridor() can replace it.
    static BotonArchivo::Abridor a;
    return a;
}

QFont fuenteBoton() {
    return Estilo::fuente(Estilo::Texto::caption, QFont::Medium);
}

// The size hints, paintEvent() and the spinner's place in abrir() all use these measures, so they
// must keep to the same sum or the name is cut or the spinner misses the icon.
constexpr int kMargenX = 8;
constexpr int kMargenY = 4;
constexpr int kEspacio = 4;

} // namespace

QString IconoArchivo::de(const QString& nombre) {
    // Only the part after the last slash counts, so a path serves as well as a name and a dot in a
    // folder is not taken for an extension: "v1.2/letra" has none and gives "doc". A name that
    // ends in a dot has an empty extension and gives the same.
    const QString ultimo = nombre.section(QLatin1Char('/'), -1);
    const qsizetype punto = ultimo.lastIndexOf(QLatin1Char('.'));
    const QString extension = punto < 0 ? QString() : ultimo.mid(punto + 1);
    if (extension.isEmpty()) return QStringLiteral("doc");
    // By the name's pattern only: the file itself is never read.
    const QList<QMimeType> tipos =
        QMimeDatabase().mimeTypesForFileName(QStringLiteral("archivo.") + extension);
    // An extension the database does not know gives an empty list, on which first() must not be
    // called.
    if (tipos.isEmpty()) return QStringLiteral("doc");
    const QMimeType& tipo = tipos.first();
    // inherits() accepts PDF itself and also the types derived from it, which a comparison of
    // names would miss.
    if (tipo.inherits(QStringLiteral("application/pdf"))) return QStringLiteral("doc.richtext");
    // The other kinds go by the family before the slash: "himno.mp3" is looked up as
    // "archivo.mp3", found as audio/mpeg and shown as "waveform".
    const QString n = tipo.name();
    if (n.startsWith(QLatin1String("image/"))) return QStringLiteral("photo");
    if (n.startsWith(QLatin1String("audio/"))) return QStringLiteral("waveform");
    if (n.startsWith(QLatin1String("video/"))) return QStringLiteral("film");
    return QStringLiteral("doc");
}

BotonArchivo::BotonArchivo(Store& store, const QString& ruta, const QString& nombre, bool compacto,
                           QWidget* padre)
    : QAbstractButton(padre)
    , store_(store)
    , ruta_(ruta)
    , nombre_(nombre)
    , compacto_(compacto)
    , giro_(new Indicador(10, this)) {
    setObjectName(QStringLiteral("botonArchivo"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(fuenteBoton());
    setToolTip(textoAyuda(QStringLiteral("Abrir ") + nombre));
    setAccessibleName(QStringLiteral("Abrir ") + nombre);
    // A compact button has one fixed width. A full one may be squeezed by its layout down to
    // minimumSizeHint(), and the name is then elided.
    setSizePolicy(compacto ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    giro_->hide();
    connect(this, &QAbstractButton::clicked, this, &BotonArchivo::abrir);
}

// Replaces the opener for all the buttons at once, existing ones included, since it is looked up
// at each opening. An empty one brings back the browser.
void BotonArchivo::setAbridor(Abridor a) {
    abridor() = std::move(a);
}

QSize BotonArchivo::sizeHint() const {
    const QFontMetrics m(font());
    const int lado = m.ascent();
    int ancho = 2 * kMargenX + lado;
    // The extra pixel leaves the name a little room, so it is not elided at its natural width.
    // With an ascent of 11 and a name 60 wide the hint is 16 + 11 + 4 + 60 + 1 = 92; paintEvent()
    // starts the text at 23 and has 92 - 23 - 8 = 61 for it.
    if (!compacto_) ancho += kEspacio + m.horizontalAdvance(nombre_) + 1;
    return {ancho, m.height() + 2 * kMargenY};
}

QSize BotonArchivo::minimumSizeHint() const {
    if (compacto_) return sizeHint();
    // A dozen letters at least, so the name still tells one file from another.
    const QFontMetrics m(font());
    const int ancho = 2 * kMargenX + m.ascent() + kEspacio + 12 * m.averageCharWidth();
    // A short name needs less than twelve letters' room, and the minimum must not exceed the
    // preferred width: with letters averaging 6 pixels and an ascent of 11 the sum is 103, but a
    // button whose hint is 92 keeps 92.
    return {std::min(ancho, sizeHint().width()), m.height() + 2 * kMargenY};
}

void BotonArchivo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = colorVelkaro();
    fondo.setAlphaF(isDown() ? 0.22 : 0.12);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius turns the ends into half circles.
    const qreal radio = caja.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(caja, radio, radio);
    const QFontMetrics m(font());
    const int lado = m.ascent();
    const QRect icono(kMargenX, (height() - lado) / 2, lado, lado);
    // While a link is awaited the spinner sits in this place, so the paperclip is left out.
    if (!abriendo())
        p.drawPixmap(icono, pixmapSimbolo(QStringLiteral("paperclip"), lado, colorVelkaro(),
                                          devicePixelRatioF()));
    if (!compacto_) {
        // QRect::right() is the last pixel inside the rectangle, hence the 1 before the gap.
        const int x = icono.right() + 1 + kEspacio;
        const QRect texto(x, 0, width() - x - kMargenX, height());
        // The name is elided in the middle, which keeps both its beginning and its extension
        // readable.
        p.setPen(colorVelkaro());
        p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft,
                   m.elidedText(nombre_, Qt::ElideMiddle, texto.width()));
    }
    if (hasFocus()) Estilo::pintarFoco(p, caja, radio, palette());
}

void BotonArchivo::abrir() {
    // A count and not a flag, because presses can overlap: after two presses the first answer
    // leaves one pending. terminar() takes one off for each.
    ++pendientes_;
    const int lado = QFontMetrics(font()).ascent();
    // No layout manages the spinner, so it is placed at each press for the current height, over
    // the icon's square and 2 pixels beyond it on each side.
    giro_->setGeometry(QRect(kMargenX, (height() - lado) / 2, lado, lado).adjusted(-2, -2, 2, 2));
    giro_->show();
    update();
    // Not disabled meanwhile: a second press asks for a second link.
    [](QPointer<BotonArchivo> boton, Store& store, QString ruta) -> QCoro::Task<> {
        // The lambda captures nothing on purpose: its parameters are kept in the coroutine's
        // frame, while captures would die with the lambda at the end of the statement. The store
        // comes as a reference, which cannot tell whether it still exists after the wait, so a
        // QPointer is taken before it.
        QPointer<Store> tienda(&store);
        const std::optional<QUrl> enlace = co_await enlaceArchivo(store, ruta);
        // A missing link becomes an empty scheme, which fails the test below, so nothing is
        // opened. Only web addresses get through; a file: link, for one, is dropped.
        const QString esquema = enlace ? enlace->scheme().toLower() : QString();
        if (tienda && (esquema == QLatin1String("http") || esquema == QLatin1String("https"))) {
            if (abridor())
                abridor()(*enlace);
            else
                // Said as the link's own failure is: the application's error alert.
                Lanzador::abrir(*enlace, &store,
                                [&store] { store.setError(Lanzador::mensajeSinNavegador()); });
        }
        // Runs with or without a link, so the spinner does not stay on after a failed request. The
        // button may have been destroyed during the wait.
        if (boton) boton->terminar();
    }(QPointer<BotonArchivo>(this), store_, ruta_);
}

void BotonArchivo::terminar() {
    pendientes_ = std::max(0, pendientes_ - 1);
    giro_->setVisible(abriendo());
    update();
}

SeccionArchivo::SeccionArchivo(Store& store, std::shared_ptr<SubidasFormulario> subidas,
                               QWidget* padre)
    : QWidget(padre)
    , store_(store)
    , subidas_(std::move(subidas)) {
    setObjectName(QStringLiteral("seccionArchivo"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    seccion_ = new SeccionFormulario(QStringLiteral("Archivo"), this);
    seccion_->setPie(QStringLiteral("Partitura, PDF o audio para el equipo (hasta 50 MB). Solo "
                                    "lo ven los miembros de la iglesia."));
    columna->addWidget(seccion_);

    auto* contenido = new QWidget;
    auto* lineas = new QVBoxLayout(contenido);
    lineas->setContentsMargins(0, 6, 0, 6);
    lineas->setSpacing(6);

    fila_ = new QWidget(contenido);
    fila_->setObjectName(QStringLiteral("filaArchivo"));
    auto* fila = new QHBoxLayout(fila_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    icono_ = new QLabel(fila_);
    icono_->setObjectName(QStringLiteral("iconoArchivo"));
    icono_->setFixedWidth(22);
    icono_->setAlignment(Qt::AlignCenter);
    auto* nombre = new EtiquetaElidida(QString(), fila_);
    nombre->setElision(Qt::ElideMiddle);
    nombre_ = nombre;
    nombre_->setObjectName(QStringLiteral("nombreArchivo"));
    // An empty slot, into which mostrar() puts a BotonArchivo for the current file.
    hueco_ = new QWidget(fila_);
    auto* hueco = new QHBoxLayout(hueco_);
    hueco->setContentsMargins(0, 0, 0, 0);
    cambiar_ = new QPushButton(QStringLiteral("Cambiar"), fila_);
    cambiar_->setObjectName(QStringLiteral("cambiarArchivo"));
    quitar_ = new QPushButton(QStringLiteral("Quitar"), fila_);
    quitar_->setObjectName(QStringLiteral("quitarArchivo"));
    Estilo::colorearDestructivo(quitar_);
    // In a dialog, Return can trigger an auto-default button; pressing it in a text field must not
    // open the file dialog or remove the file.
    for (QPushButton* b : {cambiar_, quitar_})
        b->setAutoDefault(false);
    fila->addWidget(icono_);
    fila->addWidget(nombre_, 1);
    fila->addWidget(hueco_);
    fila->addWidget(cambiar_);
    fila->addWidget(quitar_);
    lineas->addWidget(fila_);

    auto* filaAdjuntar = new QHBoxLayout;
    filaAdjuntar->setSpacing(8);
    adjuntar_ = new QPushButton(iconoSimbolo(QStringLiteral("paperclip")),
                                QStringLiteral("Adjuntar archivo…"), contenido);
    adjuntar_->setObjectName(QStringLiteral("adjuntar"));
    adjuntar_->setAutoDefault(false);
    adjuntar_->setFlat(true);
    giro_ = new Indicador(14, contenido);
    giro_->setObjectName(QStringLiteral("subiendo"));
    filaAdjuntar->addWidget(adjuntar_);
    filaAdjuntar->addStretch(1);
    filaAdjuntar->addWidget(giro_);
    lineas->addLayout(filaAdjuntar);

    errorEtiqueta_ = etiquetaPlana(QString(), contenido);
    errorEtiqueta_->setObjectName(QStringLiteral("errorArchivo"));
    errorEtiqueta_->setWordWrap(true);
    errorEtiqueta_->setFont(Estilo::fuente(Estilo::Texto::callout));
    Estilo::colorearSiguiendo(errorEtiqueta_, &Estilo::rojo);
    lineas->addWidget(errorEtiqueta_);
    seccion_->agregar(contenido);

    // Attaching and replacing are the same operation: a successful upload overwrites the path and
    // name in el_, whether or not it had them.
    connect(adjuntar_, &QPushButton::clicked, this, &SeccionArchivo::elegir);
    connect(cambiar_, &QPushButton::clicked, this, &SeccionArchivo::elegir);
    connect(quitar_, &QPushButton::clicked, this, &SeccionArchivo::quitar);
    mostrar();
}

void SeccionArchivo::setElemento(const ElementoItinerario& elemento) {
    // Compared before el_ is overwritten. The copy is always updated, but the widgets are redrawn
    // only when the file or the item changed, not for each edit elsewhere in the form.
    const bool otro = elemento.archivoRuta != el_.archivoRuta ||
                      elemento.archivoNombre != el_.archivoNombre || elemento.id != el_.id;
    el_ = elemento;
    if (otro) mostrar();
}

void SeccionArchivo::elegir() {
    // One dialog and one upload at a time, since both end by writing the same item.
    if (subiendo_ || dialogo_) return;
    PedidoArchivo pedido;
    pedido.titulo = QStringLiteral("Elegir archivo");
    pedido.nombreObjeto = QStringLiteral("elegirArchivo");
    pedido.filtros = {QStringLiteral("Todos los archivos (*)"), QStringLiteral("PDF (*.pdf)"),
                      QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.gif *.heic *.webp)"),
                      QStringLiteral("Audio (*.mp3 *.m4a *.wav *.aac *.ogg *.flac)"),
                      QStringLiteral("Video (*.mp4 *.mov *.m4v *.webm)")};
    dialogo_ = abrirDialogoArchivo(this, pedido, this,
                                   [this](const QString& camino) { alElegir(camino); });
}

void SeccionArchivo::alElegir(const QString& camino) {
    if (camino.isEmpty() || subiendo_) return;
    // Set before subir() is called, because a QCoro task starts running at once and may even
    // finish before the call returns; terminarSubida() must then find the upload already
    // announced, so that `true` is emitted before `false`.
    subiendo_ = true;
    error_.reset();
    mostrar();
    emit subiendoCambiado(true);
    subir(QPointer<Store>(&store_), subidas_, QPointer<SeccionArchivo>(this), camino, el_.id);
}

// Uses only its parameters and none of the section's members directly, since the section can be
// destroyed during the wait. They are passed by value to live in the coroutine's frame, and the
// shared pointer keeps the list of uploads alive even without the form.
QCoro::Task<> SeccionArchivo::subir(QPointer<Store> store,
                                    std::shared_ptr<SubidasFormulario> subidas,
                                    QPointer<SeccionArchivo> seccion, QString camino,
                                    QString elemento) {
    std::optional<QString> error;
    std::optional<ArchivoSubido> subido;
    try {
        subido = co_await subirArchivo(*store, QUrl::fromLocalFile(camino), elemento);
    } catch (const ErrorMusic& e) {
        error = e.mensaje();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (subido) {
        // The form has gone (or its section with it): nothing will ever refer to the file.
        if (subidas->cerrado || !seccion) {
            if (store) quitarArchivoSiSobra(*store, subido->ruta);
        } else {
            // Recorded before alSubir(), so that whoever receives cambiado() already finds the
            // path in the list.
            subidas->rutas.append(subido->ruta);
            seccion->alSubir(subido->ruta, subido->nombre);
        }
    }
    // Comes after alSubir(), which changes el_ without redrawing; the mostrar() in here shows the
    // new file. The pointer is tested again because a receiver of cambiado() may have destroyed
    // the section.
    if (seccion) seccion->terminarSubida(error);
}

void SeccionArchivo::alSubir(const QString& ruta, const QString& nombre) {
    el_.archivoRuta = ruta;
    el_.archivoNombre = nombre;
    emit cambiado(ruta, nombre);
}

void SeccionArchivo::terminarSubida(const std::optional<QString>& error) {
    subiendo_ = false;
    // Success passes no error, which clears an earlier one. After a failure el_ is as it was, so a
    // failed replacement keeps the former file.
    error_ = error;
    mostrar();
    emit subiendoCambiado(false);
}

void SeccionArchivo::quitar() {
    if (subiendo_ || !el_.archivoRuta) return;
    // Only the section's copy lets go of the file here; nothing is deleted from the store at this
    // point.
    el_.archivoRuta.reset();
    el_.archivoNombre.reset();
    mostrar();
    emit cambiado(std::nullopt, std::nullopt);
}

void SeccionArchivo::mostrar() {
    const bool tiene = el_.archivoRuta.has_value();
    fila_->setVisible(tiene);
    if (tiene) {
        // Without a name the label says "Archivo", but the symbol is still chosen from the path:
        // "x/1.mp3" with no name shows "Archivo" beside "waveform".
        const QString nombre = el_.archivoNombre.value_or(QStringLiteral("Archivo"));
        icono_->setPixmap(
            pixmapSimbolo(IconoArchivo::de(el_.archivoNombre.value_or(*el_.archivoRuta)), 22,
                          colorVelkaro(), devicePixelRatioF()));
        icono_->setProperty("simbolo",
                            IconoArchivo::de(el_.archivoNombre.value_or(*el_.archivoRuta)));
        nombre_->setText(nombre);
        // A BotonArchivo takes its path and name only at construction, so another file needs
        // another button. For the same file it is kept, along with any opening it is waiting for.
        if (!boton_ || boton_->ruta() != *el_.archivoRuta || boton_->nombre() != nombre) {
            // On the first pass this deletes a null pointer, which does nothing. If the old button
            // is waiting for a link, its coroutine finds the QPointer null and skips terminar().
            delete boton_;
            boton_ = new BotonArchivo(store_, *el_.archivoRuta, nombre, true, hueco_);
            hueco_->layout()->addWidget(boton_);
        }
    }
    cambiar_->setEnabled(!subiendo_);
    quitar_->setEnabled(!subiendo_);
    adjuntar_->setVisible(!tiene);
    adjuntar_->setEnabled(!subiendo_);
    adjuntar_->setText(subiendo_ ? QStringLiteral("Subiendo…")
                                 : QStringLiteral("Adjuntar archivo…"));
    // The spinner stands apart from the attach button because that button is hidden while a file
    // is being replaced, when the spinner is the visible sign of progress.
    giro_->setVisible(subiendo_);
    errorEtiqueta_->setText(error_.value_or(QString()));
    errorEtiqueta_->setVisible(error_.has_value());
}
