#pragma once

#include "backend/server/ClientAddress.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Publication.h"

#include "backend/server/WebSocket.h"
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace backend {

// Phoenix channels over a WebSocket, as the hosted realtime service speaks them: a client joins
// "realtime:iglesia-<id>" with its access token and hears of every row change of that church.
// Changes are read, as the hosted service reads them, from the tables in the publication
// supabase_realtime (several times a second, and at once when a notice on the database channel
// "realtime_cambios" says something changed); each one is delivered only to subscribers who
// still read that church (as members), checked again for every batch of changes. Unlike
// the hosted service, which sends a deletion (only the row's key) to every subscriber,
// deletions go to the row's church alone: the published tables log whole old rows here
// (PublicationReader).
// No statement runs on the event loop, which answers every HTTP request: a join's membership
// check runs on a worker; the publication is read, and the batch's members resolved, on a
// thread of realtime's own, which hands back finished frames a bounded slice at a time and
// reads no further until the event loop has written them. Like the hosted service, a socket
// holds at most kMaxChannels channels and joins at most kMaxJoinsPerSecond a second, and the
// project's sockets and joins a second are bounded, in all, for each client address and for
// each user (Config); a socket that sends more than WebSocket::maxFramesPerSecond frames a
// second is closed as a flood. Sockets of nobody (no member's join passed on them) never keep
// a member out: at a bound one of them makes room, and one that joins nothing soon is closed.
// Nor does one user (anyone may sign up and make a church): when every socket at a bound is a
// member's, the oldest of the user holding the most makes room, while that user holds more
// than one.
class Realtime : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 100;
    static constexpr int kMaxJoinsPerSecond = 100;
    // Statements over a connection with the database owner's rights.
    using Work = std::function<void(Connection&)>;
    // Runs work off the event loop (on a worker).
    using Runner = std::function<void(Work)>;

    // Changes read from the publication at once, about: whole transactions are read, so one
    // larger than this still comes in one read.
    static constexpr int kReadAtOnce = 2000;
    // Frames the realtime thread hands to the event loop at once, in bytes, about.
    static constexpr qsizetype kSliceBytes = 512 * 1024;

    Realtime(const Config& config, QObject* parent = nullptr);
    // Stops the realtime thread (after the statement it runs, if any).
    ~Realtime() override;
    // Opens the database connections; throws when the database cannot be reached. Joins check
    // membership through `runner`, which runs work off the event loop.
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
        QString sessionId; // the token's session: the channel closes when it ends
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
        qint64 window = 0; // the second the joins below were counted in
        int joins = 0;
        // Users who joined on this socket: it counts among each one's connections.
        std::set<QString> users;
        ClientAddress address; // its client's, as the bounds of one address count it
        // A member's join passed on it: until then the socket belongs to nobody, and at a
        // bound it makes room for one that may be a member's.
        bool member = false;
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
    // A channel with database changes as the realtime thread sees it for one read: plain
    // copies, so nothing the event loop changes meanwhile is read there.
    struct Wanted {
        qint64 id = 0;
        QString event, table;
    };
    struct Subscriber {
        WebSocket* socket = nullptr;
        quint64 serial = 0;
        bool arrays = false;
        QString topic, joinRef, church, userId, sessionId;
        std::vector<Wanted> wanted;
    };
    using Subscribers = std::shared_ptr<const std::vector<Subscriber>>;
    // One frame for one channel, ready to write.
    struct Delivery {
        WebSocket* socket = nullptr;
        quint64 serial = 0;
        QString topic, joinRef;
        QByteArray frame;
        // No frame: the channel's user is no longer a member of its church, and it is closed.
        bool notMember = false;
    };
    // Frames of one read, in commit order; the last slice of a read ends it.
    struct Slice {
        std::vector<Delivery> deliveries;
        bool last = false;
        bool more = false; // the read stopped short: more changes wait
    };

    static QByteArray frameOf(bool arrays, const QJsonValue& joinRef, const QJsonValue& ref,
                              const QString& topic, const QString& event,
                              const QJsonObject& payload);
    void receive(WebSocket* socket, const QString& text);
    void send(Client& c, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonObject& payload);
    void join(Client& c, const QString& topic, const QJsonValue& joinRef, const QJsonValue& ref,
              const QJsonObject& payload);
    // Counts a join that names a user against its address's share and the project's bound,
    // or, once its token named `userId`, against that user's bounds; the refusal's reason, or
    // empty when the join may go on.
    QString admissible(const Client& c, const QString& userId);
    // Closes a socket to make room (one at `address`, when given): a socket of nobody, else the
    // oldest of the user holding the most sockets there; false when neither is there.
    bool makeRoom(const ClientAddress* address);
    // The socket of nobody that makes room first (at `address`, when given), none whose
    // member's join is under way; end() if none.
    std::map<WebSocket*, Client>::iterator ofNobody(const ClientAddress* address);
    // The oldest socket of the user who holds the most sockets (at `address`, when given),
    // when that user holds more than one; end() otherwise.
    std::map<WebSocket*, Client>::iterator ofBusiestUser(const ClientAddress* address);
    // Drops a client from every count; gives its socket, which the caller disposes of.
    WebSocket* forget(std::map<WebSocket*, Client>::iterator it);
    void admit(Client& c, const QString& topic, const QJsonValue& joinRef, const QJsonValue& ref,
               const Channel& ch, const QJsonArray& answer);
    // The join's check came back: refused with `refusal`, or admitted when it is empty.
    void checked(Admitted a, const QString& refusal);
    void close(Client& c, const QString& topic, const QString& reason);
    void readNotices();
    void retry();
    // After the database was away: changes committed meanwhile were never read, so every
    // channel with database changes hears that they flow again and reads afresh.
    void reportGap();
    // The database subscription of a channel is (again) in place.
    void confirmSubscribed(Client& c, const QString& topic, const Channel& ch);
    // Whether the user reads the church and the session (none for a token that names none)
    // still exists.
    static bool activeMember(Connection& db, const QString& church, const QString& user,
                             const QString& session);
    // The same, absent when the database could not tell.
    static std::optional<bool> membership(Connection& db, const QString& church,
                                          const QString& user, const QString& session);
    // The authentication service ended a session: its channels are told and closed, and a
    // join of it still under way is refused.
    void sessionEnded(const QString& session);
    // Refuses a join whose check came back, or whose read ended, after its session ended.
    bool refusedForEndedSession(Client& c, const Admitted& a);
    static std::shared_ptr<Connection> listening(const Config& config);
    void listenOn(std::shared_ptr<Connection> listen);

    // Event loop: what the thread should do next, handed over once it is free.
    void readSoon();
    void dispatch();
    Subscribers subscribers();
    void write(const Slice& slice);
    void reopened(std::shared_ptr<Connection> listen);

    // The realtime thread.
    void run();
    void post(std::function<void()> job);
    void readChanges(const Subscribers& subscribers);
    // Hands a slice to the event loop, once the one before the last handed is written; false
    // when the server stops meanwhile.
    bool handBack(std::shared_ptr<Slice> slice);

    const Config& config_;
    // The realtime thread's own connections, so reading never waits behind a request's
    // statement: one for membership checks, one that holds the replication slot the changes
    // are read from.
    Connection members_;
    Connection changes_;
    PublicationReader publication_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_; // handed to the thread, not yet taken
    bool stopping_ = false;
    int slicesOwed_ = 0; // handed to the event loop, not yet written

    // On the event loop.
    std::shared_ptr<Connection> listen_; // only waits for notices there
    QSocketNotifier* notifier_ = nullptr;
    QTimer* poll_;
    std::map<WebSocket*, Client> clients_;
    qint64 joinWindow_ = 0; // the second the joins below were counted in
    int joins_ = 0;
    std::map<QString, int> userJoins_;
    std::unordered_map<ClientAddress, int> addressJoins_;
    std::map<QString, std::set<const WebSocket*>> userSockets_;
    AddressCounts addressSockets_;
    // Tokens whose signature passed lately, with their user, session and expiry: a client that
    // joins channels over and over with one token costs the event loop one signature check.
    static constexpr qsizetype kVerifiedTokens = 1024;
    struct Verified {
        QString userId, sessionId;
        qint64 expires = 0;
    };
    QHash<QString, Verified> verified_;
    // Sessions ended lately (bounded as verified_ is), for joins whose check was under way.
    QSet<QString> endedSessions_;
    Runner runner_;
    bool busy_ = false;          // the thread runs a job of ours, or its frames are being written
    bool readWanted_ = false;    // the publication is to be read once the thread is free
    bool reopenWanted_ = false;  // the listening connection is to be opened again
    Subscribers subscribers_;    // channels with database changes; null after any change to them
    std::vector<Admitted> owed_; // admitted joins waiting for the next read
    std::vector<Admitted> admitting_; // admitted joins that complete after the read under way
    int nextId_ = 1;
    quint64 nextSerial_ = 1;
};

} // namespace backend
