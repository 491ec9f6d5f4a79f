#pragma once
// The part of a client's address that limits count: an IPv4 address whole, an IPv6 address by
// its /64 (one household or one server is handed a whole /64, so counting single IPv6 addresses
// would give each client billions of fresh ones).
#include <string>

namespace cloud {

std::string address_block(const std::string& remote);

}  // namespace cloud
