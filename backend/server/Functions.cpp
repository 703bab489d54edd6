#include "backend/server/Functions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace backend {

HttpResponse functionError(int status, const QString& message) {
    return HttpResponse::json(status, QJsonObject{{"error", message}});
}

FunctionsService::FunctionsService(const Config& config, Connection& admin, Mailer& mail,
                                   QObject* parent)
    : QObject(parent)
    , config_(config)
    , admin_(admin)
    , mail_(mail)
    , net_(new QNetworkAccessManager(this)) {}

static bool uuidText(const QString& s) {
    static const QRegularExpression re(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(s).hasMatch();
}

void FunctionsService::handle(const HttpRequest& r, const QString& name, const Caller& caller,
                              const Reply& reply) {
    if (r.method != "POST")
        return reply(functionError(405, QStringLiteral("Método no permitido.")));
    if (!caller.isUser())
        return reply(functionError(401, QStringLiteral("Inicia sesión para continuar.")));
    const auto body = parseJson(r.body);
    if (!body || !body->isObject())
        return reply(functionError(400, QStringLiteral("La solicitud no es válida.")));
    try {
        if (name == "canciones-ia") return songs(body->toObject(), caller, reply);
        if (name == "avisos") return reply(notices(body->toObject(), caller));
        return reply(functionError(404, QStringLiteral("No existe esa función.")));
    } catch (const DbError& e) {
        // Database texts meant for users (raised by our procedures) pass; others do not.
        if (e.sqlstate == "P0001" || e.sqlstate == "42501")
            return reply(functionError(e.sqlstate == "42501" ? 403 : 400, e.message));
        qWarning("function %s failed: %s %s", qPrintable(name), qPrintable(e.sqlstate),
                 qPrintable(e.message));
        return reply(functionError(500, QStringLiteral("No se pudo completar la solicitud.")));
    }
}

void FunctionsService::callAi(const QByteArray& method, const QString& path, const QString& key,
                              const QByteArray& body, std::function<void(int, QByteArray)> done) {
    QNetworkRequest req(QUrl(config_.aiUrl + path));
    req.setRawHeader("x-api-key", key.toUtf8());
    req.setRawHeader("anthropic-version", "2023-06-01");
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setTransferTimeout(90000);
    QNetworkReply* reply = net_->sendCustomRequest(req, method, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        done(status, reply->readAll());
    });
}

namespace {

// What the church's members see about a failed call; never carries the key.
QString aiFailure(int status) {
    if (status == 401 || status == 403) return QStringLiteral("La clave de Claude no es válida.");
    if (status == 429 || status == 529)
        return QStringLiteral("Claude está saturado. Inténtalo en unos minutos.");
    if (status == 0) return QStringLiteral("No se pudo conectar con Claude.");
    return QStringLiteral("Claude no respondió (código %1).").arg(status);
}

QString songPrompt(const QJsonObject& b) {
    return QStringLiteral(
               "Eres un asistente para equipos de alabanza. Identifica la canción y completa sus "
               "datos. Responde SOLO con un objeto JSON con estas claves: \"encontrada\" "
               "(booleano: "
               "true solo si estás seguro de qué canción es), \"titulo\", \"artista\", \"tono\" "
               "(por ejemplo \"G\" o \"Am\"), \"bpm\" (entero o null), \"compas\" (por ejemplo "
               "\"4/4\"), \"genero\", \"etiquetas\" (lista de textos), \"letra\" (la letra con los "
               "acordes en una línea sobre cada línea de texto), \"notas\", \"youtube_url\", "
               "\"spotify_url\" (texto vacío si no los conoces).\n\nTítulo: %1\nArtista: %2\n"
               "Letra que ya tenemos:\n%3")
        .arg(b.value("titulo").toString(), b.value("artista").toString(),
             b.value("letra").toString());
}

} // namespace

std::optional<QJsonObject> proposalOf(const QByteArray& answer) {
    const QJsonObject message = parseJson(answer).value_or(QJsonObject()).toObject();
    QString text;
    for (const QJsonValue& part : message.value("content").toArray())
        if (part.toObject().value("type").toString() == "text")
            text += part.toObject().value("text").toString();
    const qsizetype from = text.indexOf(QLatin1Char('{'));
    const qsizetype to = text.lastIndexOf(QLatin1Char('}'));
    if (from < 0 || to <= from) return std::nullopt;
    const auto parsed = parseJson(text.mid(from, to - from + 1).toUtf8());
    if (!parsed || !parsed->isObject()) return std::nullopt;
    const QJsonObject o = parsed->toObject();
    QJsonObject out;
    out.insert("encontrada", o.value("encontrada").toBool(false));
    for (const char* k : {"titulo", "artista", "tono", "compas", "genero", "letra", "notas",
                          "youtube_url", "spotify_url"})
        out.insert(k, o.value(k).isString() ? o.value(k).toString() : QString());
    // A positive whole number that fits 64 bits, checked before the cast: the model may
    // answer 1e300, and casting a double out of range is undefined.
    const double bpm = o.value("bpm").isDouble() ? o.value("bpm").toDouble() : 0.0;
    const bool whole = bpm > 0 && bpm < 9223372036854775808.0 && bpm == std::trunc(bpm);
    out.insert("bpm", whole ? QJsonValue(qint64(bpm)) : QJsonValue());
    QJsonArray tags;
    for (const QJsonValue& t : o.value("etiquetas").toArray())
        if (t.isString()) tags.append(t);
    out.insert("etiquetas", tags);
    return out;
}

void FunctionsService::songs(const QJsonObject& body, const Caller& caller, const Reply& reply) {
    const QString action = body.value("accion").toString();
    const QString church = body.value("iglesia").toString();
    if (!uuidText(church)) return reply(functionError(400, QStringLiteral("Falta la iglesia.")));

    if (action == "configurar") {
        const QJsonValue given = body.value("clave");
        const QString key = given.isString() ? given.toString().trimmed() : QString();
        if (key.isEmpty()) {
            admin_.exec(
                QStringLiteral("SELECT private.configurar_claude($1::uuid, $2::uuid, NULL)"),
                {p(church), p(caller.userId)});
            return reply(HttpResponse::json(200, QJsonObject{}));
        }
        // Only an admin's key is checked with the vendor, and only a checked key is kept.
        if (rank(church, caller.userId) < 3)
            return reply(functionError(
                403, QStringLiteral(
                         "Solo un admin de la iglesia puede configurar la clave de Claude.")));
        callAi("GET", QStringLiteral("/v1/models"), key, {},
               [this, church, key, user = caller.userId, reply](int status, const QByteArray&) {
                   if (status != 200)
                       return reply(functionError(status == 401 || status == 403 ? 400 : 502,
                                                  aiFailure(status)));
                   try {
                       admin_.exec(QStringLiteral(
                                       "SELECT private.configurar_claude($1::uuid, $2::uuid, $3)"),
                                   {p(church), p(user), p(key)});
                   } catch (const DbError& e) {
                       return reply(
                           functionError(e.sqlstate == "42501" || e.sqlstate == "P0001" ? 400 : 500,
                                         e.sqlstate == "42501" || e.sqlstate == "P0001"
                                             ? e.message
                                             : QStringLiteral("No se pudo guardar la clave.")));
                   }
                   reply(HttpResponse::json(200, QJsonObject{}));
               });
        return;
    }
    if (action == "completar") {
        const QString key =
            *admin_.scalar(QStringLiteral("SELECT private.clave_claude($1::uuid, $2::uuid)"),
                           {p(church), p(caller.userId)});
        const QJsonObject request{
            {"model", config_.aiModel},
            {"max_tokens", 4096},
            {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", songPrompt(body)}}}}};
        callAi(
            "POST", QStringLiteral("/v1/messages"), key, toJson(request),
            [this, church, reply](int status, const QByteArray& answer) {
                const auto proposal = status == 200 ? proposalOf(answer) : std::nullopt;
                const QString failure =
                    status != 200 ? aiFailure(status)
                                  : QStringLiteral("Claude respondió algo que no es una canción.");
                try {
                    admin_.exec(QStringLiteral("SELECT private.registrar_uso_claude($1::uuid, $2)"),
                                {p(church), proposal ? pNull() : p(failure)});
                } catch (const DbError& e) {
                    qWarning("recording the AI use failed: %s", qPrintable(e.sqlstate));
                }
                if (!proposal) return reply(functionError(502, failure));
                reply(HttpResponse::json(200, *proposal));
            });
        return;
    }
    reply(functionError(400, QStringLiteral("Acción desconocida.")));
}

int FunctionsService::rank(const QString& church, const QString& user) {
    return admin_
        .scalar(QStringLiteral("SELECT private.rango($1::uuid, $2::uuid)"), {p(church), p(user)})
        .value_or(QStringLiteral("-1"))
        .toInt();
}

namespace {

struct Recipient {
    QString member;
    QString name;
    QString email;
    bool wantsEmail = false;
};

// One entry per member (a member may hold several assignments), in the order given.
QList<Recipient> recipients(const Result& rows) {
    QList<Recipient> out;
    QSet<QString> seen;
    for (int i = 0; i < rows.rows(); ++i) {
        const QString member = rows.text(i, "miembro_id");
        if (seen.contains(member)) continue;
        seen.insert(member);
        out.append(Recipient{member, rows.text(i, "nombre"), rows.text(i, "correo"),
                             rows.text(i, "quiere_correo") == "t" &&
                                 rows.text(i, "correos_activos") == "t"});
    }
    return out;
}

} // namespace

HttpResponse FunctionsService::notices(const QJsonObject& body, const Caller& caller) {
    const QString action = body.value("accion").toString();
    if (action == "invitar") {
        const QString church = body.value("iglesia").toString();
        if (!uuidText(church)) return functionError(400, QStringLiteral("Falta la iglesia."));
        const QString email = body.value("correo").toString().trimmed();
        const QString name = body.value("nombre").toString().trimmed();
        Transaction t(admin_);
        const QString code = *admin_.scalar(
            QStringLiteral("SELECT private.invitar($1::uuid, $2::uuid, $3, $4, $5)"),
            {p(church), p(caller.userId), p(email), p(name),
             body.value("rol").isString() ? p(body.value("rol").toString()) : pNull()});
        const QString churchName =
            admin_
                .scalar(QStringLiteral("SELECT nombre FROM public.iglesias WHERE id = $1::uuid"),
                        {p(church)})
                .value_or(QString());
        const auto member = admin_.scalar(
            QStringLiteral(
                "SELECT id FROM public.miembros WHERE iglesia_id = $1::uuid AND perfil_id IS NULL "
                "AND lower(correo) = lower($2) ORDER BY creado LIMIT 1"),
            {p(church), p(email)});
        mail_.send(
            email, QStringLiteral("Te invitaron a %1 en Velkaro Music").arg(churchName),
            QStringLiteral("Hola %1:\n\nTe invitaron a unirte a %2 en Velkaro Music. Abre la "
                           "aplicación, inicia sesión con este correo y escribe el código %3.\n")
                .arg(name.isEmpty() ? email : name, churchName, code),
            QStringLiteral("invitacion"), code);
        admin_.exec(
            QStringLiteral("SELECT private.registrar_correo($1::uuid, $2, 'invitacion', $3::uuid)"),
            {p(church), p(email), member ? p(*member) : pNull()});
        t.commit();
        return HttpResponse::json(200, QJsonObject{{"enviado", true}, {"codigo", code}});
    }
    if (action == "asignaciones" || action == "cambio") {
        const QString event = body.value("evento").toString();
        if (!uuidText(event)) return functionError(400, QStringLiteral("Falta el evento."));
        Transaction t(admin_);
        Result info = admin_.exec(
            QStringLiteral(
                "SELECT e.iglesia_id, e.titulo, i.nombre, to_char(e.inicio AT TIME ZONE "
                "i.zona_horaria, "
                "'YYYY-MM-DD HH24:MI') FROM public.eventos e JOIN public.iglesias i ON i.id = "
                "e.iglesia_id WHERE e.id = $1::uuid"),
            {p(event)});
        if (info.rows() == 0)
            return functionError(
                404,
                QStringLiteral("No se encontró el evento. Vuelve a cargar e inténtalo otra vez."));
        const QString church = info.text(0, 0);
        const QString title = info.text(0, 1);
        const QString churchName = info.text(0, 2);
        QString subject;
        QString text;
        QString kind;
        Result rows;
        if (action == "asignaciones") {
            const QJsonValue day = body.value("dia");
            const QString when = day.isString() ? day.toString() : info.text(0, 3).left(10);
            rows = admin_.exec(
                QStringLiteral(
                    "SELECT * FROM private.asignaciones_por_avisar($1::uuid, $2::date, $3::uuid)"),
                {p(event), day.isString() ? p(day.toString()) : pNull(), p(caller.userId)});
            for (int i = 0; i < rows.rows(); ++i)
                admin_.exec(QStringLiteral("SELECT private.marcar_avisada($1::uuid, $2)"),
                            {p(rows.text(i, "asignacion_id")), p(rows.text(i, "firma"))});
            subject = QStringLiteral("Tienes una asignación: %1").arg(title);
            text =
                QStringLiteral("Te asignaron en %1 (%2) el %3. Abre Velkaro Music para confirmar o "
                               "declinar.\n")
                    .arg(title, churchName, when);
            kind = QStringLiteral("asignacion");
        } else {
            const bool cancelled = body.value("tipo").toString() == "cancelado";
            rows = admin_.exec(
                QStringLiteral("SELECT * FROM private.avisados_de_evento($1::uuid, $2::uuid)"),
                {p(event), p(caller.userId)});
            subject = cancelled ? QStringLiteral("Se canceló: %1").arg(title)
                                : QStringLiteral("Cambió: %1").arg(title);
            text =
                cancelled
                    ? QStringLiteral("%1 de %2 se canceló.\n").arg(title, churchName)
                    : QStringLiteral("%1 de %2 cambió. Abre Velkaro Music para ver los detalles.\n")
                          .arg(title, churchName);
            kind = cancelled ? QStringLiteral("cancelado") : QStringLiteral("cambio");
        }
        qint64 sent = 0;
        QJsonArray without;
        for (const Recipient& r : recipients(rows)) {
            if (!r.wantsEmail) {
                without.append(r.name);
                continue;
            }
            mail_.send(r.email, subject, QStringLiteral("Hola %1:\n\n").arg(r.name) + text, kind);
            admin_.exec(
                QStringLiteral("SELECT private.registrar_correo($1::uuid, $2, $3, $4::uuid)"),
                {p(church), p(r.email), p(kind), p(r.member)});
            ++sent;
        }
        t.commit();
        return HttpResponse::json(
            200, QJsonObject{{"enviados", sent}, {"fallidos", 0}, {"sinCorreo", without}});
    }
    return functionError(400, QStringLiteral("Acción desconocida."));
}

void FunctionsService::sendAnnouncements() {
    try {
        Transaction t(admin_);
        Result owed = admin_.exec(QStringLiteral(
            "SELECT anuncio_id, iglesia_id FROM private.tomar_anuncios_por_enviar()"));
        for (int i = 0; i < owed.rows(); ++i) {
            const QString id = owed.text(i, 0);
            const QString church = owed.text(i, 1);
            Result a = admin_.exec(
                QStringLiteral(
                    "SELECT n.titulo, n.contenido, i.nombre FROM public.anuncios n "
                    "JOIN public.iglesias i ON i.id = n.iglesia_id WHERE n.id = $1::uuid"),
                {p(id)});
            if (a.rows() == 0) continue;
            Result rows = admin_.exec(
                QStringLiteral("SELECT * FROM private.destinatarios_anuncio($1::uuid)"), {p(id)});
            for (const Recipient& r : recipients(rows)) {
                if (!r.wantsEmail) continue;
                mail_.send(r.email,
                           QStringLiteral("Anuncio de %1: %2").arg(a.text(0, 2), a.text(0, 0)),
                           QStringLiteral("Hola %1:\n\n%2\n").arg(r.name, a.text(0, 1)),
                           QStringLiteral("anuncio"));
                admin_.exec(
                    QStringLiteral(
                        "SELECT private.registrar_correo($1::uuid, $2, 'anuncio', $3::uuid)"),
                    {p(church), p(r.email), p(r.member)});
            }
        }
        t.commit();
    } catch (const DbError& e) {
        qWarning("sending announcements failed: %s %s", qPrintable(e.sqlstate),
                 qPrintable(e.message));
    }
}

} // namespace backend
