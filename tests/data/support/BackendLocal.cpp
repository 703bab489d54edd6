#include "BackendLocal.h"

#include "Esperar.h"
#include "MusicData/Servidor.h"

#include <QJsonDocument>
#include <QProcess>
#include <QUuid>

namespace {

Usuario usuario(const BackendLocal::Cuenta& c) {
    return Usuario{c.id, c.correo, c.token, c.contrasena};
}

} // namespace

BackendLocal::BackendLocal() {
    Local::get();
}

QString BackendLocal::nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

BackendLocal::Cuenta BackendLocal::nuevaCuenta(const QString& nombre) const {
    const Usuario u = usuarioNuevo(nombre);
    return Cuenta{u.id, u.correo, u.token, u.contrasena};
}

QJsonValue BackendLocal::rpc(const Cuenta& cuenta, const QString& funcion,
                             const QJsonObject& params) const {
    return llamar(usuario(cuenta), funcion, params);
}

QString BackendLocal::crearIglesia(const Cuenta& admin, const QString& nombre) const {
    return rpc(admin, QStringLiteral("crear_iglesia"),
               QJsonObject{{"nombre", nombre}, {"zona_horaria", "America/Monterrey"}})
        .toString();
}

QString BackendLocal::unirse(const Cuenta& organizador, const QString& iglesia,
                             const Cuenta& quien) const {
    const QString codigo =
        rpc(organizador, QStringLiteral("enlace_invitacion"), QJsonObject{{"ig", iglesia}})
            .toObject()
            .value(QLatin1String("codigo"))
            .toString();
    rpc(quien, QStringLiteral("unirse_con_codigo"), QJsonObject{{"codigo_invitacion", codigo}});
    return miembroDe(quien, iglesia);
}

QString BackendLocal::miembroDe(const Cuenta& cuenta, const QString& iglesia) const {
    const QJsonArray m =
        filas(QStringLiteral("miembros"),
              QStringLiteral("iglesia_id=eq.%1&perfil_id=eq.%2").arg(iglesia, cuenta.id));
    if (m.size() != 1) throw FalloBackend("the account has no member row in that church");
    return m.at(0)[QLatin1String("id")].toString();
}

void BackendLocal::entrar(Servidor& servidor, const Cuenta& cuenta) const {
    servidor.cliente().setSessionProvider(std::make_shared<TokenFijo>(cuenta.token));
}

std::unique_ptr<Servidor> BackendLocal::servidor(const Cuenta& cuenta) const {
    auto s = std::make_unique<Servidor>(true, url(), clavePublica());
    entrar(*s, cuenta);
    return s;
}

QJsonArray BackendLocal::filas(const QString& tabla, const QString& consulta) const {
    const auto servicio = servidorDeServicio();
    supabase::HttpRequest r;
    r.url = servicio->cliente().restUrl();
    r.url.setPath(r.url.path() + QLatin1Char('/') + tabla);
    r.url.setQuery(QStringLiteral("select=*&") + consulta);
    const supabase::HttpResponse respuesta =
        supabase::PostgrestClient::check(esperar(servicio->cliente().send(r)));
    return QJsonDocument::fromJson(respuesta.body).array();
}

QJsonObject BackendLocal::fila(const QString& tabla, const QString& id) const {
    const QJsonArray f = filas(tabla, QStringLiteral("id=eq.") + id);
    if (f.size() != 1)
        throw FalloBackend(QStringLiteral("no row %1 in %2").arg(id, tabla).toStdString());
    return f.at(0).toObject();
}

void BackendLocal::insertar(const QString& tabla, const QJsonObject& filaNueva) const {
    ::insertar(tabla, QJsonArray{filaNueva});
}

QStringList BackendLocal::consultarBase(const QString& sql) const {
    QProcess psql;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("PGPASSWORD"), ajuste(QStringLiteral("PGPASSWORD")));
    psql.setProcessEnvironment(entorno);
    psql.start(QStringLiteral("psql"),
               {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", ajuste("PGHOST"), "-p",
                ajuste("PGPORT"), "-U", ajuste("PGUSER"), "-d", ajuste("PGDATABASE"), "-c", sql});
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
        throw FalloBackend("psql: " + psql.readAllStandardError().toStdString());
    return QString::fromUtf8(psql.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}
