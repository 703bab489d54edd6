#include "backend/server/HashLookups.h"

namespace backend {
namespace {

// Seconds over which the buckets are earned back, as every verification budget.
constexpr double kPeriod = 300;
// Misses of one client after which it is not looked up while the shared misses are spent: a
// stale link and then the right one.
constexpr double kOwnMisses = 2;
const QString kSharedMisses = QStringLiteral("verify-unknown-hash");
const QString kFreshLookups = QStringLiteral("verify-hash-fresh");

QString ownMisses(const ClientAddress& client) {
    return QStringLiteral("verify-hash-miss:") + HashLookups::key(client);
}

} // namespace

QString HashLookups::key(const ClientAddress& client) {
    return QString::fromLatin1(client.key().toHex());
}

bool HashLookups::admit(const ClientAddress& client) {
    if (limits_.available(kSharedMisses, misses_, kPeriod)) return true;
    return limits_.available(ownMisses(client), kOwnMisses, kPeriod) &&
           limits_.take(kFreshLookups, misses_, kPeriod);
}

bool HashLookups::missed(const ClientAddress& client) {
    limits_.take(ownMisses(client), kOwnMisses, kPeriod);
    return limits_.take(kSharedMisses, misses_, kPeriod);
}

} // namespace backend
