#pragma once

#include <QObject>

#include <memory>

namespace supabase {

// A cancellation signal shared by an operation and whoever may cancel it. Requests watching
// it abort their replies; the waiting coroutine then ends with Cancelled. Cancelling twice
// does nothing more. A token may follow another: cancelling the parent cancels it too.
class Cancellation : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<Cancellation> create();
    // A token cancelled with `parent` (when given) or on its own.
    static std::shared_ptr<Cancellation> following(const std::shared_ptr<Cancellation>& parent);

    void cancel();
    bool isCancelled() const { return cancelled_; }

Q_SIGNALS:
    void cancelled();

private:
    Cancellation() = default;
    bool cancelled_ = false;
};

using CancelToken = std::shared_ptr<Cancellation>;

} // namespace supabase
