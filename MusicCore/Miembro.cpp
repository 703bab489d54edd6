#include "MusicCore/Miembro.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Texto.h"
#include "MusicCore/Valores.h"

#include <QJsonArray>

#include <algorithm>

Miembro::Miembro(QString id_, QString iglesiaID_, QString nombre_, QString correo_, RolApp rol_)
    : id(std::move(id_))
    , iglesiaID(std::move(iglesiaID_))
    , nombre(std::move(nombre_))
    , correo(std::move(correo_))
    , rol(rol_) {}

QString Miembro::iniciales() const {
    // Only U+0020 separates words: a tab or a line break stays inside a word. An initial is a
    // letter: each word gives its first letter (with its accents), and a word with none (an
    // emoji, a number) gives nothing and leaves its place to the next word.
    const QStringList palabras = nombre.split(QChar(u' '), Qt::SkipEmptyParts);
    QString letras;
    int tomadas = 0;
    for (const QString& palabra : palabras) {
        LimitesDeGrafemas limites(palabra);
        qsizetype desde = 0;
        for (qsizetype hasta = limites.siguiente(); hasta > 0;
             desde = hasta, hasta = limites.siguiente()) {
            const QStringView grafema = QStringView(palabra).sliced(desde, hasta - desde);
            const QList<uint> puntos =
                grafema.first(std::min<qsizetype>(2, grafema.size())).toUcs4();
            if (!puntos.isEmpty() && QChar::isLetter(char32_t(puntos.first()))) {
                letras += grafema;
                ++tomadas;
                break;
            }
        }
        if (tomadas == 2) break;
    }
    // A name without a single letter keeps its first sign, so its avatar is never blank.
    if (letras.isEmpty() && !palabras.isEmpty()) return grafemas(palabras.first()).value(0);
    return letras.toUpper();
}

QString crudo(Miembro::Estado estado) {
    switch (estado) {
    case Miembro::Estado::pendiente:
        return QStringLiteral("pendiente");
    case Miembro::Estado::activo:
        return QStringLiteral("activo");
    case Miembro::Estado::inactivo:
        return QStringLiteral("inactivo");
    }
    return QString();
}

bool operator==(const Miembro& a, const Miembro& b) {
    return mismoTexto(a.id, b.id) && mismoTexto(a.iglesiaID, b.iglesiaID) &&
           mismoTextoOpcional(a.perfilID, b.perfilID) && mismoTexto(a.nombre, b.nombre) &&
           mismoTexto(a.correo, b.correo) && mismoTexto(a.telefono, b.telefono) &&
           mismoTexto(a.bio, b.bio) && a.rol == b.rol && a.estado == b.estado &&
           a.fechasBloqueadas == b.fechasBloqueadas && mismoTextoOpcional(a.fotoRuta, b.fotoRuta) &&
           a.avisos == b.avisos && mismoTexto(a.solicitudMotivo, b.solicitudMotivo) &&
           mismaListaDeTextos(a.solicitudEquipos, b.solicitudEquipos);
}

size_t qHash(const Miembro& m, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, m.id);
    combinarHash(h, m.iglesiaID);
    combinarHash(h, m.perfilID);
    combinarHash(h, m.nombre);
    combinarHash(h, m.correo);
    combinarHash(h, m.telefono);
    combinarHash(h, m.bio);
    combinarHash(h, m.rol);
    combinarHash(h, m.estado);
    combinarHash(h, m.fechasBloqueadas);
    combinarHash(h, m.fotoRuta);
    mezclarHash(h, qHash(m.avisos));
    combinarHash(h, m.solicitudMotivo);
    combinarHash(h, m.solicitudEquipos);
    return h;
}

QJsonObject Miembro::aJson() const {
    QJsonArray fechas;
    for (const QDateTime& f : fechasBloqueadas)
        fechas.append(instanteATexto(f));
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("iglesiaID"), iglesiaID},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("correo"), correo},
        {QStringLiteral("telefono"), telefono},
        {QStringLiteral("bio"), bio},
        {QStringLiteral("rol"), crudo(rol)},
        {QStringLiteral("estado"), crudo(estado)},
        {QStringLiteral("fechasBloqueadas"), fechas},
        {QStringLiteral("avisos"), avisos.aJson()},
        {QStringLiteral("solicitudMotivo"), solicitudMotivo},
        {QStringLiteral("solicitudEquipos"), QJsonArray::fromStringList(solicitudEquipos)}};
    if (perfilID) o.insert(QStringLiteral("perfilID"), *perfilID);
    if (fotoRuta) o.insert(QStringLiteral("fotoRuta"), *fotoRuta);
    return o;
}

std::optional<Miembro> Miembro::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Miembro m;
    m.id = l.texto(QStringLiteral("id"));
    m.iglesiaID = l.texto(QStringLiteral("iglesiaID"));
    m.perfilID = l.textoOpcional(QStringLiteral("perfilID"));
    m.nombre = l.texto(QStringLiteral("nombre"));
    m.correo = l.texto(QStringLiteral("correo"));
    m.telefono = l.texto(QStringLiteral("telefono"));
    m.bio = l.texto(QStringLiteral("bio"));
    m.rol = l.enumeracion(QStringLiteral("rol"), RolApp::colaborador);
    m.estado = l.enumeracion(QStringLiteral("estado"), Estado::activo);
    m.fechasBloqueadas = l.instantes(QStringLiteral("fechasBloqueadas"));
    m.fotoRuta = l.textoOpcional(QStringLiteral("fotoRuta"));
    const std::optional<Avisos> avisos = Avisos::desdeJson(l.objeto(QStringLiteral("avisos")));
    if (!avisos) l.fallar(QStringLiteral("avisos"));
    m.avisos = avisos.value_or(Avisos());
    m.solicitudMotivo = l.texto(QStringLiteral("solicitudMotivo"));
    m.solicitudEquipos = l.textos(QStringLiteral("solicitudEquipos"));
    if (!l.ok()) return std::nullopt;
    return m;
}
