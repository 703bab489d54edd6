#pragma once

#include "backend/server/ClientAddress.h"

#include <QHostAddress>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>

namespace backend {

// A client that moved no byte for this long is not progressing: what it holds goes first.
constexpr std::chrono::seconds stalledAfter{2};

// The bytes the server really holds for its clients over every connection: request bytes
// received and not yet handed on, answers not yet sent and WebSocket frames not yet sent (an
// upload's body is on disk, not here). Each holder reports its own count under its client's
// address. No address may hold more than its share (VELKARO_MAX_HELD_PER_ADDRESS), and all
// together no more than the total (VELKARO_MAX_HELD): past either, holders give their bytes
// back until both hold again. First those of a caller the server does not know or of a client
// that moved no byte lately, then those of callers it knows whose bytes keep moving; within
// each, the address holding the most loses its biggest holder. A client holding nothing is
// never the one turned away. Used on the event loop's thread; one account per process.
class HeldBytes {
public:
    // `drop` lets go of the holder's bytes (ends its request or connection) when it is the one
    // to give them back.
    HeldBytes(const QHostAddress& peer, std::function<void()> drop);
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    // What this holder holds now.
    void set(qint64 bytes);
    // Counts this holder again after it gave way, for what it still owes (answers of requests
    // taken before).
    void rejoin() { dropped_ = false; }
    // Tells whether the server knows the caller whose bytes these are (told nothing, it does).
    // Asked only when bytes must give way, and once: checking a caller's token costs more than
    // reading most requests.
    void vouch(std::function<bool()> known);
    // The client moved bytes (sent some, or took some of its answers).
    void progressed() { progressed_ = std::chrono::steady_clock::now(); }
    // True when this holder's address, holding `more` on top, would pass its share.
    bool overShare(qint64 more) const;

    static qint64 total();
    static void setLimits(qint64 total, qint64 perAddress);
    // True when `more` bytes on top of the total would pass it.
    static bool exceeds(qint64 more = 0);

private:
    friend struct HeldAccount;
    ClientAddress address_;
    std::function<void()> drop_;
    qint64 mine_ = 0;
    bool dropped_ = false;
    // Whether the caller is known, asked of known_ the first time.
    bool vouched();
    std::function<bool()> known_;
    std::optional<bool> vouched_;
    std::chrono::steady_clock::time_point progressed_ = std::chrono::steady_clock::now();
};

} // namespace backend
