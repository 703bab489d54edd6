#include "backend/server/PasswordHashing.h"

#include "backend/server/Db.h"

#include <QTextStream>
#include <algorithm>

namespace backend {

PasswordHashing::PasswordHashing(QByteArray dbUrl, int threads, qsizetype perAddress,
                                 qsizetype total)
    : perAddress_(std::max<qsizetype>(perAddress, 1))
    , total_(std::max<qsizetype>(total, 1)) {
    for (int i = 0; i < std::max(threads, 1); ++i)
        threads_.emplace_back([this, dbUrl] { run(dbUrl); });
}

PasswordHashing::~PasswordHashing() {
    stop();
}

void PasswordHashing::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    std::lock_guard lock(mutex_);
    waiting_.clear();
    turns_.clear();
}

bool PasswordHashing::submit(const ClientAddress& client, PasswordWork work, Done done) {
    std::optional<Waiting> displaced;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        const qsizetype mine = held_.of(client);
        if (mine >= perAddress_) return false;
        if (heldInAll_ >= total_) {
            const qsizetype holders = qsizetype(held_.addresses()) + (mine == 0 ? 1 : 0);
            const auto most = held_.most();
            if (!most || mine >= total_ / holders || most->second <= mine + 1) return false;
            const auto theirs = waiting_.find(most->first);
            // All of theirs being worked out: nothing to take.
            if (theirs == waiting_.end()) return false;
            displaced.emplace(std::move(theirs->second.back()));
            theirs->second.pop_back();
            if (theirs->second.empty()) {
                waiting_.erase(theirs);
                turns_.erase(std::find(turns_.begin(), turns_.end(), most->first));
            }
            held_.remove(most->first);
            --heldInAll_;
        }
        auto& mineWaiting = waiting_[client];
        if (mineWaiting.empty()) turns_.push_back(client);
        mineWaiting.push_back(Waiting{std::move(work), std::move(done)});
        held_.add(client);
        ++heldInAll_;
    }
    wake_.notify_one();
    if (displaced) {
        displaced->work.refused = true;
        displaced->done(std::move(displaced->work));
    }
    return true;
}

PasswordHashing::Waiting PasswordHashing::next(ClientAddress& client) {
    client = turns_.front();
    turns_.pop_front();
    auto it = waiting_.find(client);
    Waiting w = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty())
        waiting_.erase(it);
    else
        turns_.push_back(client);
    return w;
}

void PasswordHashing::run(const QByteArray& dbUrl) {
    Connection db(dbUrl);
    for (;;) {
        ClientAddress client;
        Waiting w;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
            if (stopping_) return;
            w = next(client);
        }
        PasswordWork& work = w.work;
        try {
            if (work.stored)
                work.matches = db.scalar(QStringLiteral("SELECT auth.password_matches($1, $2)"),
                                         {p(work.password), p(*work.stored)})
                                   .value_or(QString()) == QLatin1String("t");
            if (work.hashAnew && !work.matches)
                work.hashed =
                    db.scalar(QStringLiteral("SELECT auth.hash_password($1)"), {p(work.password)})
                        .value_or(QString());
        } catch (const DbError& e) {
            QTextStream(stderr) << "password hashing: database error " << e.sqlstate << " "
                                << e.message << "\n";
            work.failed = true;
        }
        {
            std::lock_guard lock(mutex_);
            held_.remove(client);
            --heldInAll_;
        }
        w.done(std::move(work));
    }
}

} // namespace backend
