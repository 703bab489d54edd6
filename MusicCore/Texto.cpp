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

QStringList grafemas(const QString& texto) {
    QStringList partes;
    QTextBoundaryFinder buscador(QTextBoundaryFinder::Grapheme, texto);
    qsizetype desde = 0;
    while (buscador.toNextBoundary() != -1) {
        const qsizetype hasta = buscador.position();
        if (hasta > desde) partes.append(texto.mid(desde, hasta - desde));
        desde = hasta;
    }
    return partes;
}

qsizetype contarGrafemas(const QString& texto) {
    qsizetype cuenta = 0;
    QTextBoundaryFinder buscador(QTextBoundaryFinder::Grapheme, texto);
    qsizetype desde = 0;
    while (buscador.toNextBoundary() != -1) {
        if (buscador.position() > desde) ++cuenta;
        desde = buscador.position();
    }
    return cuenta;
}

QString primerosGrafemas(const QString& texto, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype cuenta = 0;
    QTextBoundaryFinder buscador(QTextBoundaryFinder::Grapheme, texto);
    while (buscador.toNextBoundary() != -1) {
        if (buscador.position() == 0) continue;
        if (++cuenta == n) return texto.left(buscador.position());
    }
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
