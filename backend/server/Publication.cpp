#include "backend/server/Publication.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QtEndian>

namespace backend {

// One slot per server (tests start a second server on the same database), held by its
// connection: a temporary slot ends with it and keeps no log back after the server is gone.
static QString slotName() {
    return QStringLiteral("velkaro_realtime_%1").arg(QCoreApplication::applicationPid());
}

void PublicationReader::open() {
    db_.exec(QStringLiteral("SELECT pg_create_logical_replication_slot($1, 'pgoutput', true) "
                            "WHERE NOT EXISTS (SELECT 1 FROM pg_replication_slots "
                            "WHERE slot_name = $1 AND active_pid = pg_backend_pid())"),
             {p(slotName())});
    Result published = db_.exec(QStringLiteral(
        "SELECT t.schemaname, t.tablename FROM pg_publication_tables t "
        "JOIN pg_class c ON c.oid = format('%I.%I', t.schemaname, t.tablename)::regclass "
        "WHERE t.pubname = 'supabase_realtime' AND c.relreplident <> 'f'"));
    for (int i = 0; i < published.rows(); ++i)
        logWholeRows(published.text(i, 0), published.text(i, 1));
}

void PublicationReader::logWholeRows(const QString& schema, const QString& table) {
    try {
        db_.exec(QStringLiteral("ALTER TABLE %1.%2 REPLICA IDENTITY FULL")
                     .arg(Connection::quoteIdent(schema), Connection::quoteIdent(table)));
    } catch (const DbError& e) {
        qWarning("realtime: cannot log whole rows of %s.%s: %s", qPrintable(schema),
                 qPrintable(table), qPrintable(e.message));
    }
}

QList<QJsonObject> PublicationReader::read(int upTo, bool* more) {
    Result r = db_.exec(QStringLiteral("SELECT data FROM pg_logical_slot_get_binary_changes($1, "
                                       "NULL, $2::int, 'proto_version', '1', "
                                       "'publication_names', 'supabase_realtime')"),
                        {p(slotName()), upTo > 0 ? p(qint64(upTo)) : pNull()});
    if (more) *more = upTo > 0 && r.rows() >= upTo;
    QList<QByteArray> messages;
    for (int i = 0; i < r.rows(); ++i) {
        // bytea in its text form: \x and hex digits.
        const QByteArray text = r.bytes(i, 0);
        messages.append(QByteArray::fromHex(text.startsWith("\\x") ? text.mid(2) : text));
    }
    return decode(messages);
}

namespace {

// Reads pgoutput's big-endian fields; a message cut short leaves `ok` false.
struct Reader {
    const QByteArray& b;
    qsizetype at = 0;
    bool ok = true;

    bool has(qsizetype n) {
        ok = ok && at + n <= b.size();
        return ok;
    }
    quint8 byte() { return has(1) ? quint8(b[at++]) : 0; }
    template <typename T> T number() {
        if (!has(qsizetype(sizeof(T)))) return 0;
        const T v = qFromBigEndian<T>(b.constData() + at);
        at += qsizetype(sizeof(T));
        return v;
    }
    quint16 u16() { return number<quint16>(); }
    quint32 u32() { return number<quint32>(); }
    qint64 i64() { return number<qint64>(); }
    QString string() {
        const qsizetype end = b.indexOf('\0', at);
        if (end < 0) {
            ok = false;
            return {};
        }
        const QString s = QString::fromUtf8(b.constData() + at, end - at);
        at = end + 1;
        return s;
    }
    // A tuple: column values in text form, null or unchanged ones as null strings.
    QList<QString> tuple() {
        QList<QString> values;
        const quint16 n = u16();
        for (quint16 i = 0; ok && i < n; ++i) {
            const char kind = char(byte());
            if (kind == 't') {
                const quint32 len = u32();
                if (!has(qsizetype(len))) break;
                values.append(QString::fromUtf8(b.constData() + at, qsizetype(len)));
                at += qsizetype(len);
            } else {
                values.append(QString());
            }
        }
        return values;
    }
};

// Microseconds since 2000-01-01 UTC, as the realtime service writes commit times.
QString timestamp(qint64 micros) {
    static const qint64 epoch2000 =
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(epoch2000 + micros / 1000, Qt::UTC);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
           QStringLiteral("%1Z").arg(((micros % 1000000) + 1000000) % 1000000, 6, 10,
                                     QLatin1Char('0'));
}

} // namespace

QList<QJsonObject> PublicationReader::decode(const QList<QByteArray>& messages) {
    QList<QJsonObject> out;
    for (const QByteArray& m : messages) {
        Reader r{m};
        const char kind = char(r.byte());
        if (kind == 'B') {
            r.i64(); // final LSN
            commitTime_ = timestamp(r.i64());
        } else if (kind == 'R') {
            const quint32 id = r.u32();
            Relation rel;
            rel.schema = r.string();
            rel.name = r.string();
            // A table published since the start: its later deletions name their church.
            if (char(r.byte()) != 'f' && r.ok && !relations_.contains(id))
                logWholeRows(rel.schema, rel.name);
            const quint16 n = r.u16();
            for (quint16 i = 0; r.ok && i < n; ++i) {
                r.byte(); // flags
                rel.columns.append(r.string());
                r.u32(); // type
                r.u32(); // type modifier
            }
            if (r.ok) relations_.insert(id, rel);
        } else if (kind == 'I' || kind == 'U' || kind == 'D') {
            const auto rel = relations_.constFind(r.u32());
            if (rel == relations_.constEnd()) continue;
            QList<QString> values;
            // An update may carry the old key or row before the new one; a deletion carries
            // only the old key (or row).
            char part = char(r.byte());
            if (kind == 'U' && (part == 'K' || part == 'O')) {
                r.tuple();
                part = char(r.byte());
            }
            values = r.tuple();
            if (!r.ok) continue;
            const QString column = rel->name == QLatin1String("iglesias")
                                       ? QStringLiteral("id")
                                       : QStringLiteral("iglesia_id");
            const qsizetype at = rel->columns.indexOf(column);
            const QString church = at >= 0 && at < values.size() ? values[at] : QString();
            QJsonObject change{{"schema", rel->schema},
                               {"table", rel->name},
                               {"type", kind == 'I'   ? "INSERT"
                                        : kind == 'U' ? "UPDATE"
                                                      : "DELETE"},
                               {"commit_timestamp", commitTime_}};
            if (!church.isNull()) change.insert("iglesia_id", church);
            out.append(change);
        }
    }
    return out;
}

} // namespace backend
