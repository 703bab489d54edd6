#include "backend/server/HeldBytes.h"

#include <QTimer>
#include <atomic>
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
            QTimer::singleShot(0, [] { get().dropBiggest(); });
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

    void dropBiggest() {
        dropQueued = false;
        while (over()) {
            Address* most = biggest();
            HeldBytes* victim = nullptr;
            for (HeldBytes* h : most->holders)
                if (!victim || h->mine_ > victim->mine_) victim = h;
            if (!victim) return;
            // Its bytes go with its connection; until then they count no more.
            change(*victim, 0);
            victim->dropped_ = true;
            victim->drop_();
        }
    }
};

HeldBytes::HeldBytes(const QHostAddress& peer, std::function<void()> drop)
    : address_(peer)
    , drop_(std::move(drop)) {}

HeldBytes::~HeldBytes() {
    HeldAccount::get().change(*this, 0);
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
