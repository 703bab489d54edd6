#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Publication.h"

#include "backend/server/WebSocket.h"
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace backend {

// Phoenix channels over a WebSocket, as the hosted realtime service speaks them: a client joins
// "realtime:iglesia-<id>" with its access token and hears of every row change of that church.
// Changes are read, as the hosted service reads them, from the tables in the publication
// supabase_realtime (several times a second, and at once when a notice on the database channel
// "realtime_cambios" says something changed); each one is delivered only to subscribers who
// are still active members of that church, checked again at delivery. Unlike the hosted
// service, which sends a deletion (only the row's key) to every subscriber, deletions go to
// the row's church alone: the published tables log whole old rows here (PublicationReader).
class Realtime : public QObject {
    Q_OBJECT
public:
    Realtime(const Config& config, QObject* parent = nullptr);
    ~Realtime() override;
    // Opens the listening connection; throws when the database cannot be reached.
    void start();
    void accept(std::unique_ptr<WebSocket> socket);

Q_SIGNALS:
    // An announcement saved with "avisar" waits for its e-mails.
    void announcementsOwed();

private:
    struct Channel {
        QString joinRef;
        QString church; // empty for channels that carry no database changes
        QString userId;
        qint64 expires = 0;
        QList<QJsonObject> changes; // {"id", "event", "schema", "table"}
    };
    struct Client {
        std::unique_ptr<WebSocket> socket;
        bool arrays = false; // protocol 2.0.0 frames
        std::map<QString, Channel> channels;
    };

    void receive(WebSocket* socket, const QString& text);
    void send(Client& c, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonObject& payload);
    void join(Client& c, const QString& topic, const QJsonValue& joinRef, const QJsonValue& ref,
              const QJsonObject& payload);
    void close(Client& c, const QString& topic, const QString& reason);
    void readNotices();
    void retry();
    // After the database was away: changes committed meanwhile were never read, so every
    // channel with database changes hears that they flow again and reads afresh.
    void reportGap();
    // The database subscription of a channel is (again) in place.
    void confirmSubscribed(Client& c, const QString& topic, const Channel& ch);
    void readPublication();
    void deliver(const QJsonObject& change);
    bool activeMember(const QString& church, const QString& user);

    const Config& config_;
    // Connections of its own, so delivery never waits behind a request's statement: one
    // for membership checks, one that holds the replication slot the changes are read from.
    Connection members_;
    Connection changes_;
    std::unique_ptr<Connection> listen_;
    QSocketNotifier* notifier_ = nullptr;
    PublicationReader publication_;
    QTimer* poll_;
    std::map<WebSocket*, Client> clients_;
    int nextId_ = 1;
};

} // namespace backend
