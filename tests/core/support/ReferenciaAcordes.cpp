#include "ReferenciaAcordes.h"

#include "MusicCore/Texto.h"

#include <QRegularExpression>

using namespace Acordes;

namespace ReferenciaAcordes {

std::optional<int> claseReconocida(const QString& token) {
    QString limpio;
    for (const QString& g : grafemas(token))
        if (g != u"(" && g != u")" && g != u"|" && g != u",") limpio += g;
    const std::optional<Raiz> r = raiz(limpio);
    return r ? indice(r->raiz) : std::nullopt;
}

std::optional<LineaSeparada> separar(const QString& linea) {
    const QList<AcordeEnLinea> enLinea = Acordes::acordesEnLinea(linea);
    if (enLinea.isEmpty()) return std::nullopt;
    LineaSeparada s;
    qsizetype posicion = 0;
    for (const AcordeEnLinea& a : enLinea) {
        s.letra += linea.mid(posicion, a.rango.inicio - posicion);
        // The lyric reaches the chord's column (a space can join a prepended mark before it).
        while (contarGrafemas(s.letra) < contarGrafemas(s.acordes))
            s.letra += QString(contarGrafemas(s.acordes) - contarGrafemas(s.letra), u' ');
        if (contarGrafemas(s.letra) > contarGrafemas(s.acordes))
            s.acordes += QString(contarGrafemas(s.letra) - contarGrafemas(s.acordes), u' ');
        s.acordes += a.acorde + u' ';
        posicion = a.rango.fin;
    }
    s.letra += linea.mid(posicion);
    if (recortarEspacios(s.acordes).isEmpty()) {
        s.acordes.clear();
    } else {
        const QStringList caracteres = grafemas(s.acordes);
        s.acordes = caracteres.first(caracteres.size() - 1).join(QString());
    }
    return s;
}

QList<AcordeEnLinea> acordesEnLinea(const QString& linea) {
    QList<AcordeEnLinea> lista;
    auto it = enLinea().globalMatch(linea);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (esAcorde(m.captured(1)) || esAcordeConBajo(m.captured(1)))
            lista.append({{m.capturedStart(), m.capturedEnd()}, m.captured(1)});
    }
    return lista;
}

} // namespace ReferenciaAcordes
