#pragma once

#include "MusicData/ErrorMusic.h"

#include <QEventLoop>
#include <QString>
#include <QtGlobal>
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

// The message of the ErrorMusic a task ends with; "(sin error)" when it succeeds and "(otro
// error) " followed by the description for any other error, so that a comparison shows what
// happened.
template <class T> QString mensajeDe(QCoro::Task<T> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const ErrorMusic& e) {
        return e.mensaje();
    } catch (const std::exception& e) {
        return QStringLiteral("(otro error) ") + descripcion(e);
    }
    return QStringLiteral("(sin error)");
}

// The error of type E a task ends with; any other end stops the run, naming what happened.
template <class E, class T> E errorDe(QCoro::Task<T> tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        qFatal("unexpected error: %s", e.what());
    }
    qFatal("the task should have failed");
}
