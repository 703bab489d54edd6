#pragma once

#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Publication.h"

#include "backend/server/WebSocket.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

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
// A join's membership check runs on a worker, never on the event loop; like the hosted service,
// a socket holds at most kMaxChannels channels and joins at most kMaxJoinsPerSecond a second;
// one that sends more than kMaxMessagesPerSecond frames a second is closed as a flood.
class Realtime : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 100;
    static constexpr int kMaxJoinsPerSecond = 100;
    static constexpr int kMaxMessagesPerSecond = 1000;
    // Statements over a connection with the database owner's rights.
    using Work = std::function<void(Connection&)>;
    // Runs work off the event loop (on a worker).
    using Runner = std::function<void(Work)>;

    Realtime(const Config& config, QObject* parent = nullptr);
    ~Realtime() override;
    // Opens the listening connection; throws when the database cannot be reached. Joins check
    // membership through `runner`.
    void start(Runner runner);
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
        quint64 serial = 0;  // tells a later socket at the same address apart
        bool arrays = false; // protocol 2.0.0 frames
        std::map<QString, Channel> channels;
        // Joins waiting for their membership check, by topic: the join_ref that asked last.
        std::map<QString, QString> joining;
        qint64 window = 0; // the second the messages and joins below were counted in
        int messages = 0;
        int joins = 0;
        bool closing = false; // closed for a flood: what still arrives is dropped
    };
    // A join whose membership check came back: it completes after the publication was read.
    struct Admitted {
        WebSocket* socket;
        quint64 serial;
        QString topic;
        QJsonValue joinRef, ref;
        Channel channel;
        QJsonArray answer;
    };

    void receive(WebSocket* socket, const QString& text);
    void send(Client& c, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonObject& payload);
    void join(Client& c, const QString& topic, const QJsonValue& joinRef, const QJsonValue& ref,
              const QJsonObject& payload);
    void admit(Client& c, const QString& topic, const QJsonValue& joinRef, const QJsonValue& ref,
               const Channel& ch, const QJsonArray& answer);
    void checked(Admitted a, bool member);
    void admitOwed();
    void close(Client& c, const QString& topic, const QString& reason);
    void open();
    void readNotices();
    void retry();
    // After the database was away: changes committed meanwhile were never read, so every
    // channel with database changes hears that they flow again and reads afresh.
    void reportGap();
    // The database subscription of a channel is (again) in place.
    void confirmSubscribed(Client& c, const QString& topic, const Channel& ch);
    void readPublication();
    void deliver(const QJsonObject& change);
    static bool activeMember(Connection& db, const QString& church, const QString& user);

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
    Runner runner_;
    std::vector<Admitted> owed_; // admitted joins waiting for the next read of the publication
    int nextId_ = 1;
    quint64 nextSerial_ = 1;
};

} // namespace backend
