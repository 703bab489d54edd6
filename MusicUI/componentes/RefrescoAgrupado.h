#pragma once

#include <QObject>

#include <functional>

// A screen's rebuild on the store's signals, run once for however many signals arrive in one turn
// of the event loop, and never inside the signal that asked for it (a rebuild may delete the
// widget that emitted). The rebuild is queued on the owner: an owner destroyed while it is queued
// never runs it. Keep it as a member of its owner.
class RefrescoAgrupado {
public:
    RefrescoAgrupado(QObject* dueno, std::function<void()> accion);
    template <class T>
    RefrescoAgrupado(T* dueno, void (T::*accion)())
        : RefrescoAgrupado(dueno, [dueno, accion] { (dueno->*accion)(); }) {}
    RefrescoAgrupado(const RefrescoAgrupado&) = delete;
    RefrescoAgrupado& operator=(const RefrescoAgrupado&) = delete;

    // Queues the rebuild unless it is queued already.
    void pedir();
    bool pendiente() const { return pendiente_; }

private:
    QObject* dueno_;
    std::function<void()> accion_;
    bool pendiente_ = false;
};
