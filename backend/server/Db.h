#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

struct pg_conn;
struct pg_result;

namespace backend {

// An error reported by PostgreSQL, with the fields PostgREST passes to clients.
struct DbError : std::runtime_error {
    QString sqlstate;
    QString message;
    QString detail;
    QString hint;
    DbError(QString state, QString msg, QString det, QString hnt)
        : std::runtime_error(msg.toStdString())
        , sqlstate(std::move(state))
        , message(std::move(msg))
        , detail(std::move(det))
        , hint(std::move(hnt)) {}
};

// One statement parameter: text form, or SQL NULL.
using Param = std::optional<QByteArray>;
using Params = std::vector<Param>;

inline Param p(const QString& s) {
    return s.toUtf8();
}
inline Param p(const QByteArray& s) {
    return s;
}
inline Param p(const char* s) {
    return QByteArray(s);
}
inline Param p(qint64 n) {
    return QByteArray::number(n);
}
inline Param p(bool b) {
    return QByteArray(b ? "true" : "false");
}
inline Param pNull() {
    return std::nullopt;
}
inline Param p(const std::optional<QString>& s) {
    return s ? Param(s->toUtf8()) : Param(std::nullopt);
}

// The rows of one statement, every value in text form.
class Result {
public:
    Result() = default;
    explicit Result(pg_result* r);
    Result(Result&& o) noexcept
        : r_(o.r_) {
        o.r_ = nullptr;
    }
    Result& operator=(Result&& o) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result();

    int rows() const;
    int columns() const;
    bool isNull(int row, int col) const;
    QString text(int row, int col) const;
    QByteArray bytes(int row, int col) const;
    // Value by column name; empty when missing or null.
    QString text(int row, const char* column) const;
    bool isNull(int row, const char* column) const;
    bool boolean(int row, int col) const { return text(row, col) == QLatin1String("t"); }
    qint64 affected() const;

private:
    int column(const char* name) const;
    pg_result* r_ = nullptr;
};

// One libpq connection. Every statement is sent with bound parameters; the SQL text is
// always the program's own.
class Connection {
public:
    explicit Connection(QByteArray conninfo);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open();
    bool isOpen() const;
    Result exec(const QString& sql, const Params& params = {});
    // Runs `sql` and gives the first column of the first row, or nothing without rows.
    std::optional<QString> scalar(const QString& sql, const Params& params = {});
    pg_conn* raw() const { return conn_; }
    // Quote an identifier the way PostgreSQL reads it back unchanged.
    static QString quoteIdent(const QString& name);

private:
    // Opens a connection that is missing, broken, or was closed by the server while idle.
    void ensureOpen();
    bool closedByServer();
    // Sends one statement and waits for its result; `sent` says whether it left at all.
    pg_result* send(const QByteArray& text, const Params& params, bool& sent);
    QByteArray conninfo_;
    pg_conn* conn_ = nullptr;
};

// BEGIN on construction; ROLLBACK unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

} // namespace backend
