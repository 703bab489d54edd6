#include "MusicUI/componentes/Estilo.h"

#include "MusicUI/componentes/Iconos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

QColor colorVelkaro() {
    static const QColor color = QColor::fromRgbF(0.12f, 0.42f, 1.0f);
    return color;
}

QColor colorRojo() {
    return QColor(0xFF, 0x3B, 0x30);
}

QColor colorNaranja() {
    return QColor(0xFF, 0x95, 0x00);
}

QColor colorVerde() {
    return QColor(0x34, 0xC7, 0x59);
}

namespace {

constexpr quint32 hexPorDefecto = 0x1E6BFF;

int valorDigito(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Reads a signed 64-bit base-16 number: optional sign, then hex digits only.
std::optional<qint64> leerHex64(QStringView texto) {
    bool negativo = false;
    if (!texto.isEmpty() && (texto.front() == u'+' || texto.front() == u'-')) {
        negativo = texto.front() == u'-';
        texto = texto.mid(1);
    }
    if (texto.isEmpty()) return std::nullopt;
    // Magnitude limit: 2^63 - 1 for positive values, 2^63 for negative ones.
    const quint64 limite = negativo ? (quint64(1) << 63) : (quint64(1) << 63) - 1;
    quint64 magnitud = 0;
    for (QChar c : texto) {
        const int d = valorDigito(c);
        if (d < 0) return std::nullopt;
        if (magnitud > (limite - quint64(d)) / 16) return std::nullopt;
        magnitud = magnitud * 16 + quint64(d);
    }
    if (negativo) return static_cast<qint64>(~magnitud + 1); // two's complement
    return static_cast<qint64>(magnitud);
}

} // namespace

quint32 valorHex(const QString& texto) {
    QStringView resto(texto);
    while (!resto.isEmpty() && resto.front() == u'#')
        resto = resto.mid(1);
    while (!resto.isEmpty() && resto.back() == u'#')
        resto.chop(1);
    if (resto.isEmpty()) return hexPorDefecto;
    const std::optional<qint64> valor = leerHex64(resto);
    if (!valor) return hexPorDefecto;
    return static_cast<quint32>(static_cast<quint64>(*valor) & 0xFFFFFF);
}

QColor colorHex(const QString& texto) {
    const quint32 v = valorHex(texto);
    return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

QLinearGradient degradado(const QColor& color, const QRectF& rect) {
    // A gentle lift at the top and a little depth at the bottom, as the system gradient does.
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, color.lighter(118));
    g.setColorAt(1, color.darker(108));
    return g;
}

namespace Estilo {

namespace {

struct Medida {
    qreal puntos;
    QFont::Weight peso;
};

Medida medida(Texto estilo) {
    switch (estilo) {
    case Texto::largeTitle:
        return {26, QFont::Normal};
    case Texto::title:
        return {22, QFont::Normal};
    case Texto::title2:
        return {17, QFont::Normal};
    case Texto::title3:
        return {15, QFont::Normal};
    case Texto::headline:
        return {13, QFont::Bold};
    case Texto::body:
        return {13, QFont::Normal};
    case Texto::callout:
        return {12, QFont::Normal};
    case Texto::subheadline:
        return {11, QFont::Normal};
    case Texto::footnote:
        return {10, QFont::Normal};
    case Texto::caption:
        return {10, QFont::Normal};
    case Texto::caption2:
        return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

// Body text is 13 points at scale 1; a larger application font scales every style alike.
qreal escala() {
    const int px = QFontInfo(QGuiApplication::font()).pixelSize();
    return px > 13 ? px / 13.0 : 1.0;
}

qreal alfaTexto(Nivel nivel) {
    switch (nivel) {
    case Nivel::primario:
        return 0.85;
    case Nivel::secundario:
        return 0.55;
    case Nivel::terciario:
        return 0.30;
    case Nivel::cuaternario:
        return 0.18;
    }
    return 0.85;
}

qreal alfaRelleno(Nivel nivel) {
    switch (nivel) {
    case Nivel::primario:
        return 0.20;
    case Nivel::secundario:
        return 0.16;
    case Nivel::terciario:
        return 0.12;
    case Nivel::cuaternario:
        return 0.08;
    }
    return 0.20;
}

// Whether a font's letters all take the same width. Fontconfig leaves some monospace faces
// (Noto Sans Mono) unmarked, so a narrow and a wide letter are measured too.
bool dePasoFijo(const QFont& fuente) {
    if (QFontInfo(fuente).fixedPitch()) return true;
    const QFontMetricsF medidas(fuente);
    const qreal angosta = medidas.horizontalAdvance(QLatin1Char('i'));
    return angosta > 0 && angosta == medidas.horizontalAdvance(QLatin1Char('M')) &&
           angosta == medidas.horizontalAdvance(QLatin1Char('.'));
}

// The WCAG contrast ratio of two opaque colours.
qreal contraste(const QColor& a, const QColor& b) {
    const auto luminancia = [](const QColor& c) {
        const auto lineal = [](qreal v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lineal(c.redF()) + 0.7152 * lineal(c.greenF()) + 0.0722 * lineal(c.blueF());
    };
    const qreal la = luminancia(a);
    const qreal lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor conAlfa(QColor c, qreal alfa) {
    c.setAlphaF(float(alfa));
    return c;
}

// The fills of the palette's scheme that texts and marks stand on: the window, fields, cards and
// grouped fills. A role of the other lightness (a white field in a palette darkened by hand)
// belongs to no fill of this scheme.
QList<QColor> fondosDelEsquema(const QPalette& paleta, bool conBotones = false) {
    const bool enOscuro = oscuro(paleta);
    QList<QColor> fondos{paleta.color(QPalette::Window), paleta.color(QPalette::Base),
                         fondo(Nivel::secundario, paleta), fondo(Nivel::terciario, paleta)};
    // A button's face, lit at its top and shaded at its foot as the style draws it.
    if (conBotones) {
        const QColor cara = paleta.color(QPalette::Button);
        fondos << cara << cara.lighter(140) << cara.darker(110);
    }
    fondos.removeIf([enOscuro](const QColor& f) { return (f.lightness() < 128) != enOscuro; });
    return fondos;
}

// `tono` moved towards white (in light, black), its alpha towards opaque, until it reads at
// `minimo` on every one of `fondos`. Mixing with black or white keeps the hue.
QColor legibleSobre(QColor tono, const QList<QColor>& fondos, bool enOscuro, qreal minimo) {
    const QColor hacia = enOscuro ? QColor(Qt::white) : QColor(Qt::black);
    for (int paso = 0; paso < 40; ++paso) {
        const bool lee = std::all_of(fondos.begin(), fondos.end(), [&](const QColor& f) {
            return contraste(sobre(tono, f), f) >= minimo;
        });
        if (lee) break;
        const auto paso10 = [](qreal x, qreal y) { return float(x * 0.9 + y * 0.1); };
        tono = QColor::fromRgbF(paso10(tono.redF(), hacia.redF()),
                                paso10(tono.greenF(), hacia.greenF()),
                                paso10(tono.blueF(), hacia.blueF()), paso10(tono.alphaF(), 1));
    }
    return tono;
}

// On a brand-filled button the ring's light tint hardly differs from the fill: a white line just
// inside the ring sets it off, on light and dark backgrounds alike. Drawn over the button once
// its style sheet has painted it.
class AnilloPrincipal : public QObject {
public:
    explicit AnilloPrincipal(QWidget* boton)
        : QObject(boton) {
        boton->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        // Seen as a QWidget only: a focus-out comes from ~QWidget, when the button part is gone.
        auto* boton = static_cast<QWidget*>(objeto);
        if (evento->type() != QEvent::Paint || !boton->hasFocus()) return false;
        static_cast<QObject*>(boton)->event(evento);
        QPainter p(boton);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(boton->rect()).adjusted(3, 3, -3, -3), 5, 5);
        return true;
    }
};

// Keeps the colours the screens give a widget worked out from the palette it inherits, whenever
// that palette changes, the widget moves to another parent, or its own palette is replaced: a
// desktop switching between light and dark, or a theme that hands every widget with a palette
// of its own the new one (qt6ct does). One per widget, holding every colour given to it.
class PaletaQueSigue : public QObject {
    static constexpr const char* kPropiedad = "paletaQueSigue";

public:
    static PaletaQueSigue* de(QWidget* widget) {
        if (auto* sigue =
                dynamic_cast<PaletaQueSigue*>(widget->property(kPropiedad).value<QObject*>()))
            return sigue;
        return new PaletaQueSigue(widget);
    }

    void poner(const QList<QPalette::ColorRole>& roles, Tinta tinta, bool deshabilitado) {
        for (Regla& regla : reglas_)
            regla.roles.removeIf([&roles](QPalette::ColorRole r) { return roles.contains(r); });
        reglas_.removeIf([](const Regla& regla) { return regla.roles.isEmpty(); });
        reglas_.append({roles, std::move(tinta), deshabilitado});
        aplicar();
    }

    // What else follows the palette (a style sheet, a symbol), one of each kind.
    void ponerOtro(const char* clase, std::function<void(const QPalette&)> otro) {
        otros_[QLatin1String(clase)] = std::move(otro);
        aplicar();
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        const QEvent::Type tipo = evento->type();
        if (tipo != QEvent::PaletteChange && tipo != QEvent::ParentChange &&
            tipo != QEvent::ApplicationPaletteChange)
            return false;
        // The parent is watched too: a widget whose style sheet gave it a whole palette of its
        // own hears nothing when the palette it inherits changes.
        if (objeto != widget_ && tipo != QEvent::PaletteChange) return false;
        if (tipo == QEvent::ParentChange) vigilarPadre();
        aplicar();
        // Once more when the switch is over: the application's palette reaches the widgets in
        // no set order, so this one may hear of it before its parent has the new palette.
        if (!pendiente_) {
            pendiente_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pendiente_ = false;
                    aplicar();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    struct Regla {
        QList<QPalette::ColorRole> roles;
        Tinta tinta;
        bool deshabilitado; // also in the disabled state
    };

    // Not a child of the widget: a window's children stay its own widgets and layout. It goes
    // with the widget.
    explicit PaletaQueSigue(QWidget* widget)
        : widget_(widget) {
        widget->setProperty(kPropiedad, QVariant::fromValue<QObject*>(this));
        connect(widget, &QObject::destroyed, this, [this] { delete this; });
        widget->installEventFilter(this);
        vigilarPadre();
    }

    void vigilarPadre() {
        if (padre_) padre_->removeEventFilter(this);
        padre_ = widget_->parentWidget();
        if (padre_) padre_->installEventFilter(this);
    }

    void aplicar() {
        // What the widget inherits, its own roles below left out: the colours are worked out
        // from it. A window inherits the application's palette, or keeps the one it was given.
        const QWidget* padre = widget_->isWindow() ? nullptr : widget_->parentWidget();
        QPalette heredada = padre ? padre->palette() : QApplication::palette(widget_);
        heredada.setResolveMask(0);
        if (!reglas_.isEmpty()) {
            QPalette paleta = padre ? heredada : paletaDeVentana(heredada);
            for (const Regla& regla : std::as_const(reglas_)) {
                const QColor color = regla.tinta(heredada);
                if (!color.isValid()) continue;
                for (QPalette::ColorRole rol : regla.roles) {
                    paleta.setColor(QPalette::Active, rol, color);
                    paleta.setColor(QPalette::Inactive, rol, color);
                    if (regla.deshabilitado) paleta.setColor(QPalette::Disabled, rol, color);
                }
            }
            const QPalette actual = widget_->palette();
            if (actual != paleta || actual.resolveMask() != paleta.resolveMask())
                widget_->setPalette(paleta);
        }
        for (const auto& otro : std::as_const(otros_))
            otro(heredada);
    }

    // A window's palette besides these roles: one the program gave it (a screen dark whatever
    // the desktop) is kept; the desktop's, handed to it or inherited, is the application's.
    QPalette paletaDeVentana(const QPalette& deLaAplicacion) const {
        if (!widget_->testAttribute(Qt::WA_SetPalette)) return deLaAplicacion;
        QPalette propia = widget_->palette();
        QPalette comparada = propia;
        for (const Regla& regla : reglas_)
            for (QPalette::ColorRole rol : regla.roles)
                for (QPalette::ColorGroup grupo :
                     {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    comparada.setColor(grupo, rol, deLaAplicacion.color(grupo, rol));
        return comparada == deLaAplicacion ? deLaAplicacion : propia;
    }

    QWidget* widget_;
    QList<Regla> reglas_;
    QMap<QString, std::function<void(const QPalette&)>> otros_;
    QPointer<QWidget> padre_;
    bool pendiente_ = false;
};

const QList<QPalette::ColorRole> rolesDeTexto{QPalette::WindowText, QPalette::Text,
                                              QPalette::ButtonText};

} // namespace

QColor sobre(const QColor& arriba, const QColor& abajo) {
    const qreal a = arriba.alphaF();
    const auto mezcla = [a](qreal x, qreal y) { return x * a + y * (1 - a); };
    return QColor::fromRgbF(float(mezcla(arriba.redF(), abajo.redF())),
                            float(mezcla(arriba.greenF(), abajo.greenF())),
                            float(mezcla(arriba.blueF(), abajo.blueF())));
}

QColor colorFoco(const QPalette& paleta) {
    const bool enOscuro = oscuro(paleta);
    return legibleSobre(enOscuro ? QColor(0x5A, 0x9B, 0xFF) : colorVelkaro(),
                        fondosDelEsquema(paleta, true), enOscuro, 3);
}

void pintarFoco(QPainter& pintor, const QRectF& caja, qreal radio, const QPalette& paleta) {
    pintor.save();
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(colorFoco(paleta), 2));
    pintor.setBrush(Qt::NoBrush);
    pintor.drawRoundedRect(caja.adjusted(1, 1, -1, -1), radio, radio);
    pintor.restore();
}

QString reglaFoco(const QString& selector, const QPalette& paleta) {
    return selector +
           QStringLiteral(":focus { border: 2px solid %1; }").arg(colorFoco(paleta).name());
}

QFont fuente(Texto estilo) {
    const Medida m = medida(estilo);
    QFont f = QGuiApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(m.puntos * escala()))));
    f.setWeight(m.peso);
    return f;
}

QFont fuente(Texto estilo, QFont::Weight peso) {
    QFont f = fuente(estilo);
    f.setWeight(peso);
    return f;
}

QFont fuente(qreal puntos, QFont::Weight peso) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(std::max(1, int(std::lround(puntos))));
    f.setWeight(peso);
    return f;
}

QFont mono(const QFont& base) {
    return mono(base, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont mono(const QFont& base, const QFont& fijaDelSistema) {
    QFont f = base;
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    // The system's choice first; then what font matching gives for a monospace hint; then the
    // family the install script brings.
    const QStringList candidatas{fijaDelSistema.family(), f.defaultFamily(),
                                 QStringLiteral("DejaVu Sans Mono")};
    for (const QString& familia : candidatas) {
        f.setFamilies({familia});
        if (dePasoFijo(f)) return f;
    }
    return f;
}

QColor color(Nivel nivel, const QPalette& paleta) {
    const QColor c = conAlfa(paleta.color(QPalette::WindowText), alfaTexto(nivel));
    if (nivel != Nivel::secundario) return c;
    return legibleSobre(c, fondosDelEsquema(paleta), oscuro(paleta), 4.5);
}

QColor color(Nivel nivel) {
    return color(nivel, QGuiApplication::palette());
}

QColor relleno(Nivel nivel, const QPalette& paleta) {
    return conAlfa(paleta.color(QPalette::WindowText), alfaRelleno(nivel));
}

QColor relleno(Nivel nivel) {
    return relleno(nivel, QGuiApplication::palette());
}

QColor fondo(Nivel nivel, const QPalette& paleta) {
    const QColor ventana = paleta.color(QPalette::Window);
    const int paso = static_cast<int>(nivel); // 0 for the primary background
    if (paso == 0) return ventana;
    return oscuro(paleta) ? ventana.lighter(100 + 12 * paso) : ventana.darker(100 + 4 * paso);
}

QColor fondo(Nivel nivel) {
    return fondo(nivel, QGuiApplication::palette());
}

void colorear(QWidget* widget, const QColor& color) {
    colorearSiguiendo(widget, [color](const QPalette&) { return color; });
}

void colorear(QWidget* widget, Nivel nivel) {
    colorearSiguiendo(widget, [nivel](const QPalette& paleta) { return color(nivel, paleta); });
}

void colorearSiguiendo(QWidget* widget, Tinta tinta) {
    // A disabled text keeps the platform's colour: one colour for every state would draw a
    // disabled button (a red "Eliminar" before its confirmation) just like an enabled one.
    PaletaQueSigue::de(widget)->poner(rolesDeTexto, std::move(tinta), false);
}

void colorearRoles(QWidget* widget, const QList<QPalette::ColorRole>& roles, Tinta tinta) {
    PaletaQueSigue::de(widget)->poner(roles, std::move(tinta), true);
}

void hojaSiguiendo(QWidget* widget, std::function<QString(const QPalette&)> hoja) {
    // Only a changed sheet is set: setting one polishes the widget, which may change its palette.
    PaletaQueSigue::de(widget)->ponerOtro("hoja",
                                          [widget, hoja = std::move(hoja)](const QPalette& p) {
                                              const QString nueva = hoja(p);
                                              if (nueva != widget->styleSheet())
                                                  widget->setStyleSheet(nueva);
                                          });
}

void simboloSiguiendo(QLabel* etiqueta, const QString& simbolo, int lado, Tinta tinta, int grados) {
    PaletaQueSigue::de(etiqueta)->ponerOtro(
        "simbolo", [etiqueta, simbolo, lado, grados, tinta = std::move(tinta), antes = QColor(),
                    escalaAntes = 0.0](const QPalette& p) mutable {
            // Drawn again only when it changes: a new pixmap asks the layout for room again,
            // after a list rebuilt has set its scroll position.
            const QColor ahora = tinta(p);
            const qreal escala = etiqueta->devicePixelRatioF();
            if (ahora == antes && escala == escalaAntes) return;
            antes = ahora;
            escalaAntes = escala;
            QPixmap dibujo = pixmapSimbolo(simbolo, lado, ahora, escala);
            if (grados != 0) dibujo = dibujo.transformed(QTransform().rotate(grados));
            etiqueta->setPixmap(dibujo);
        });
}

void iconoSiguiendo(QAbstractButton* boton, const QString& simbolo, Tinta tinta) {
    PaletaQueSigue::de(boton)->ponerOtro("icono", [boton, simbolo, tinta = std::move(tinta),
                                                   antes = QColor()](const QPalette& p) mutable {
        const QColor ahora = tinta(p);
        if (ahora == antes) return;
        antes = ahora;
        boton->setIcon(iconoSimbolo(simbolo, ahora));
    });
}

void iconoSiguiendo(QAbstractButton* boton, const QString& simbolo, Nivel nivel) {
    iconoSiguiendo(boton, simbolo,
                   [nivel](const QPalette& paleta) { return color(nivel, paleta); });
}

void estiloCapsula(QLabel* etiqueta) {
    etiqueta->setFont(fuente(Texto::caption2, QFont::DemiBold));
    const int radio = (QFontMetrics(etiqueta->font()).height() + 2) / 2;
    hojaSiguiendo(etiqueta, [radio](const QPalette& p) {
        const QColor capsula = relleno(Nivel::cuaternario, p);
        QList<QColor> fondos;
        for (const QColor& f : fondosDelEsquema(p))
            fondos.append(sobre(capsula, f));
        const QColor letra = legibleSobre(color(Nivel::secundario, p), fondos, oscuro(p), 4.5);
        return QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; "
                              "padding: 1px 5px; }")
            .arg(css(letra), css(capsula))
            .arg(radio);
    });
}

void simboloSiguiendo(QLabel* etiqueta, const QString& simbolo, int lado, Nivel nivel) {
    simboloSiguiendo(etiqueta, simbolo, lado,
                     [nivel](const QPalette& paleta) { return color(nivel, paleta); });
}

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue()),
             QString::number(c.alphaF()));
}

void estiloPrincipal(QPushButton* boton) {
    const QColor marca = colorVelkaro();
    QColor apagado = marca;
    apagado.setAlphaF(0.4);
    boton->setFont(fuente(Texto::body, QFont::DemiBold));
    const QString hoja =
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; "
                       "border-radius: 8px; padding: 5px 12px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       "QPushButton:disabled { background: %4; border-color: transparent; "
                       "color: rgba(255, 255, 255, 0.8); }")
            .arg(marca.name(), marca.lighter(110).name(), marca.darker(120).name(), css(apagado));
    hojaSiguiendo(boton, [hoja](const QPalette& p) {
        return hoja + reglaFoco(QStringLiteral("QPushButton"), p);
    });
    anilloSobreMarca(boton);
}

void anilloSobreMarca(QWidget* boton) {
    if (boton->property("anilloPrincipal").toBool()) return;
    boton->setProperty("anilloPrincipal", true);
    new AnilloPrincipal(boton);
}

bool oscuro(const QPalette& paleta) {
    return paleta.color(QPalette::Window).lightness() < 128;
}

bool oscuro() {
    return oscuro(QGuiApplication::palette());
}

QColor marca(const QPalette& paleta) {
    return oscuro(paleta) ? QColor::fromRgbF(0.42f, 0.68f, 1.0f) : colorVelkaro();
}

QColor rojo(const QPalette& paleta) {
    // Where the scheme's fills are lighter (in light, darker) than these were chosen for, the
    // red moves towards white (black) until it reads on the lightest of them.
    return legible(oscuro(paleta) ? QColor(0xFF, 0x69, 0x61) : QColor(0xC4, 0x00, 0x12), paleta);
}

QColor naranja(const QPalette& paleta) {
    return legible(colorNaranja(), paleta);
}

QColor legible(const QColor& tono, const QPalette& paleta, qreal minimo) {
    return legibleSobre(tono, fondosDelEsquema(paleta), oscuro(paleta), minimo);
}

void colorearDestructivo(QPushButton* boton) {
    colorearSiguiendo(boton, &rojo);
    // In dark a framed button's face is the window's colour: on the style's lighter grey face
    // even the lighter red reads near 2:1.
    if (!boton->isFlat())
        colorearRoles(boton, {QPalette::Button}, [](const QPalette& p) {
            return oscuro(p) ? p.color(QPalette::Window) : QColor();
        });
}

namespace {
bool animacionesActivas = true;
}

bool animaciones() {
    if (!animacionesActivas) return false;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
    return QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration) > 0;
}

void setAnimaciones(bool activas) {
    animacionesActivas = activas;
}

} // namespace Estilo
