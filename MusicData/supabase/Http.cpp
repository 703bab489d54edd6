#include "MusicData/supabase/Http.h"

#include "MusicData/supabase/Errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

namespace supabase {

namespace {

// Qt's own texts ("Connection refused", "Host x not found") are English and mention none of
// the phrases users are shown messages for, so every failure gets our own sentence.
ErrorRed errorDeRed(QNetworkReply::NetworkError codigo) {
    using E = QNetworkReply::NetworkError;
    switch (codigo) {
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::UnknownNetworkError:
        return ErrorRed(ErrorRed::Tipo::sinConexion, QStringLiteral("Sin conexión a internet."));
    case E::TimeoutError:
    case E::OperationCanceledError: // what the transfer time-out reports
    case E::ProxyTimeoutError:
        return ErrorRed(ErrorRed::Tipo::tiempoAgotado,
                        QStringLiteral("El servidor tardó demasiado en responder. "
                                       "Inténtalo otra vez."));
    case E::SslHandshakeFailedError:
        return ErrorRed(ErrorRed::Tipo::conexionSegura,
                        QStringLiteral("No se pudo establecer una conexión segura con el "
                                       "servidor."));
    default:
        return ErrorRed(ErrorRed::Tipo::otro,
                        QStringLiteral("No se pudo hablar con el servidor (error de red %1).")
                            .arg(int(codigo)));
    }
}

// Ends the link between a reply and its token and lets Qt delete the reply, also when the
// coroutine frame is torn down by an exception.
struct Respuesta {
    QNetworkReply* reply;
    std::shared_ptr<int> enCurso;
    QMetaObject::Connection enlace;
    Respuesta(QNetworkReply* r, std::shared_ptr<int> c)
        : reply(r)
        , enCurso(std::move(c)) {
        ++*enCurso;
    }
    ~Respuesta() {
        QObject::disconnect(enlace);
        reply->deleteLater();
        --*enCurso;
    }
    Respuesta(const Respuesta&) = delete;
    Respuesta& operator=(const Respuesta&) = delete;
};

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [clave, valor] : headers) {
        if (clave.compare(name, Qt::CaseInsensitive) == 0) return valor;
    }
    return {};
}

HttpClient::HttpClient(std::chrono::milliseconds timeout)
    : timeout_(timeout)
    , network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancelToken cancel) {
    if (cancel && cancel->isCancelled()) throw Cancelado();

    QNetworkRequest peticion(request.url);
    for (const auto& [clave, valor] : request.headers)
        peticion.setRawHeader(clave, valor);
    peticion.setTransferTimeout(int(timeout_.count()));

    QNetworkReply* reply =
        request.body.isEmpty() && request.method == "GET"
            ? network_->get(peticion)
            : network_->sendCustomRequest(peticion, request.method, request.body);
    Respuesta respuesta(reply, inFlight_);
    if (cancel) {
        // Queued: the abort never runs inside whoever called cancel().
        respuesta.enlace = QObject::connect(
            cancel.get(), &Cancellation::cancelled, reply, [reply] { reply->abort(); },
            Qt::QueuedConnection);
    }

    co_await reply;

    if (cancel && cancel->isCancelled()) throw Cancelado();
    // Connection and proxy failures (codes below 200) lose the answer even when a status
    // line came: the body may be cut short.
    const auto codigo = reply->error();
    const QVariant estado = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if ((codigo != QNetworkReply::NoError && int(codigo) < 200) || !estado.isValid())
        throw errorDeRed(codigo);

    HttpResponse resultado;
    resultado.status = estado.toInt();
    resultado.headers = reply->rawHeaderPairs();
    resultado.body = reply->readAll();
    co_return resultado;
}

} // namespace supabase
