#include "MusicUI/pdf/HojasPDF.h"

#include "MusicCore/Acordes.h"
#include "MusicCore/Texto.h"
#include "MusicUI/canciones/HojaAcordes.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace HojasPDF {

namespace {

// Page geometry in points, top-left origin: the text rectangle leaves 48 points left, right
// and top, 62 at the bottom; the footer's baseline sits 30 points above the bottom edge.
constexpr qreal kAnchoPagina = 612;
constexpr qreal kAltoPagina = 792;
const QRectF kCaja(48, 48, kAnchoPagina - 96, kAltoPagina - 96 - 14);
const QPointF kPie(48, kAltoPagina - 30);

// Paragraphs never hold a line break: each line of a text becomes a paragraph of the same
// style, as a line break starts a paragraph in the sheet's model.
void agregar(QList<Parrafo>& parrafos, const QString& texto, const Parrafo& estilo) {
    QString limpio = texto;
    limpio.remove(QLatin1Char('\r'));
    for (const QString& linea : limpio.split(QLatin1Char('\n'))) {
        Parrafo p = estilo;
        p.texto = linea;
        parrafos.append(p);
    }
}

Parrafo estilo(Fuente cara, qreal tamano, const QColor& color, qreal antes, qreal despues,
               bool recortar = false) {
    return {QString(), cara, tamano, color, antes, despues, recortar};
}

// One paragraph laid out for the text width.
struct Compuesto {
    const Parrafo* parrafo;
    std::unique_ptr<QTextLayout> layout;
};

std::vector<Compuesto> componer(const QList<Parrafo>& parrafos, QPaintDevice* dispositivo) {
    std::vector<Compuesto> r;
    r.reserve(size_t(parrafos.size()));
    for (const Parrafo& p : parrafos) {
        // Device metrics: screen metrics would give other widths (72 against 96 dpi).
        auto layout =
            std::make_unique<QTextLayout>(p.texto, fuente(p.fuente, p.tamano), dispositivo);
        QTextOption opcion;
        opcion.setWrapMode(p.recortar ? QTextOption::NoWrap
                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(opcion);
        layout->beginLayout();
        for (QTextLine linea = layout->createLine(); linea.isValid();
             linea = layout->createLine()) {
            linea.setLineWidth(kCaja.width());
            linea.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        r.push_back({&p, std::move(layout)});
    }
    return r;
}

void dibujarPie(QPainter& pintor, int pagina) {
    pintor.setClipping(false);
    pintor.setFont(fuente(Fuente::sans, 8));
    pintor.setPen(gris());
    pintor.drawText(kPie, pie(pagina));
}

// Draws one sheet from a new page on, as many pages as it needs, each with its footer.
// `primera` is true until the document's first page is begun.
void dibujar(const QList<Parrafo>& parrafos, QPainter& pintor, QPdfWriter& escritor,
             bool& primera) {
    const std::vector<Compuesto> compuestos = componer(parrafos, &escritor);
    int pagina = 1;
    const auto empezar = [&] {
        if (!primera) escritor.newPage();
        primera = false;
        pintor.setClipRect(kCaja);
    };
    empezar();
    qreal y = 0;
    bool vacia = true;
    for (const Compuesto& c : compuestos) {
        const int lineas = c.layout->lineCount();
        for (int i = 0; i < lineas; ++i) {
            const QTextLine linea = c.layout->lineAt(i);
            qreal antes = i == 0 ? c.parrafo->antes : 0;
            const qreal alto = linea.height();
            if (!vacia && y + antes + alto > kCaja.height()) {
                dibujarPie(pintor, pagina++);
                empezar();
                y = 0;
                vacia = true;
                antes = 0; // spacing is between lines, not at the top of a page
            }
            // A line taller than a whole page would never fit: the sheet ends here rather than
            // paging without end.
            if (vacia && antes + alto > kCaja.height()) {
                dibujarPie(pintor, pagina);
                return;
            }
            y += antes;
            pintor.setPen(c.parrafo->color);
            linea.draw(&pintor, QPointF(kCaja.left(), kCaja.top() + y));
            y += alto;
            vacia = false;
        }
        y += c.parrafo->despues;
    }
    dibujarPie(pintor, pagina);
}

} // namespace

QColor negro() {
    return QColor::fromRgbF(0.08f, 0.08f, 0.08f);
}

QColor gris() {
    return QColor::fromRgbF(0.45f, 0.45f, 0.45f);
}

QColor azul() {
    return QColor::fromRgbF(0.04f, 0.36f, 0.9f);
}

QFont fuente(Fuente cara, qreal tamano) {
    QFont f;
    const bool fija = cara == Fuente::fija || cara == Fuente::fijaNegrita;
    if (fija) {
        // Named with its hint: fontconfig maps unknown names to a proportional face.
        f.setFamily(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
    } else {
        // Helvetica's metrics (Debian's fonts-liberation2).
        f.setFamily(QStringLiteral("Liberation Sans"));
        f.setStyleHint(QFont::SansSerif);
    }
    f.setBold(cara == Fuente::sansNegrita || cara == Fuente::fijaNegrita);
    f.setItalic(cara == Fuente::sansCursiva);
    f.setPointSizeF(tamano);
    return f;
}

QList<Linea> lineas(const QString& letra) {
    QList<Linea> r;
    for (const FilaHoja& fila : filasHoja(letra, false)) {
        switch (fila.tipo) {
        case FilaHoja::Tipo::encabezado:
            r.append({fila.texto, Tipo::seccion});
            break;
        case FilaHoja::Tipo::acordes:
            r.append({fila.texto, Tipo::acordes});
            break;
        case FilaHoja::Tipo::letra:
            r.append({fila.texto, Tipo::letra});
            break;
        case FilaHoja::Tipo::espacio:
            r.append({QString(), Tipo::vacia});
            break;
        }
    }
    return r;
}

qreal tamanoFijo(const QList<Linea>& lineas) {
    std::optional<qsizetype> mayor;
    for (const Linea& l : lineas)
        if (l.tipo != Tipo::seccion) mayor = std::max(mayor.value_or(0), contarGrafemas(l.texto));
    // 0.61 em per character; 24.4 is the divisor of 40 characters. Only empty lines: as wide
    // as the page allows.
    const qreal divisor = mayor ? qreal(*mayor) * 0.61 : 24.4;
    if (divisor <= 0) return 11.5;
    return std::clamp(kCaja.width() / divisor, 7.0, 11.5);
}

QList<Parrafo> texto(const Cancion& cancion, const QString& tono) {
    const Acordes::CancionEnTono enTono = Acordes::enTono(cancion, tono);
    QList<Parrafo> r;
    agregar(r, cancion.titulo, estilo(Fuente::sansNegrita, 22, negro(), 0, 3));

    QStringList info;
    info << cancion.artista;
    if (!enTono.tono.isEmpty()) {
        QString t = QStringLiteral("Tono: ") + enTono.tono;
        if (enTono.tono != cancion.tono && !cancion.tono.isEmpty())
            t += QStringLiteral(" (original ") + cancion.tono + QLatin1Char(')');
        info << t;
    }
    if (cancion.bpm) info << QString::number(*cancion.bpm) + QStringLiteral(" BPM");
    info << cancion.compas;
    info.removeAll(QString());
    agregar(r, info.join(QStringLiteral("   \u00B7   ")), estilo(Fuente::sans, 11, gris(), 0, 16));

    const QList<Linea> filas = lineas(enTono.letra);
    const qreal fijo = tamanoFijo(filas);
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const Linea& l = filas.at(i);
        switch (l.tipo) {
        case Tipo::seccion:
            agregar(r, l.texto, estilo(Fuente::sansNegrita, 9.5, gris(), i == 0 ? 0 : 8, 3));
            break;
        case Tipo::acordes:
            agregar(r, l.texto, estilo(Fuente::fijaNegrita, fijo, azul(), 0, 0, true));
            break;
        case Tipo::letra:
            agregar(r, l.texto, estilo(Fuente::fija, fijo, negro(), 0, 1.5, true));
            break;
        case Tipo::vacia:
            agregar(r, QString(), estilo(Fuente::fija, fijo, negro(), 0, 0));
            break;
        }
    }

    if (!cancion.notas.trimmed().isEmpty())
        agregar(r, QStringLiteral("\nNotas: ") + cancion.notas,
                estilo(Fuente::sansCursiva, 10, gris(), 6, 0));
    return r;
}

QList<Parrafo> texto(const Portada& portada) {
    QList<Parrafo> r;
    agregar(r, portada.titulo, estilo(Fuente::sansNegrita, 24, negro(), 0, 4));
    agregar(r, portada.subtitulo, estilo(Fuente::sans, 13, gris(), 0, 22));
    for (qsizetype i = 0; i < portada.orden.size(); ++i)
        agregar(r, QString::number(i + 1) + QStringLiteral(".  ") + portada.orden.at(i),
                estilo(Fuente::sans, 13, negro(), 0, 7));
    return r;
}

QString pie(int pagina) {
    if (pagina <= 1) return QStringLiteral("Velkaro Music");
    return QStringLiteral("Velkaro Music \u00B7 ") + QString::number(pagina);
}

QByteArray crear(const QList<std::pair<Cancion, QString>>& canciones,
                 const std::optional<Portada>& portada) {
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    {
        QPdfWriter escritor(&buffer);
        escritor.setResolution(72);
        escritor.setPageSize(QPageSize(QPageSize::Letter));
        escritor.setPageMargins(QMarginsF(0, 0, 0, 0));
        // No document information.
        escritor.setCreator(QString());
        escritor.setTitle(QString());
        QPainter pintor;
        if (!pintor.begin(&escritor)) return {};
        bool primera = true;
        if (portada) dibujar(texto(*portada), pintor, escritor, primera);
        for (const auto& [cancion, tono] : canciones)
            dibujar(texto(cancion, tono), pintor, escritor, primera);
        // With nothing drawn the painter's first page stays blank, without a footer.
        if (!pintor.end()) return {};
    }
    return buffer.data();
}

} // namespace HojasPDF
