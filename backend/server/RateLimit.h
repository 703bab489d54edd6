#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <mutex>

namespace backend {

// Token buckets by key ("client:<address>", "address:<e-mail>"), shared by every worker: a key
// holds up to `capacity` requests and earns them back at capacity per `period` seconds, as the
// hosted authentication service limits its endpoints. Memory stays bounded: full buckets say
// nothing and are forgotten; past kMaxKeys live buckets a new key is refused until some refill.
class RateLimiter {
public:
    static constexpr qsizetype kMaxKeys = 100000;

    RateLimiter() { clock_.start(); }

    // Spends one request of `key`; false when its bucket is empty.
    bool take(const QString& key, double capacity, double period);
    // Whether `key` has a request left, spending nothing.
    bool available(const QString& key, double capacity, double period);

private:
    struct Bucket {
        double tokens = 0;
        qint64 at = 0; // ms on clock_ when `tokens` was counted
        // Its own bound: buckets of different sizes live side by side.
        double capacity = 0;
        double period = 1;
    };
    // The bucket of `key` refilled up to now; null when a new key finds no room.
    Bucket* refilled(const QString& key, double capacity, double period, qint64 now);
    void forgetFull(qint64 now);

    std::mutex mutex_;
    QElapsedTimer clock_;
    QHash<QString, Bucket> buckets_;
    qint64 lastSweep_ = -1;
};

} // namespace backend
