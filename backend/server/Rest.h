#pragma once

#include "backend/server/Caller.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Http.h"

namespace backend {

// The PostgREST subset under /rest/v1: requests become parameterised SQL over the public
// schema, run as the caller's role, so the database's access rules decide.
class RestService {
public:
    RestService(const Config& config, Connection& requests, Connection& catalogue)
        : config_(config)
        , db_(requests)
        , catalogue_(catalogue) {}

    // `path` is what follows /rest/v1/.
    HttpResponse handle(const HttpRequest& r, const QString& path, const Caller& caller);

    // The PostgREST error body and status for a database error.
    static HttpResponse dbError(const DbError& e, const Caller& caller);
    static HttpResponse error(int status, const QString& code, const QString& message,
                              const QString& details = {}, const QString& hint = {});

private:
    const Config& config_;
    Connection& db_;
    Connection& catalogue_;
};

} // namespace backend
