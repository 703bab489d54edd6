#include "MusicUI/componentes/Componentes.h"

#include "MusicUI/componentes/Estilo.h"
#include "MusicUI/componentes/Formato.h"
#include "MusicUI/componentes/Iconos.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>

namespace {

int redondear(qreal v) {
    return int(std::lround(v));
}

} // namespace

// ---- Tono

Tono::Tono(const QString& tono, QWidget* padre)
    : QWidget(padre) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTono(tono);
}

void Tono::setTono(const QString& tono) {
    tono_ = tono;
    setAccessibleName(tono);
    setVisible(!tono.isEmpty());
    updateGeometry();
    update();
}

QFont Tono::fuente() {
    return Estilo::mono(Estilo::fuente(Estilo::Texto::caption, QFont::DemiBold));
}

QSize Tono::medida(const QString& tono) {
    if (tono.isEmpty()) return QSize(0, 0);
    const QFontMetrics fm(fuente());
    return QSize(fm.horizontalAdvance(tono) + 12, fm.height() + 4);
}

QSize Tono::sizeHint() const {
    return medida(tono_);
}

void Tono::pintar(QPainter& p, const QRectF& caja, const QString& tono, const QColor& tinta) {
    if (tono.isEmpty()) return;
    // The brand blue reads about 3:1 on a dark row: the tint the palette takes for small marks.
    const QColor color = tinta.isValid() ? tinta : Estilo::marca(QGuiApplication::palette());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fondo = color;
    fondo.setAlphaF(0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.setPen(color);
    p.setFont(fuente());
    p.drawText(caja, Qt::AlignCenter, tono);
    p.restore();
}

void Tono::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, QRectF(rect()), tono_, Estilo::marca(palette()));
}

// ---- FechaMosaico

FechaMosaico::FechaMosaico(const QDateTime& fecha, const QTimeZone& zona, QWidget* padre)
    : QWidget(padre)
    , fecha_(fecha)
    , zona_(zona) {
    setFixedSize(42, 42);
    setAccessibleName(diaLargo(fecha_, zona_));
}

void FechaMosaico::setFecha(const QDateTime& fecha) {
    fecha_ = fecha;
    setAccessibleName(diaLargo(fecha_, zona_));
    update();
}

QString FechaMosaico::diaSemana() const {
    return diaSemanaCorto(fecha_, zona_);
}

QString FechaMosaico::diaMes() const {
    return QString::number(fecha_.toTimeZone(zona_).date().day());
}

void FechaMosaico::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Estilo::fondo(Estilo::Nivel::secundario, palette()));
    p.drawRoundedRect(QRectF(rect()), 9, 9);

    const QFont fSemana = Estilo::fuente(9, QFont::Bold);
    const QFont fDia = Estilo::fuente(19, QFont::Medium);
    const QFontMetrics mSemana(fSemana);
    const QFontMetrics mDia(fDia);
    // Both lines stacked without a gap, the pair centred in the tile.
    const int alto = mSemana.height() + mDia.height();
    const int arriba = (height() - alto) / 2;
    p.setFont(fSemana);
    p.setPen(Estilo::rojo(palette()));
    p.drawText(QRect(0, arriba, width(), mSemana.height()), Qt::AlignCenter, diaSemana());
    p.setFont(fDia);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, arriba + mSemana.height(), width(), mDia.height()), Qt::AlignCenter,
               diaMes());
}

// ---- Encabezado

Encabezado::Encabezado(const QString& titulo, const std::optional<QString>& detalle, QWidget* padre)
    : QWidget(padre)
    , titulo_(etiquetaPlana(titulo, this))
    , detalle_(etiquetaPlana(QString(), this)) {
    titulo_->setFont(Estilo::fuente(Estilo::Texto::title3, QFont::DemiBold));
    Estilo::colorear(detalle_, Estilo::Nivel::secundario);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(titulo_, 0, Qt::AlignBottom);
    fila->addWidget(detalle_, 0, Qt::AlignBottom);
    fila->addStretch(1);
    setDetalle(detalle);
    ajustarLinea();
}

void Encabezado::setTitulo(const QString& titulo) {
    titulo_->setText(titulo);
}

void Encabezado::setDetalle(const std::optional<QString>& detalle) {
    detalle_->setText(detalle.value_or(QString()));
    detalle_->setVisible(detalle.has_value());
}

void Encabezado::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) ajustarLinea();
}

// Bottom-aligned labels of two fonts sit on one baseline once the smaller font's label is
// raised by the difference of their descents.
void Encabezado::ajustarLinea() {
    const int diferencia =
        QFontMetrics(titulo_->font()).descent() - QFontMetrics(detalle_->font()).descent();
    detalle_->setContentsMargins(0, 0, 0, std::max(0, diferencia));
}

// ---- FotosAvatar

FotosAvatar& FotosAvatar::instancia() {
    static FotosAvatar* unica = new FotosAvatar; // lives for the whole process
    return *unica;
}

void FotosAvatar::setFuente(Fuente fuente) {
    fuente_ = std::move(fuente);
    emit cambiadas();
}

QPixmap FotosAvatar::foto(const QString& ruta) const {
    return fuente_ ? fuente_(ruta) : QPixmap();
}

// ---- Avatar

Avatar::Avatar(const std::optional<Miembro>& miembro, qreal tamano, QWidget* padre)
    : QWidget(padre)
    , miembro_(miembro)
    , tamano_(tamano) {
    setFixedSize(sizeHint());
    setAccessibleName(miembro ? miembro->nombre : QString());
    connect(&FotosAvatar::instancia(), &FotosAvatar::cambiadas, this,
            qOverload<>(&QWidget::update));
}

const std::array<QColor, 9>& Avatar::colores() {
    static const std::array<QColor, 9> paleta{
        QColor(0x00, 0x7A, 0xFF), // blue
        QColor(0xAF, 0x52, 0xDE), // purple
        QColor(0xFF, 0x2D, 0x55), // pink
        QColor(0xFF, 0x95, 0x00), // orange
        QColor(0x30, 0xB0, 0xC7), // teal
        QColor(0x58, 0x56, 0xD6), // indigo
        QColor(0x34, 0xC7, 0x59), // green
        QColor(0x00, 0xC7, 0xBE), // mint
        QColor(0x32, 0xAD, 0xE6), // cyan
    };
    return paleta;
}

int Avatar::indiceColor(const QString& nombre) {
    qint64 suma = 0;
    for (char32_t c : nombre.toUcs4())
        suma += c;
    return int(std::llabs(suma) % qint64(colores().size()));
}

void Avatar::setMiembro(const std::optional<Miembro>& miembro) {
    miembro_ = miembro;
    setAccessibleName(miembro ? miembro->nombre : QString());
    update();
}

QString Avatar::iniciales() const {
    return miembro_ ? miembro_->iniciales() : QStringLiteral("?");
}

QColor Avatar::colorFondo() const {
    return colores()[size_t(indiceColor(miembro_ ? miembro_->nombre : QStringLiteral("?")))];
}

qreal Avatar::opacidad() const {
    return miembro_ && !miembro_->tieneCuenta() ? 0.55 : 1.0;
}

QPixmap Avatar::foto() const {
    if (!miembro_ || !miembro_->fotoRuta) return QPixmap();
    return FotosAvatar::instancia().foto(*miembro_->fotoRuta);
}

void Avatar::setAnillo(bool anillo) {
    anillo_ = anillo;
    update();
}

void Avatar::setParteVisible(qreal parte) {
    parteVisible_ = std::clamp(parte, 0.0, 1.0);
    update();
}

QSize Avatar::sizeHint() const {
    const int lado = int(std::ceil(tamano_));
    return QSize(lado, lado);
}

void Avatar::paintEvent(QPaintEvent*) {
    // Drawn whole into a layer first, so the fading covers the photo and the initials as one.
    const qreal escala = devicePixelRatioF();
    QPixmap capa(size() * escala);
    capa.setDevicePixelRatio(escala);
    capa.fill(Qt::transparent);
    {
        QPainter p(&capa);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF circulo(0, 0, tamano_, tamano_);
        QPainterPath forma;
        forma.addEllipse(circulo);
        p.fillPath(forma, degradado(colorFondo(), circulo));

        p.setPen(Qt::white);
        p.setFont(Estilo::fuente(0.4 * tamano_, QFont::DemiBold));
        p.drawText(QRectF(0, 0, tamano_ * parteVisible_, tamano_), Qt::AlignCenter, iniciales());

        const QPixmap imagen = foto();
        if (!imagen.isNull()) {
            // Scaled to fill the circle, centred, and clipped to it.
            const QSizeF t = imagen.deviceIndependentSize().scaled(circulo.size(),
                                                                   Qt::KeepAspectRatioByExpanding);
            const QRectF destino(circulo.center() - QPointF(t.width() / 2, t.height() / 2), t);
            p.setClipPath(forma);
            p.drawPixmap(destino, imagen, QRectF(imagen.rect()));
            p.setClipping(false);
        }
    }
    QPainter p(this);
    p.setOpacity(opacidad());
    p.drawPixmap(0, 0, capa);
    if (anillo_) { // the separating ring is not faded
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Window), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0, 0, tamano_, tamano_).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// ---- Avatares

namespace {

// "+3"; empty without a rest.
QString textoBurbuja(int resto) {
    return resto > 0 ? QStringLiteral("+") + QString::number(resto) : QString();
}

// "+N" on a faint rounded square at least as large as the icons or avatars beside it, its
// corners rounded by `redondez` of its height (0.5: a pill, round when the text is short).
class BurbujaResto : public QWidget {
public:
    BurbujaResto(const QString& texto, qreal tamano, qreal redondez, QWidget* padre)
        : QWidget(padre)
        , texto_(texto)
        , tamano_(tamano)
        , redondez_(redondez) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QFont fuente() const { return Estilo::fuente(0.55 * tamano_, QFont::DemiBold); }

    QSize sizeHint() const override {
        const int lado = int(std::ceil(tamano_));
        const int ancho = QFontMetrics(fuente()).horizontalAdvance(texto_) + 4;
        return QSize(std::max(lado, ancho), lado);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Estilo::relleno(Estilo::Nivel::terciario, palette()));
        p.drawRoundedRect(QRectF(rect()), redondez_ * tamano_, redondez_ * tamano_);
        p.setPen(Estilo::color(Estilo::Nivel::secundario, palette()));
        p.setFont(fuente());
        p.drawText(rect(), Qt::AlignCenter, texto_);
    }

private:
    QString texto_;
    qreal tamano_;
    qreal redondez_;
};

} // namespace

Avatares::Avatares(const QList<Miembro>& miembros, qreal tamano, QWidget* padre)
    : QWidget(padre)
    , tamano_(tamano) {
    const int n = PilaEquipos::cuantosVisibles(int(miembros.size()), kMaximo);
    for (int i = 0; i < n; ++i) {
        auto* avatar = new Avatar(miembros[i], tamano, this);
        avatar->setAnillo(true);
        if (i + 1 < n) avatar->setParteVisible(0.7);
        // Later avatars lie over earlier ones, as siblings created later do.
        avatar->move(redondear(i * 0.7 * tamano), 0);
        avatares_.append(avatar);
    }
    resto_ = int(miembros.size()) - n;
    if (resto_ > 0) {
        burbuja_ = new BurbujaResto(textoResto(), tamano, 0.5, this);
        burbuja_->setObjectName(QStringLiteral("resto"));
        burbuja_->resize(burbuja_->sizeHint());
        burbuja_->move(anchoCaras() + kSeparacion, 0);
        // Who the bubble stands for, on hover and for assistive technology.
        QStringList nombres;
        for (const Miembro& m : miembros)
            nombres.append(m.nombre);
        setToolTip(textoAyuda(nombres.join(QStringLiteral(", "))));
        setAccessibleName(nombres.join(QStringLiteral(", ")));
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString Avatares::textoResto() const {
    return textoBurbuja(resto_);
}

int Avatares::anchoCaras() const {
    const qsizetype n = avatares_.size();
    return n == 0 ? 0 : redondear((n - 1) * 0.7 * tamano_) + int(std::ceil(tamano_));
}

QSize Avatares::sizeHint() const {
    if (avatares_.isEmpty() && !burbuja_) return QSize(0, 0);
    const int ancho = burbuja_ ? anchoCaras() + kSeparacion + burbuja_->width() : anchoCaras();
    return QSize(ancho, int(std::ceil(tamano_)));
}

// ---- EstadoAsignacion

EstadoAsignacion::EstadoAsignacion(Asignacion::Estado estado, Modo modo, QWidget* padre)
    : QWidget(padre)
    , estado_(estado)
    , modo_(modo) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(nombre(estado_));
}

void EstadoAsignacion::setEstado(Asignacion::Estado estado) {
    estado_ = estado;
    setAccessibleName(nombre(estado_));
    updateGeometry();
    update();
}

void EstadoAsignacion::setModo(Modo modo) {
    modo_ = modo;
    updateGeometry();
    update();
}

QString EstadoAsignacion::titulo() const {
    return modo_ == Modo::ConTexto ? nombre(estado_) : QString();
}

QString EstadoAsignacion::simbolo() const {
    return ::simbolo(estado_);
}

QColor EstadoAsignacion::color() const {
    switch (estado_) {
    case Asignacion::Estado::pendiente:
        return colorNaranja();
    case Asignacion::Estado::confirmado:
        return colorVerde();
    case Asignacion::Estado::declinado:
        return colorRojo();
    }
    return colorNaranja();
}

QFont EstadoAsignacion::fuente() const {
    return Estilo::fuente(Estilo::Texto::caption, QFont::Medium);
}

int EstadoAsignacion::ladoIcono() const {
    return QFontMetrics(fuente()).height();
}

QSize EstadoAsignacion::sizeHint() const {
    const QFontMetrics fm(fuente());
    const int lado = ladoIcono();
    const QString t = titulo();
    const int ancho = t.isEmpty() ? lado : lado + 4 + fm.horizontalAdvance(t);
    return QSize(ancho, std::max(lado, fm.height()));
}

void EstadoAsignacion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int lado = ladoIcono();
    const int y = (height() - lado) / 2;
    p.drawPixmap(0, y, pixmapSimbolo(simbolo(), lado, color(), devicePixelRatioF()));
    const QString t = titulo();
    if (t.isEmpty()) return;
    p.setFont(fuente());
    // Declined and pending read in the scheme's red and orange for text; the symbol keeps the
    // system colour.
    p.setPen(estado_ == Asignacion::Estado::declinado   ? Estilo::rojo(palette())
             : estado_ == Asignacion::Estado::pendiente ? Estilo::naranja(palette())
                                                        : Estilo::legible(color(), palette()));
    p.drawText(QRect(lado + 4, 0, width() - lado - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
               t);
}

// ---- IconoEquipo

IconoEquipo::IconoEquipo(const Equipo& equipo, qreal tamano, QWidget* padre)
    : QWidget(padre)
    , equipo_(equipo)
    , tamano_(tamano) {
    setFixedSize(sizeHint());
    setAccessibleName(equipo_.nombre);
}

void IconoEquipo::setEquipo(const Equipo& equipo) {
    equipo_ = equipo;
    setAccessibleName(equipo_.nombre);
    update();
}

QSize IconoEquipo::sizeHint() const {
    const int lado = int(std::ceil(tamano_));
    return QSize(lado, lado);
}

void IconoEquipo::pintar(QPainter& painter, const QRectF& cuadro, const Equipo& equipo) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = std::min(cuadro.width(), cuadro.height());
    QPainterPath forma;
    forma.addRoundedRect(cuadro, 0.25 * t, 0.25 * t);
    painter.fillPath(forma, degradado(colorHex(equipo.color), cuadro));
    const qreal escala = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int lado = std::max(1, redondear(0.5 * t));
    const QPixmap simbolo = pixmapSimbolo(equipo.icono, lado, Qt::white, escala);
    painter.drawPixmap(QPointF(cuadro.center().x() - lado / 2.0, cuadro.center().y() - lado / 2.0),
                       simbolo);
    painter.restore();
}

void IconoEquipo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, QRectF(0, 0, tamano_, tamano_), equipo_);
}

// ---- PilaEquipos

int PilaEquipos::cuantosVisibles(int equipos, int maximo) {
    const int tope = std::max(1, maximo); // callers pass at least 1
    return equipos > tope ? tope - 1 : equipos;
}

PilaEquipos::PilaEquipos(const QList<Equipo>& equipos, int maximo, qreal tamano, QWidget* padre)
    : QWidget(padre)
    , equipos_(equipos) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(4);
    const int n = cuantosVisibles(int(equipos.size()), maximo);
    for (int i = 0; i < n; ++i) {
        auto* icono = new IconoEquipo(equipos[i], tamano, this);
        fila->addWidget(icono, 0, Qt::AlignVCenter);
        iconos_.append(icono);
    }
    resto_ = int(equipos.size()) - n;
    if (resto_ > 0) {
        burbuja_ = new BurbujaResto(textoResto(), tamano, 0.25, this);
        fila->addWidget(burbuja_, 0, Qt::AlignVCenter);
    }
    // One element for assistive technology and hover help, naming hidden teams too.
    setAccessibleName(nombres());
    setToolTip(textoAyuda(nombres()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PilaEquipos::textoResto() const {
    return textoBurbuja(resto_);
}

QString PilaEquipos::nombres() const {
    QStringList lista;
    for (const Equipo& e : equipos_)
        lista.append(e.nombre);
    return lista.join(QStringLiteral(", "));
}
