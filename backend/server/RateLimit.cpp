#include "backend/server/RateLimit.h"

#include <algorithm>

namespace backend {

RateLimiter::Bucket* RateLimiter::refilled(const QString& key, double capacity, double period,
                                           qint64 now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= kMaxKeys) forgetFull(now);
        if (buckets_.size() >= kMaxKeys) return nullptr;
        it = buckets_.insert(key, Bucket{capacity, now, capacity, period});
    }
    Bucket& b = *it;
    b.capacity = capacity;
    b.period = period;
    b.tokens = std::min(capacity, b.tokens + double(now - b.at) / 1000.0 * capacity / period);
    b.at = now;
    return &b;
}

// At most once a second, so that a flood of new keys does not sweep on every request.
void RateLimiter::forgetFull(qint64 now) {
    if (lastSweep_ >= 0 && now - lastSweep_ < 1000) return;
    lastSweep_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (it->tokens + double(now - it->at) / 1000.0 * it->capacity / it->period >= it->capacity)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

bool RateLimiter::take(const QString& key, double capacity, double period) {
    std::lock_guard lock(mutex_);
    Bucket* b = refilled(key, capacity, period, clock_.elapsed());
    if (!b || b->tokens < 1) return false;
    b->tokens -= 1;
    return true;
}

bool RateLimiter::available(const QString& key, double capacity, double period) {
    std::lock_guard lock(mutex_);
    const auto it = buckets_.constFind(key);
    if (it == buckets_.cend()) return capacity >= 1; // a new bucket starts full
    const double tokens =
        it->tokens + double(clock_.elapsed() - it->at) / 1000.0 * capacity / period;
    return std::min(capacity, tokens) >= 1;
}

} // namespace backend
