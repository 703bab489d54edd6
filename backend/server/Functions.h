#pragma once

#include "backend/server/Caller.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"
#include "backend/server/Mail.h"

#include <QObject>

class QNetworkAccessManager;

namespace backend {

// The server-side functions under /functions/v1: "avisos" (notices by e-mail) and
// "canciones-ia" (the song assistant, which forwards to the AI vendor with the church's key).
// Failures answer a non-2xx status with {"error": "<Spanish sentence>"}.
class FunctionsService : public QObject {
    Q_OBJECT
public:
    FunctionsService(const Config& config, Connection& admin, Mailer& mail,
                     QObject* parent = nullptr);
    void handle(const HttpRequest& r, const QString& name, const Caller& caller,
                const Reply& reply);
    // Mails the announcements whose notice is owed (saved with "avisar").
    void sendAnnouncements();

private:
    void songs(const QJsonObject& body, const Caller& caller, const Reply& reply);
    HttpResponse notices(const QJsonObject& body, const Caller& caller);
    // The caller's rank in the church: 3 admin ... 0 colaborador, -1 not an active member.
    int rank(const QString& church, const QString& user);
    void callAi(const QByteArray& method, const QString& path, const QString& key,
                const QByteArray& body, std::function<void(int, QByteArray)> done);

    const Config& config_;
    Connection& admin_;
    Mailer& mail_;
    QNetworkAccessManager* net_;
};

HttpResponse functionError(int status, const QString& message);
// The song proposal inside the AI vendor's answer, with every key in its expected type;
// nothing when the answer holds no JSON object.
std::optional<QJsonObject> proposalOf(const QByteArray& answer);

} // namespace backend
