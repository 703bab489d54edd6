#include "backend/server/HeldBytes.h"

#include <atomic>

namespace backend {

namespace {
std::atomic<qint64> held{0};
std::atomic<qint64> cap{256LL * 1024 * 1024};
} // namespace

void HeldBytes::set(qint64 bytes) {
    held += bytes - mine_;
    mine_ = bytes;
}

qint64 HeldBytes::total() {
    return held;
}

void HeldBytes::setLimit(qint64 bytes) {
    cap = bytes;
}

bool HeldBytes::exceeds(qint64 more) {
    return held + more > cap;
}

} // namespace backend
