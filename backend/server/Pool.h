#pragma once

#include "backend/server/Auth.h"
#include "backend/server/Config.h"
#include "backend/server/Db.h"
#include "backend/server/Mail.h"
#include "backend/server/RateLimit.h"
#include "backend/server/Rest.h"
#include "backend/server/Storage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace backend {

// What one worker serves requests with: its own database connections (opened on first use,
// reopened after a failure) and the services that run over them.
struct Lane {
    Lane(const Config& config, RateLimiter& limits);
    Connection requests;
    Connection admin;
    Mailer mail;
    AuthService auth;
    RestService rest;
    StorageService storage;
};

// Requests that reach the database are served side by side on a fixed number of worker
// threads, one lane each, so a slow statement holds up only its own request; the event loop
// (HTTP, realtime delivery) never waits for the database's answers to them.
class WorkerPool {
public:
    using Job = std::function<void(Lane&)>;
    WorkerPool(const Config& config, int size);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on the next free worker, in the order submitted.
    void submit(Job job);
    int size() const { return int(threads_.size()); }

private:
    void run(const Config& config);

    RateLimiter limits_; // shared by every lane's services

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace backend
