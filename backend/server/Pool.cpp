#include "backend/server/Pool.h"

namespace backend {

Lane::Lane(const Config& config, RateLimiter& limits)
    : requests(config.dbUrl)
    , admin(config.dbAdminUrl)
    , mail(admin, config.mailEcho, config.mailApiKey)
    , auth(config, admin, mail, limits)
    , rest(config, requests, admin)
    , storage(config, requests, admin) {}

WorkerPool::WorkerPool(const Config& config, int size) {
    threads_.reserve(size_t(std::max(size, 1)));
    for (int i = 0; i < std::max(size, 1); ++i)
        threads_.emplace_back([this, &config] { run(config); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::run(const Config& config) {
    Lane lane(config, limits_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(lane);
    }
}

} // namespace backend
