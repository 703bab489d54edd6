#pragma once

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and returns its result or rethrows its error.
// QCoro::waitFor of QCoro 0.8 never returns when the task throws.
namespace detalle {
template <class T>
QCoro::Task<> correr(QCoro::Task<T>& tarea, std::optional<T>& resultado, std::exception_ptr& error,
                     bool& terminado, QEventLoop& ciclo) {
    try {
        resultado.emplace(co_await tarea);
    } catch (...) {
        error = std::current_exception();
    }
    terminado = true;
    ciclo.quit();
}
} // namespace detalle

template <class T> T esperar(QCoro::Task<T> tarea) {
    QEventLoop ciclo;
    std::optional<T> resultado;
    std::exception_ptr error;
    bool terminado = false;
    auto envoltura = detalle::correr(tarea, resultado, error, terminado, ciclo);
    if (!terminado) ciclo.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*resultado);
}

// The same for a task without a result.
inline void esperar(QCoro::Task<> tarea) {
    esperar([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await t;
        co_return true;
    }(std::move(tarea)));
}
