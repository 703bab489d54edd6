#pragma once

#include "MusicData/supabase/Http.h"

#include <QJsonObject>
#include <QString>

namespace supabase {

class Client;

// The server-side functions (/functions/v1). A plain value over the client.
class FunctionsClient {
public:
    explicit FunctionsClient(Client& client);

    // POST /functions/v1/<name> with the object as JSON. A 2xx answer is returned; any other
    // status throws FunctionError with the status and the body as received, or RelayError
    // when the relay itself failed (header x-relay-error: true).
    QCoro::Task<HttpResponse> invoke(QString name, QJsonObject body, CancelToken cancel = {}) const;

private:
    Client* client_;
};

} // namespace supabase
