/*
 * Turns a client address into a tagged byte key and keeps a running count per key, where an
 * address stays in the map only while it holds something.
 */
#include "backend/server/ClientAddress.h"

namespace backend {

ClientAddress::ClientAddress(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) {
        key_ = "4:" + QByteArray::number(ip4);
        return;
    }
    const Q_IPV6ADDR ip6 = address.toIPv6Address();
    key_ = "6:" + QByteArray(reinterpret_cast<const char*>(ip6.c), 8);
}

qsizetype AddressCounts::add(const ClientAddress& address) {
    return ++counts_[address];
}

void AddressCounts::remove(const ClientAddress& address) {
    const auto it = counts_.find(address);
    // Erasing at zero keeps addresses() and most() to current holders; an address not in the map
    // is ignored.
    if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
}

qsizetype AddressCounts::of(const ClientAddress& address) const {
    const auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
}

std::optional<std::pair<ClientAddress, qsizetype>> AddressCounts::most() const {
    std::optional<std::pair<ClientAddress, qsizetype>> out;
    for (const auto& [address, n] : counts_)
        if (!out || n > out->second) out.emplace(address, n);
    return out;
}

} // namespace backend
