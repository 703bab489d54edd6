#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <QTimer>

#include <optional>

// One row of a chord sheet as drawn: a section header ("[Coro]" → "CORO"), a chord row, a
// lyric row or a blank spacer.
struct FilaHoja {
    enum class Tipo { encabezado, acordes, letra, espacio };
    Tipo tipo = Tipo::letra;
    QString texto;
    friend bool operator==(const FilaHoja&, const FilaHoja&) = default;
};

// The rows a chord sheet shows, line by line (split at "\n" only; carriage returns are
// dropped). Lines with inline chords give a chord row over their lyric row; with `soloLetra`
// chord rows are left out.
QList<FilaHoja> filasHoja(const QString& letra, bool soloLetra);

// A read-only chord sheet: an already transposed text drawn in the system's fixed-pitch font
// sized in pixels, so chords stay over their syllables; text can be selected across rows. It
// is as tall as its rows and scrolls sideways when a line is wider than it. Lyrics have no
// length limit: the first rows are drawn at once and the rest a stretch per turn of the event
// loop, so a song of thousands of lines never holds the window.
class HojaAcordes : public QTextEdit {
    Q_OBJECT
public:
    explicit HojaAcordes(QWidget* padre = nullptr);

    QString letra() const { return letra_; }
    void setLetra(const QString& letra);
    // A new text at a new size, drawn once.
    void setLetra(const QString& letra, qreal tamano);
    // Whether every row of the text is drawn.
    bool completa() const { return puestas_ >= filas_.size(); }
    // caracteres() of the text shown, counted once per text.
    qsizetype anchoEnCaracteres() const { return caracteres_; }
    // The text size in pixels.
    qreal tamano() const { return tamano_; }
    void setTamano(qreal tamano);
    bool soloLetra() const { return soloLetra_; }
    void setSoloLetra(bool soloLetra);
    // The chords' colour: the brand colour for text on the palette (Estilo::marca), following
    // it, unless one is set.
    QColor colorAcordes() const;
    void setColorAcordes(const QColor& color);

    // The width of the widest line in user-perceived characters (headers left out), for
    // fitting a text to a width.
    static qsizetype caracteres(const QString& texto);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void dibujar();
    void ponerFilas(qsizetype cuantas);
    void ajustarAltura();
    QFont fuenteFija(qreal pixeles, bool negrita) const;
    QFont fuenteProporcional(qreal pixeles) const;

    QString letra_;
    qsizetype caracteres_ = 0;
    // The rows of the text and how many of them the document holds.
    QList<FilaHoja> filas_;
    bool filasVigentes_ = false;
    qsizetype puestas_ = 0;
    // What the rows were drawn with.
    struct Apariencia {
        QColor texto;
        QColor secundario;
        QColor acordes;
        QFont fuente;
        friend bool operator==(const Apariencia&, const Apariencia&) = default;
    };
    Apariencia dibujadaCon_;
    QTimer seguir_;
    qreal tamano_ = 15;
    bool soloLetra_ = false;
    std::optional<QColor> colorAcordes_;
};
