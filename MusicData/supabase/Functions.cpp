#include "MusicData/supabase/Functions.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonDocument>

namespace supabase {

FunctionsClient::FunctionsClient(Client& client)
    : client_(&client) {}

QCoro::Task<HttpResponse> FunctionsClient::invoke(QString name, QJsonObject body,
                                                  CancelToken cancel) const {
    HttpRequest httpRequest;
    httpRequest.method = "POST";
    httpRequest.url = client_->functionsUrl();
    httpRequest.url.setPath(httpRequest.url.path() + QLatin1Char('/') +
                                QString::fromLatin1(QUrl::toPercentEncoding(name)),
                            QUrl::StrictMode);
    httpRequest.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    httpRequest.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    HttpResponse answer = co_await client_->send(std::move(httpRequest), std::move(cancel));
    if (answer.status < 200 || answer.status >= 300) {
        if (answer.header("x-relay-error").trimmed().toLower() == "true")
            throw RelayError(answer.status, std::move(answer.body));
        throw FunctionError(answer.status, std::move(answer.body));
    }
    co_return answer;
}

} // namespace supabase
