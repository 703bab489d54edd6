#include "MusicUI/componentes/Iconos.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString temaIconos = QStringLiteral("breeze");
const QString temaRespaldo = QStringLiteral("dialog-question");

struct Entrada {
    const char* simbolo;
    const char* tema;
};

// System symbol → Breeze icon, or one of our own drawings (names starting with "velkaro-", kept
// in the resources) where the theme has nothing fitting. Symbols ending in ".circle.fill" are
// drawn as a filled circle with the glyph of their entry inside. Kept in one place so every
// screen shows the same icon.
constexpr Entrada tabla[] = {
    // Sections and navigation
    {"house", "go-home"},
    {"calendar", "view-calendar"},
    {"calendar.badge.clock", "view-calendar-upcoming-events"},
    {"calendar.badge.minus", "view-calendar-day"},
    {"calendar.badge.plus", "appointment-new"},
    {"calendar.badge.exclamationmark", "view-calendar-special-occasion"},
    {"music.note.list", "view-media-playlist"},
    {"person.3", "system-users"},
    {"person.crop.circle", "user-identity"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"chevron.up.chevron.down", "handle-sort"},
    {"rectangle.portrait.and.arrow.right", "system-log-out"},
    // Sign-in providers
    {"apple.logo", "velkaro-manzana"},
    // Team symbols: each its own picture (Breeze has no guitar, piano, child, cup, cutlery or
    // leaf; its "food" is an ice cream and its tea is a full-colour application picture)
    {"music.note", "music-note-16th"},
    {"music.mic", "audio-input-microphone"},
    {"guitars", "velkaro-guitarra"},
    {"pianokeys", "velkaro-piano"},
    {"video", "camera-video"},
    {"slider.horizontal.3", "view-media-equalizer"},
    {"play.rectangle", "velkaro-reproducir"},
    {"book.closed", "documentation"},
    {"hand.wave", "hand"},
    {"figure.and.child.holdinghands", "velkaro-nino"},
    {"cup.and.saucer", "velkaro-taza"},
    {"fork.knife", "velkaro-cubiertos"},
    {"leaf", "velkaro-hoja"},
    // Event kinds and order-of-service items
    {"building.columns", "view-bank"},
    {"sparkles", "kstars_stars"},
    {"folder", "folder"},
    {"folder.fill", "folder"},
    {"hands.sparkles", "hand"},
    {"megaphone", "irc-voice"},
    {"megaphone.fill", "irc-voice"},
    {"circle.dashed", "choice-round"},
    {"circle", "choice-round"},
    // Assignment states and people
    {"clock", "clock"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "object-select-symbolic"},
    {"xmark", "edit-delete-remove"},
    {"xmark.circle.fill", "edit-delete-remove"},
    {"person.2.fill", "group"},
    {"person.badge.clock", "user-away"},
    {"person.badge.plus", "list-add-user"},
    {"person.badge.minus", "list-remove-user"},
    {"person.crop.circle.badge.checkmark", "im-user-online"},
    {"person.text.rectangle", "user-properties"},
    {"hand.tap", "input-touchscreen"},
    {"nosign", "dialog-cancel"},
    // Editing and actions
    {"plus", "list-add"},
    {"plus.circle", "list-add"},
    {"minus", "list-remove"},
    {"trash", "edit-delete"},
    {"pencil", "document-edit"},
    {"pencil.and.list.clipboard", "view-pim-tasks"},
    {"wand.and.stars", "tools-wizard"},
    {"doc", "unknown"},
    {"doc.richtext", "text-x-generic"},
    {"doc.on.doc", "edit-copy"},
    {"arrow.down.doc", "document-import"},
    {"arrow.down", "arrow-down"},
    {"arrow.up", "arrow-up"},
    {"folder.badge.plus", "folder-new"},
    {"arrow.down.circle", "download"},
    {"arrow.down.circle.fill", "arrow-down"},
    {"square.and.arrow.up", "document-share"},
    {"paperclip", "mail-attachment"},
    {"paperplane", "mail-send"},
    {"link", "link"},
    {"key", "database-change-key"},
    {"repeat", "media-playlist-repeat"},
    {"pin", "pin"},
    {"pin.fill", "window-pin"},
    {"pin.slash", "window-unpin"},
    {"mappin.and.ellipse", "find-location"},
    {"ticket", "tag"},
    {"tray.full", "mail-folder-inbox"},
    {"list.bullet", "format-list-unordered"},
    {"list.bullet.rectangle", "view-list-details"},
    {"square.grid.2x2", "view-list-icons"},
    {"rectangle.split.3x1", "view-file-columns"},
    {"text.alignleft", "format-justify-left"},
    {"textformat.size.larger", "format-font-size-more"},
    {"textformat.size.smaller", "format-font-size-less"},
    // Notices, mail and media
    {"envelope", "mail-message"},
    {"envelope.open", "mail-read"},
    {"envelope.badge", "mail-unread-new"},
    {"bell", "notifications"},
    {"bell.slash", "notifications-disabled"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"hourglass", "chronometer"},
    {"metronome", "chronometer"},
    {"tuningfork", "audio-x-generic"},
    {"music.quarternote.3", "view-media-lyrics"},
    {"waveform", "view-media-visualization"},
    {"film", "kdenlive-show-video"},
    {"photo", "photo"},
    {"camera.fill", "camera-photo"},
    {"play.display", "video-television"},
};

bool conCirculo(const QString& simbolo) {
    return simbolo.endsWith(QLatin1String(".circle.fill"));
}

const QHash<QString, QString>& mapa() {
    static const QHash<QString, QString> m = [] {
        QHash<QString, QString> h;
        for (const Entrada& e : tabla)
            h.insert(QString::fromLatin1(e.simbolo), e.tema);
        return h;
    }();
    return m;
}

// The theme's directories, those nearest to 22 pixels first: Breeze draws its one-colour
// glyphs at that size, while some larger sizes are full-colour pictures.
QStringList leerCarpetasTema(const QString& raiz) {
    QFile indice(raiz + QStringLiteral("/index.theme"));
    if (!indice.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList carpetas;
    QHash<QString, int> tamanos;
    QString grupo;
    QTextStream flujo(&indice);
    while (!flujo.atEnd()) {
        const QString linea = flujo.readLine().trimmed();
        if (linea.startsWith(u'[') && linea.endsWith(u']')) {
            grupo = linea.mid(1, linea.size() - 2);
        } else if (grupo == QLatin1String("Icon Theme") && linea.startsWith("Directories=")) {
            carpetas = linea.mid(12).split(u',', Qt::SkipEmptyParts);
        } else if (linea.startsWith("Size=")) {
            tamanos.insert(grupo, linea.mid(5).toInt());
        }
    }
    std::stable_sort(carpetas.begin(), carpetas.end(), [&](const QString& a, const QString& b) {
        return std::abs(tamanos.value(a, 1000) - 22) < std::abs(tamanos.value(b, 1000) - 22);
    });
    return carpetas;
}

// Read once per theme folder: every new icon name looks through the same directories.
QStringList carpetasTema(const QString& raiz) {
    static QHash<QString, QStringList> leidas;
    auto it = leidas.find(raiz);
    if (it == leidas.end()) it = leidas.insert(raiz, leerCarpetasTema(raiz));
    return *it;
}

QString buscarArchivoTema(const QString& nombre) {
    static QHash<QString, QString> cache;
    if (const auto it = cache.constFind(nombre); it != cache.constEnd()) return *it;
    QString hallado;
    if (nombre.startsWith(QLatin1String("velkaro-"))) {
        hallado = QStringLiteral(":/iconos/") + nombre + QStringLiteral(".svg");
        if (!QFile::exists(hallado)) hallado.clear();
        cache.insert(nombre, hallado);
        return hallado;
    }
    for (const QString& base : QIcon::themeSearchPaths()) {
        const QString raiz = base + u'/' + QIcon::themeName();
        for (const QString& carpeta : carpetasTema(raiz)) {
            const QString archivo = raiz + u'/' + carpeta + u'/' + nombre + QStringLiteral(".svg");
            if (QFile::exists(archivo)) {
                hallado = archivo;
                break;
            }
        }
        if (!hallado.isEmpty()) break;
    }
    cache.insert(nombre, hallado);
    return hallado;
}

// Each picture is read and parsed once; screens draw the same few symbols many times.
QSvgRenderer& dibujo(const QString& archivo) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> leidos;
    auto it = leidos.find(archivo);
    if (it == leidos.end()) it = leidos.insert(archivo, std::make_shared<QSvgRenderer>(archivo));
    return **it;
}

// The glyph in one colour on a transparent square of the given device pixels.
QImage glifoTenido(const QString& archivo, int ladoPx, const QColor& color) {
    QImage imagen(ladoPx, ladoPx, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    if (archivo.isEmpty() || ladoPx <= 0) return imagen;
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    dibujo(archivo).render(&p, QRectF(0, 0, ladoPx, ladoPx));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(imagen.rect(), color);
    return imagen;
}

QImage imagenSimbolo(const QString& simbolo, int ladoPx, const QColor& color) {
    const QString archivo = archivoSimbolo(simbolo);
    if (!conCirculo(simbolo) || !simboloConocido(simbolo))
        return glifoTenido(archivo, ladoPx, color);
    QImage imagen(ladoPx, ladoPx, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal margen = ladoPx * 0.06;
    p.drawEllipse(QRectF(margen, margen, ladoPx - 2 * margen, ladoPx - 2 * margen));
    // The glyph is cut out in white, as a filled circle symbol shows it.
    const int interior = std::max(1, int(std::lround(ladoPx * 0.72)));
    const QImage glifo = glifoTenido(archivo, interior, QColor(Qt::white));
    p.drawImage(QPointF((ladoPx - interior) / 2.0, (ladoPx - interior) / 2.0), glifo);
    return imagen;
}

class MotorSimbolo : public QIconEngine {
public:
    MotorSimbolo(QString simbolo, QColor color)
        : simbolo_(std::move(simbolo))
        , color_(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode modo,
               QIcon::State estado) override {
        const qreal escala = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int lado = std::min(rect.width(), rect.height());
        const QPixmap px = scaledPixmap(QSize(lado, lado), modo, estado, escala);
        painter->drawPixmap(QRect(rect.x() + (rect.width() - lado) / 2,
                                  rect.y() + (rect.height() - lado) / 2, lado, lado),
                            px);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode modo, QIcon::State estado) override {
        return scaledPixmap(size, modo, estado, 1.0);
    }

    // Square, or for a size wider than tall (a button that wants room between its symbol and
    // the first letter of its text, which Qt sets 4 px off) the symbol centred in that width.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode modo, QIcon::State, qreal escala) override {
        const int lado = std::min(size.width(), size.height());
        const QPixmap simbolo = pixmapSimbolo(simbolo_, lado, colorPara(modo), escala);
        if (size.width() <= size.height()) return simbolo;
        QPixmap ancho(int(std::lround(size.width() * escala)), simbolo.height());
        ancho.setDevicePixelRatio(simbolo.devicePixelRatio());
        ancho.fill(Qt::transparent);
        QPainter p(&ancho);
        p.drawPixmap(QPointF((ancho.width() - simbolo.width()) / 2.0 / ancho.devicePixelRatio(), 0),
                     simbolo);
        return ancho;
    }

    QIconEngine* clone() const override { return new MotorSimbolo(simbolo_, color_); }
    QString key() const override { return QStringLiteral("velkaro-simbolo"); }
    QString iconName() override { return simbolo_; }
    bool isNull() override { return archivoSimbolo(simbolo_).isEmpty(); }

private:
    QColor colorPara(QIcon::Mode modo) const {
        const QPalette paleta = QGuiApplication::palette();
        QColor c = color_.isValid() ? color_ : paleta.color(QPalette::WindowText);
        if (modo == QIcon::Selected && !color_.isValid())
            c = paleta.color(QPalette::HighlightedText);
        if (modo == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.35f);
        return c;
    }

    QString simbolo_;
    QColor color_;
};

} // namespace

void prepararIconos() {
    static bool listo = false;
    if (listo) return;
    listo = true;
    // Our own drawings live in this static library: registering them also keeps the linker
    // from dropping them.
    Q_INIT_RESOURCE(recursos);
    QStringList rutas = QIcon::themeSearchPaths();
    const QStringList datos =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString& r : datos + QStringList{QStringLiteral("/usr/share/icons")})
        if (!rutas.contains(r)) rutas.append(r);
    QIcon::setThemeSearchPaths(rutas);
    QIcon::setThemeName(temaIconos);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QString nombreTemaSimbolo(const QString& simbolo) {
    return mapa().value(simbolo, temaRespaldo);
}

bool simboloConocido(const QString& simbolo) {
    return mapa().contains(simbolo);
}

QStringList simbolosConocidos() {
    QStringList lista;
    for (const Entrada& e : tabla)
        lista.append(QString::fromLatin1(e.simbolo));
    return lista;
}

QString archivoSimbolo(const QString& simbolo) {
    prepararIconos();
    const QString archivo = buscarArchivoTema(nombreTemaSimbolo(simbolo));
    return archivo.isEmpty() ? buscarArchivoTema(temaRespaldo) : archivo;
}

QPixmap pixmapSimbolo(const QString& simbolo, int lado, const QColor& color, qreal escalaPantalla) {
    const int ladoPx = std::max(1, int(std::lround(lado * escalaPantalla)));
    const QString clave = QStringLiteral("velkaro-simbolo/%1/%2/%3/%4")
                              .arg(simbolo)
                              .arg(ladoPx)
                              .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                              .arg(escalaPantalla);
    QPixmap px;
    if (QPixmapCache::find(clave, &px)) return px;
    px = QPixmap::fromImage(imagenSimbolo(simbolo, ladoPx, color));
    px.setDevicePixelRatio(escalaPantalla);
    QPixmapCache::insert(clave, px);
    return px;
}

QIcon iconoSimbolo(const QString& simbolo, const QColor& color) {
    prepararIconos();
    return QIcon(new MotorSimbolo(simbolo, color));
}
