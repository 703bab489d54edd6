#pragma once

#include "backend/server/ClientAddress.h"
#include "backend/server/RateLimit.h"

namespace backend {

// Who may have a link hash (`token_hash`) looked up. A hash is the SHA-256 of an address and
// a 6-digit code, so each lookup is a guess at a code, and guesses must stay bounded in all
// whatever the number of client addresses. Misses of all clients spend one shared bucket;
// once it is empty, a client (an address as ClientAddress keys it, an IPv6 client by its /64)
// is looked up only while it has missed less than twice lately, so that an honest user's stale
// link does not refuse their right one, and each such lookup spends a second shared bucket of
// the same size. A right hash is looked up while either bucket holds: others' misses alone
// never refuse it.
class HashLookups {
public:
    // `misses`: the size of each shared bucket, earned back over the verification period.
    HashLookups(RateLimiter& limits, double misses)
        : limits_(limits)
        , misses_(misses) {}

    // Whether a hash from `client` may be looked up now; spends a lookup of the second bucket
    // when the first is empty.
    bool admit(const ClientAddress& client);
    // Counts a hash from `client` that matched no code; false when the shared misses were
    // already spent (the miss is answered 429).
    bool missed(const ClientAddress& client);

    // The key under which the verification buckets count `client`.
    static QString key(const ClientAddress& client);

private:
    RateLimiter& limits_;
    double misses_;
};

} // namespace backend
