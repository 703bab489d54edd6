#include "MusicCore/Texto.h"

#include <QCollator>
#include <QHashFunctions>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

bool mismoTexto(const QString& a, const QString& b) {
    return a == b ||
           a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

size_t hashTexto(const QString& texto, size_t semilla) {
    return qHash(texto.normalized(QString::NormalizationForm_C), semilla);
}

LimitesDeGrafemas::LimitesDeGrafemas(QStringView texto)
    : texto_(texto)
    , buscador_(QTextBoundaryFinder::Grapheme, texto.data(), texto.size()) {}

namespace {
bool esIndicadorRegional(char32_t punto) {
    return punto >= 0x1F1E6 && punto <= 0x1F1FF;
}

// The code point at `i` (a lone surrogate stands for itself) and its length.
std::pair<char32_t, qsizetype> puntoEn(QStringView texto, qsizetype i) {
    if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(texto[i], texto[i + 1]), 2};
    return {texto[i].unicode(), 1};
}
} // namespace

qsizetype LimitesDeGrafemas::siguiente() {
    const qsizetype largo = texto_.size();
    if (posicion_ >= largo) return -1;
    qsizetype i = posicion_;
    auto [punto, ancho] = puntoEn(texto_, i);
    while (true) {
        const bool indicador = esIndicadorRegional(punto);
        racha_ = indicador ? racha_ + 1 : 0;
        i += ancho;
        if (i >= largo) break;
        std::tie(punto, ancho) = puntoEn(texto_, i);
        bool limite;
        if (indicador && esIndicadorRegional(punto)) {
            limite = racha_ % 2 == 0;
        } else {
            while (deQt_ != -1 && deQt_ < i)
                deQt_ = buscador_.toNextBoundary();
            limite = deQt_ == i;
        }
        if (limite) break;
    }
    posicion_ = std::min(i, largo);
    return posicion_;
}

QStringList grafemas(const QString& texto) {
    QStringList partes;
    LimitesDeGrafemas limites(texto);
    qsizetype desde = 0;
    for (qsizetype hasta = limites.siguiente(); hasta != -1; hasta = limites.siguiente()) {
        partes.append(texto.mid(desde, hasta - desde));
        desde = hasta;
    }
    return partes;
}

qsizetype contarGrafemas(const QString& texto) {
    qsizetype cuenta = 0;
    LimitesDeGrafemas limites(texto);
    while (limites.siguiente() != -1)
        ++cuenta;
    return cuenta;
}

QString primerosGrafemas(const QString& texto, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype cuenta = 0;
    LimitesDeGrafemas limites(texto);
    for (qsizetype hasta = limites.siguiente(); hasta != -1; hasta = limites.siguiente())
        if (++cuenta == n) return texto.left(hasta);
    return texto;
}

static bool esEspacioOTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString recortarEspacios(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && esEspacioOTab(texto.at(inicio)))
        ++inicio;
    while (fin > inicio && esEspacioOTab(texto.at(fin - 1)))
        --fin;
    return texto.mid(inicio, fin - inicio);
}

int compararPlano(const QString& a, const QString& b) {
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto r = std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compararLocal(const QString& a, const QString& b) {
    // One collator per thread: QCollator is not safe to share between threads.
    thread_local const QCollator colador = [] {
        QCollator c(QLocale(QStringLiteral("es_MX")));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return colador.compare(a, b);
}
