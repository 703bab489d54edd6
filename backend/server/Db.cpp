#include "backend/server/Db.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace backend {

Result::Result(pg_result* r)
    : r_(r) {}

Result& Result::operator=(Result&& o) noexcept {
    if (this != &o) {
        if (r_) PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}

Result::~Result() {
    if (r_) PQclear(r_);
}

int Result::rows() const {
    return r_ ? PQntuples(r_) : 0;
}
int Result::columns() const {
    return r_ ? PQnfields(r_) : 0;
}
bool Result::isNull(int row, int col) const {
    return PQgetisnull(r_, row, col) != 0;
}

QString Result::text(int row, int col) const {
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}

QByteArray Result::bytes(int row, int col) const {
    return QByteArray(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}

int Result::column(const char* name) const {
    return r_ ? PQfnumber(r_, name) : -1;
}

QString Result::text(int row, const char* name) const {
    const int c = column(name);
    if (c < 0 || row >= rows() || isNull(row, c)) return {};
    return text(row, c);
}

bool Result::isNull(int row, const char* name) const {
    const int c = column(name);
    return c < 0 || row >= rows() || isNull(row, c);
}

qint64 Result::affected() const {
    const char* n = r_ ? PQcmdTuples(r_) : "";
    return n && *n ? QByteArray(n).toLongLong() : 0;
}

Connection::Connection(QByteArray conninfo)
    : conninfo_(std::move(conninfo)) {}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

void Connection::open() {
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(conninfo_.constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError(QStringLiteral("08006"), msg, {}, {});
    }
    PQsetClientEncoding(conn_, "UTF8");
    // Times go out in UTC, as the hosted service writes them.
    PQclear(PQexec(conn_, "SET TIME ZONE 'UTC'"));
}

bool Connection::isOpen() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void Connection::ensureOpen() {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || closedByServer()) open();
}

bool Connection::closedByServer() {
    // Only between transactions: a connection in the middle of one cannot be swapped anyway.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
    // An idle connection gets nothing unasked but notifications and, when the server ends it
    // (a restart, an administrator), its last error and the end of the stream. Looking at what
    // waits tells which, without a round trip.
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    // libpq keeps what it reads (notifications stay for PQnotifies); an ended stream fails
    // here, or leaves its end behind the last message.
    if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) return true;
    char probe = 0;
    return recv(fd.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

static QString field(pg_result* r, int code) {
    const char* v = PQresultErrorField(r, code);
    return v ? QString::fromUtf8(v) : QString();
}

pg_result* Connection::send(const QByteArray& text, const Params& params, bool& sent) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    for (const Param& v : params) {
        values.push_back(v ? v->constData() : nullptr);
        lengths.push_back(v ? int(v->size()) : 0);
    }
    sent = PQsendQueryParams(conn_, text.constData(), int(params.size()), nullptr, values.data(),
                             lengths.data(), nullptr, 0) != 0;
    if (!sent) return nullptr;
    // The last result is the statement's; earlier ones only on a multi-statement text.
    pg_result* last = nullptr;
    while (pg_result* r = PQgetResult(conn_)) {
        if (last) PQclear(last);
        last = r;
    }
    return last;
}

Result Connection::exec(const QString& sql, const Params& params) {
    ensureOpen();
    const QByteArray text = sql.toUtf8();
    // Whether the statement may run again on a new connection when this one turns out lost:
    // outside a transaction, and either it never left (the send failed) or it starts one,
    // which changes nothing by itself.
    const bool idle = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    bool sent = false;
    pg_result* r = send(text, params, sent);
    const bool lost = PQstatus(conn_) == CONNECTION_BAD;
    if (lost && idle && (!sent || sql == QLatin1String("BEGIN"))) {
        if (r) PQclear(r);
        r = nullptr;
        open();
        r = send(text, params, sent);
    }
    const auto status = PQresultStatus(r);
    if (r && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return Result(r);
    const QString why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    DbError e = r ? DbError(field(r, PG_DIAG_SQLSTATE), field(r, PG_DIAG_MESSAGE_PRIMARY),
                            field(r, PG_DIAG_MESSAGE_DETAIL), field(r, PG_DIAG_MESSAGE_HINT))
                  : DbError(QStringLiteral("08006"), why, {}, {});
    // A lost connection's result carries no fields: the reason is the connection's.
    if (e.sqlstate.isEmpty()) e.sqlstate = QStringLiteral("08006");
    if (e.message.isEmpty()) {
        e = DbError(e.sqlstate,
                    why.isEmpty() ? QStringLiteral("the database connection was lost") : why,
                    e.detail, e.hint);
    }
    if (r) PQclear(r);
    throw e;
}

std::optional<QString> Connection::scalar(const QString& sql, const Params& params) {
    Result r = exec(sql, params);
    if (r.rows() == 0 || r.columns() == 0 || r.isNull(0, 0)) return std::nullopt;
    return r.text(0, 0);
}

QString Connection::quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

Transaction::Transaction(Connection& c)
    : c_(c) {
    c_.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        c_.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A broken connection has no transaction left to end.
    }
}

void Transaction::commit() {
    c_.exec(QStringLiteral("COMMIT"));
    done_ = true;
}

} // namespace backend
