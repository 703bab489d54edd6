#include "backend/server/HeldBytes.h"

#include <QTimer>
#include <atomic>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace backend {

struct HeldAccount {
    struct Address {
        qint64 bytes = 0;
        std::unordered_set<HeldBytes*> holders;
    };
    std::atomic<qint64> total{0};
    std::atomic<qint64> cap{256LL * 1024 * 1024};
    std::atomic<qint64> share{128LL * 1024 * 1024};
    std::unordered_map<ClientAddress, Address> addresses;
    bool dropQueued = false;

    static HeldAccount& get() {
        static HeldAccount account;
        return account;
    }

    void change(HeldBytes& h, qint64 bytes) {
        const qint64 delta = bytes - h.mine_;
        h.mine_ = bytes;
        total += delta;
        Address& a = addresses[h.address_];
        a.bytes += delta;
        if (bytes > 0)
            a.holders.insert(&h);
        else
            a.holders.erase(&h);
        // Only this address grew: it alone may have passed its share, and the total its cap.
        const bool pastBound = delta > 0 && (total > cap || a.bytes > share);
        if (a.holders.empty() && a.bytes == 0) addresses.erase(h.address_);
        if (pastBound && !dropQueued) {
            // Never from inside the holder's own report: it may be in the middle of a read.
            dropQueued = true;
            QTimer::singleShot(0, [] { get().makeRoom(); });
        }
    }

    Address* biggest() {
        Address* most = nullptr;
        for (auto& [key, a] : addresses)
            if (!most || a.bytes > most->bytes) most = &a;
        return most;
    }
    bool over() {
        if (total > cap) return true;
        const Address* most = biggest();
        return most && most->bytes > share;
    }

    // 0 for the bytes that go first: a caller not known, or a client that moved nothing for a
    // while; 1 for a known caller's that keep moving.
    static int standing(HeldBytes& h, std::chrono::steady_clock::time_point now) {
        return now - h.progressed_ < stalledAfter && h.vouched() ? 1 : 0;
    }

    // Who gives its bytes back next: past the total, anyone; past a share, a holder of an
    // address over it.
    HeldBytes* victim() {
        const bool pastTotal = total > cap;
        const auto now = std::chrono::steady_clock::now();
        HeldBytes* chosen = nullptr;
        std::tuple<int, qint64, qint64> best;
        for (auto& [key, a] : addresses) {
            if (!pastTotal && a.bytes <= share) continue;
            for (HeldBytes* h : a.holders) {
                const std::tuple<int, qint64, qint64> rank{standing(*h, now), -a.bytes, -h->mine_};
                if (!chosen || rank < best) {
                    chosen = h;
                    best = rank;
                }
            }
        }
        return chosen;
    }

    void makeRoom() {
        dropQueued = false;
        while (over()) {
            HeldBytes* h = victim();
            if (!h) return;
            // Its bytes go with its request or connection; until then they count no more.
            change(*h, 0);
            h->dropped_ = true;
            h->drop_();
        }
    }
};

HeldBytes::HeldBytes(const QHostAddress& peer, std::function<void()> drop)
    : address_(peer)
    , drop_(std::move(drop)) {}

HeldBytes::~HeldBytes() {
    HeldAccount::get().change(*this, 0);
}

void HeldBytes::vouch(std::function<bool()> known) {
    known_ = std::move(known);
    vouched_.reset();
}

bool HeldBytes::vouched() {
    if (!vouched_) vouched_ = !known_ || known_();
    return *vouched_;
}

void HeldBytes::set(qint64 bytes) {
    if (!dropped_) HeldAccount::get().change(*this, bytes);
}

bool HeldBytes::overShare(qint64 more) const {
    HeldAccount& account = HeldAccount::get();
    const auto it = account.addresses.find(address_);
    const qint64 held = it == account.addresses.end() ? 0 : it->second.bytes;
    return held + more > account.share;
}

qint64 HeldBytes::total() {
    return HeldAccount::get().total;
}

void HeldBytes::setLimits(qint64 total, qint64 perAddress) {
    HeldAccount::get().cap = total;
    HeldAccount::get().share = perAddress;
}

bool HeldBytes::exceeds(qint64 more) {
    HeldAccount& account = HeldAccount::get();
    return account.total + more > account.cap;
}

} // namespace backend
