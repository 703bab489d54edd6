#include "MusicCore/Avisos.h"

#include "MusicCore/JsonEstricto.h"
#include "MusicCore/Valores.h"

bool operator==(const Avisos& a, const Avisos& b) {
    return a.correo == b.correo && a.asignaciones == b.asignaciones && a.cambios == b.cambios &&
           a.recordatorios == b.recordatorios && a.anuncios == b.anuncios &&
           a.horasAntes == b.horasAntes && a.push == b.push &&
           a.pushAsignaciones == b.pushAsignaciones && a.pushRecordatorios == b.pushRecordatorios &&
           a.pushAnuncios == b.pushAnuncios;
}

size_t qHash(const Avisos& a, size_t semilla) {
    size_t h = semilla;
    combinarHash(h, a.correo);
    combinarHash(h, a.asignaciones);
    combinarHash(h, a.cambios);
    combinarHash(h, a.recordatorios);
    combinarHash(h, a.anuncios);
    combinarHash(h, a.horasAntes);
    combinarHash(h, a.push);
    combinarHash(h, a.pushAsignaciones);
    combinarHash(h, a.pushRecordatorios);
    combinarHash(h, a.pushAnuncios);
    return h;
}

QJsonObject Avisos::aJson() const {
    return QJsonObject{{QStringLiteral("correo"), correo},
                       {QStringLiteral("asignaciones"), asignaciones},
                       {QStringLiteral("cambios"), cambios},
                       {QStringLiteral("recordatorios"), recordatorios},
                       {QStringLiteral("anuncios"), anuncios},
                       {QStringLiteral("horasAntes"), horasAntes},
                       {QStringLiteral("push"), push},
                       {QStringLiteral("pushAsignaciones"), pushAsignaciones},
                       {QStringLiteral("pushRecordatorios"), pushRecordatorios},
                       {QStringLiteral("pushAnuncios"), pushAnuncios}};
}

std::optional<Avisos> Avisos::desdeJson(const QJsonObject& objeto) {
    LectorJson l(objeto);
    Avisos a;
    a.correo = l.logico(QStringLiteral("correo"));
    a.asignaciones = l.logico(QStringLiteral("asignaciones"));
    a.cambios = l.logico(QStringLiteral("cambios"));
    a.recordatorios = l.logico(QStringLiteral("recordatorios"));
    a.anuncios = l.logico(QStringLiteral("anuncios"));
    a.horasAntes = l.entero(QStringLiteral("horasAntes"));
    a.push = l.logico(QStringLiteral("push"));
    a.pushAsignaciones = l.logico(QStringLiteral("pushAsignaciones"));
    a.pushRecordatorios = l.logico(QStringLiteral("pushRecordatorios"));
    a.pushAnuncios = l.logico(QStringLiteral("pushAnuncios"));
    if (!l.ok()) return std::nullopt;
    return a;
}
