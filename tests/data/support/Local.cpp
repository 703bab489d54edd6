#include "Local.h"

#include "Esperar.h"
#include "MusicData/ErrorMusic.h"
#include "MusicData/SesionEnMemoria.h"
#include "RedDelProceso.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

const Local& Local::get() {
    static const Local local = [] {
        const QString ruta = qEnvironmentVariable("VELKARO_BACKEND_ENV");
        QFile archivo(ruta);
        if (ruta.isEmpty() || !archivo.open(QIODevice::ReadOnly))
            qFatal("the local backend is not running: no env file at \"%s\"", qPrintable(ruta));
        QHash<QString, QString> valores;
        for (const QByteArray& linea : archivo.readAll().split('\n')) {
            const qsizetype igual = linea.indexOf('=');
            if (igual > 0)
                valores.insert(QString::fromUtf8(linea.left(igual)),
                               QString::fromUtf8(linea.mid(igual + 1)).trimmed());
        }
        Local l;
        l.url = QUrl(valores.value(QStringLiteral("VELKARO_URL")));
        l.clavePublica = valores.value(QStringLiteral("VELKARO_PUBLISHABLE_KEY"));
        l.claveSecreta = valores.value(QStringLiteral("VELKARO_SECRET_KEY"));
        l.ajustes = valores;
        l.claveApple = valores.value(QStringLiteral("VELKARO_APPLE_TEST_KEY")).toUtf8();
        if (!l.url.isValid() || l.clavePublica.isEmpty() || l.claveSecreta.isEmpty())
            qFatal("the env file \"%s\" names no backend address or keys", qPrintable(ruta));
        return l;
    }();
    return local;
}

QCoro::Task<std::optional<QString>> TokenFijo::accessToken() {
    if (token_.isEmpty()) co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the member.
    co_return std::optional<QString>(token_);
}

std::unique_ptr<Servidor> servidorDe(const Usuario& usuario, const QUrl& url) {
    auto s = std::make_unique<Servidor>(true, url.isEmpty() ? Local::get().url : url,
                                        Local::get().clavePublica);
    s->cliente().setSessionProvider(std::make_shared<TokenFijo>(usuario.token));
    return s;
}

std::unique_ptr<Servidor> servidorDeServicio() {
    return std::make_unique<Servidor>(true, Local::get().url, Local::get().claveSecreta);
}

namespace {

QJsonValue pedir(supabase::Client& cliente, QByteArray metodo, const QUrl& url,
                 const QJsonObject& cuerpo) {
    supabase::HttpRequest r;
    r.method = std::move(metodo);
    r.url = url;
    if (!cuerpo.isEmpty()) {
        r.body = QJsonDocument(cuerpo).toJson(QJsonDocument::Compact);
        r.headers.append(supabase::Header("Content-Type", "application/json"));
    }
    const supabase::HttpResponse respuesta = esperar(cliente.send(r));
    if (respuesta.status / 100 != 2)
        qFatal("%s %s: %d %s", r.method.constData(), qPrintable(url.toString()), respuesta.status,
               respuesta.body.constData());
    return QJsonDocument::fromJson("[" + respuesta.body + "]").array().at(0);
}

QUrl en(QUrl base, const QString& ruta) {
    base.setPath(base.path() + ruta);
    return base;
}

} // namespace

Usuario usuarioNuevo(const QString& nombre) {
    const auto anonimo = servidorDe(Usuario());
    supabase::Client& c = anonimo->cliente();
    Usuario u;
    u.correo = QStringLiteral("gw-%1@prueba.local").arg(QUuid::createUuid().toString(QUuid::Id128));
    u.contrasena = QStringLiteral("clave-segura-1");
    pedir(c, "POST", en(c.authUrl(), QStringLiteral("/signup")),
          {{"email", u.correo},
           {"password", u.contrasena},
           {"data", QJsonObject{{"nombre", nombre}}}});
    const QString codigo = ultimoCodigo(u.correo);
    const QJsonObject sesion = pedir(c, "POST", en(c.authUrl(), QStringLiteral("/verify")),
                                     {{"type", "signup"}, {"email", u.correo}, {"token", codigo}})
                                   .toObject();
    u.token = sesion.value(QStringLiteral("access_token")).toString();
    u.id = sesion.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    if (u.token.isEmpty() || u.id.isEmpty()) qFatal("could not sign up %s", qPrintable(u.correo));
    return u;
}

void insertar(const QString& tabla, const QJsonArray& filas) {
    const auto servicio = servidorDeServicio();
    // Rows of one request share their keys: a key missing from one row would insert null there,
    // not the column's default.
    QMap<QStringList, QJsonArray> grupos;
    for (const QJsonValue& fila : filas)
        grupos[fila.toObject().keys()].append(fila);
    try {
        for (const QJsonArray& grupo : grupos)
            esperar(servicio->cliente().from(tabla).insert(grupo).execute());
    } catch (const std::exception& e) {
        qFatal("insert into %s: %s", qPrintable(tabla), e.what());
    }
}

QJsonValue llamar(const Usuario& usuario, const QString& procedimiento, const QJsonObject& datos) {
    const auto s = servidorDe(usuario);
    const supabase::HttpResponse r = esperar(s->cliente().postgrest().rpc(procedimiento, datos));
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0);
}

QString idCon(const char* prefijo) {
    return QString::fromLatin1(prefijo) + QUuid::createUuid().toString(QUuid::WithoutBraces).mid(8);
}

std::unique_ptr<Servidor> servidorLocal(std::shared_ptr<supabase::SessionStorage> almacen) {
    if (!almacen) almacen = std::make_shared<SesionEnMemoria>();
    return std::make_unique<Servidor>(std::move(almacen), Local::get().url,
                                      Local::get().clavePublica);
}

QString correoNuevo(const QString& prefijo) {
    return QStringLiteral("%1-%2@prueba.local")
        .arg(prefijo, QUuid::createUuid().toString(QUuid::Id128).left(16));
}

RespuestaDirecta pedirDirecto(const QUrl& direccion) {
    QNetworkRequest peticion(direccion);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    peticion.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = redDelProceso().get(peticion);
    QEventLoop ciclo;
    QObject::connect(reply, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    QTimer::singleShot(20000, &ciclo, &QEventLoop::quit);
    ciclo.exec();
    RespuestaDirecta r;
    if (!reply->isFinished()) {
        reply->abort();
        qWarning("request to %s timed out", qPrintable(direccion.toString()));
    } else {
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.cuerpo = reply->readAll();
        r.ubicacion = reply->rawHeader("Location");
    }
    reply->deleteLater();
    return r;
}

QJsonArray correosA(const QString& correo) {
    QUrl buzon = en(Local::get().url, QStringLiteral("/_local/mail"));
    buzon.setQuery(
        QUrlQuery{{QStringLiteral("to"), QString::fromLatin1(QUrl::toPercentEncoding(correo))}});
    return QJsonDocument::fromJson(pedirDirecto(buzon).cuerpo).array();
}

QString ultimoCodigo(const QString& correo) {
    for (const QJsonValue& v : correosA(correo)) {
        const QString codigo = v.toObject().value(QStringLiteral("code")).toString();
        if (!codigo.isEmpty()) return codigo;
    }
    return {};
}

Usuario usuarioConfirmado(Servidor& servidor, const QString& nombre) {
    Usuario u;
    u.correo = correoNuevo();
    u.contrasena = QStringLiteral("clave-segura-1");
    try {
        esperar(servidor.registrarse(nombre, u.correo, u.contrasena));
        qFatal("a sign-up on the local backend should wait for its code");
    } catch (const FaltaCodigo&) {
    }
    u.id = esperar(servidor.confirmar(u.correo, ultimoCodigo(u.correo), u.contrasena, nombre));
    u.token = servidor.cliente().auth().currentSession()->accessToken;
    return u;
}
