#pragma once

#include "backend/server/Db.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

namespace backend {

// The row changes of the tables in the publication supabase_realtime, read as the hosted
// realtime service reads them: from a logical replication slot with the pgoutput plugin.
// Each change becomes {"schema", "table", "type", "iglesia_id", "commit_timestamp"}; the
// church is the row's "iglesia_id" (its "id" for iglesias), missing where the row has none.
// So that a deletion names its church too, the local database logs the whole old row of every
// published table (replica identity full), where the hosted one logs only the primary key.
class PublicationReader {
public:
    explicit PublicationReader(Connection& db)
        : db_(db) {}
    // Creates the slot when it does not exist (changes made before are not read), and logs
    // whole old rows for the published tables.
    void open();
    // The changes committed since the last call, in commit order: every one, or when `upTo` is
    // given, whole transactions until about that many messages were read (`more` then says
    // whether the read stopped there).
    QList<QJsonObject> read(int upTo = 0, bool* more = nullptr);
    // Decodes pgoutput messages (protocol version 1), one per element; the relations they
    // describe are kept for later calls.
    QList<QJsonObject> decode(const QList<QByteArray>& messages);

private:
    struct Relation {
        QString schema;
        QString name;
        QStringList columns;
    };
    void logWholeRows(const QString& schema, const QString& table);
    Connection& db_;
    QMap<quint32, Relation> relations_;
    QString commitTime_;
};

} // namespace backend
