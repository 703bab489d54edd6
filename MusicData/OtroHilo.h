#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs `trabajo` on a thread pool (the global one unless given) and resumes the caller on its
// own thread with the result, or with the exception it threw. For pure work only (decoding,
// conversions): it may touch nothing but what it owns, since the caller's thread goes on
// meanwhile.
template <class F>
QCoro::Task<std::invoke_result_t<F&>> enOtroHilo(F trabajo, QThreadPool* pool = nullptr) {
    using R = std::invoke_result_t<F&>;
    struct Estado {
        QPromise<void> promesa;
        std::optional<R> resultado;
        std::exception_ptr fallo;
    };
    auto estado = std::make_shared<Estado>();
    QFuture<void> fin = estado->promesa.future();
    estado->promesa.start();
    if (!pool) pool = QThreadPool::globalInstance();
    pool->start([estado, trabajo = std::move(trabajo)]() mutable {
        try {
            estado->resultado.emplace(trabajo());
        } catch (...) {
            estado->fallo = std::current_exception();
        }
        estado->promesa.finish();
    });
    co_await qCoro(fin).waitForFinished();
    if (estado->fallo) std::rethrow_exception(estado->fallo);
    co_return std::move(*estado->resultado);
}
