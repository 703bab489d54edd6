#include "MusicData/supabase/Functions.h"

#include "MusicData/supabase/Client.h"
#include "MusicData/supabase/Errors.h"

#include <QJsonDocument>

namespace supabase {

FunctionsClient::FunctionsClient(Client& client)
    : client_(&client) {}

QCoro::Task<HttpResponse> FunctionsClient::invoke(QString name, QJsonObject body,
                                                  CancelToken cancel) const {
    HttpRequest peticion;
    peticion.method = "POST";
    peticion.url = client_->functionsUrl();
    peticion.url.setPath(peticion.url.path() + QLatin1Char('/') +
                             QString::fromLatin1(QUrl::toPercentEncoding(name)),
                         QUrl::StrictMode);
    peticion.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    peticion.headers.append({QByteArrayLiteral("Content-Type"), "application/json"});
    HttpResponse respuesta = co_await client_->send(std::move(peticion), std::move(cancel));
    if (respuesta.status < 200 || respuesta.status >= 300) {
        if (respuesta.header("x-relay-error").trimmed().toLower() == "true")
            throw ErrorRelay(respuesta.status, std::move(respuesta.body));
        throw ErrorFuncionHttp(respuesta.status, std::move(respuesta.body));
    }
    co_return respuesta;
}

} // namespace supabase
