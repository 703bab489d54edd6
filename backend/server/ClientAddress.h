#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

namespace backend {

// A client's address as the per-address bounds see it: IPv4 whole (an IPv4-mapped IPv6
// address as its IPv4 one), IPv6 by its /64 network, which one host usually has to itself.
class ClientAddress {
public:
    ClientAddress() = default;
    explicit ClientAddress(const QHostAddress& address);
    bool operator==(const ClientAddress&) const = default;
    const QByteArray& key() const { return key_; }

private:
    QByteArray key_;
};

} // namespace backend

template <> struct std::hash<backend::ClientAddress> {
    size_t operator()(const backend::ClientAddress& a) const noexcept { return qHash(a.key()); }
};

namespace backend {

// How many of something (sockets, connections) each client address holds now.
class AddressCounts {
public:
    // Counts one more for `address`; how many it holds now.
    qsizetype add(const ClientAddress& address);
    void remove(const ClientAddress& address);
    qsizetype of(const ClientAddress& address) const;
    // How many addresses hold any.
    qsizetype addresses() const { return qsizetype(counts_.size()); }
    // The address that holds the most, and how many; nothing when none holds any.
    std::optional<std::pair<ClientAddress, qsizetype>> most() const;

private:
    std::unordered_map<ClientAddress, qsizetype> counts_;
};

} // namespace backend
