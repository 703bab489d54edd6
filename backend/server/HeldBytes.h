#pragma once

#include <QtGlobal>

namespace backend {

// The bytes the server holds for its clients over every connection: request bodies not yet
// whole (their announced rest included), answers not yet sent and WebSocket frames not yet
// sent. Each holder reports its own count; past the limit (VELKARO_MAX_HELD) new work is
// refused, so clients that do not read cannot grow the server. One total per process.
class HeldBytes {
public:
    HeldBytes() = default;
    ~HeldBytes() { set(0); }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // What this holder holds now.
    void set(qint64 bytes);

    static qint64 total();
    static void setLimit(qint64 bytes);
    // True when `more` bytes on top of the total would pass the limit.
    static bool exceeds(qint64 more = 0);

private:
    qint64 mine_ = 0;
};

} // namespace backend
