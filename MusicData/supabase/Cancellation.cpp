/*
 * Creates cancellation tokens and passes a parent's cancellation on to the tokens that follow it.
 */
#include "MusicData/supabase/Cancellation.h"

namespace supabase {

std::shared_ptr<Cancellation> Cancellation::create() {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<Cancellation>(new Cancellation());
}

std::shared_ptr<Cancellation> Cancellation::following(const std::shared_ptr<Cancellation>& parent) {
    auto child = create();
    if (parent) {
        if (parent->isCancelled()) {
            // The parent's signal has already fired, so a connection made now would come too late.
            child->cancel();
        } else {
            // The child is the context: the link dies with it, never dangles.
            QObject::connect(parent.get(), &Cancellation::cancelled, child.get(),
                             &Cancellation::cancel);
        }
    }
    return child;
}

void Cancellation::cancel() {
    if (cancelled_) return;
    // Set before the signal, so a slot that calls cancel() again returns at once.
    cancelled_ = true;
    Q_EMIT cancelled();
}

} // namespace supabase
