#pragma once

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// Holds a thread pool (the global one unless given) to one busy thread while it lives: work
// handed to it (decoding, comparisons) waits until soltar() or the end of the scope.
class PoolRetenido {
public:
    explicit PoolRetenido(QThreadPool* pool = QThreadPool::globalInstance())
        : pool_(pool)
        , hilos_(pool_->maxThreadCount()) {
        pool_->waitForDone();
        pool_->setMaxThreadCount(1);
        pool_->start([suelta = suelta_] { suelta->acquire(); });
    }
    ~PoolRetenido() {
        soltar();
        pool_->waitForDone();
        pool_->setMaxThreadCount(hilos_);
    }
    PoolRetenido(const PoolRetenido&) = delete;
    PoolRetenido& operator=(const PoolRetenido&) = delete;

    void soltar() {
        if (suelto_) return;
        suelto_ = true;
        suelta_->release();
    }

private:
    QThreadPool* pool_;
    int hilos_;
    std::shared_ptr<QSemaphore> suelta_ = std::make_shared<QSemaphore>();
    bool suelto_ = false;
};
