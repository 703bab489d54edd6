#include "EntornoPrueba.h"

#include "MusicCore/Calendario.h"

EntornoPrueba::EntornoPrueba(QTimeZone zona)
    : zona_(std::move(zona))
    , ajustes_(std::make_shared<QSettings>(carpeta_.filePath(QStringLiteral("ajustes.ini")),
                                           QSettings::IniFormat))
    , reloj_(std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc()))
    , ids_(std::make_shared<int>(0)) {}

EntornoStore EntornoPrueba::entorno() const {
    EntornoStore e;
    e.ajustes = ajustes_;
    e.reloj = [reloj = reloj_] { return *reloj; };
    e.generadorID = [ids = ids_] { return QStringLiteral("ID-%1").arg(++*ids); };
    e.zona = zona_;
    return e;
}

QDateTime EntornoPrueba::local(QDate dia, QTime hora) const {
    return instanteLocal(dia, hora, zona_);
}
