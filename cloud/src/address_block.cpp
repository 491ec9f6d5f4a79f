/*
 * Turns a client's address into the key its limits count by; text that does not parse as IPv6
 * comes back exactly as given.
 */
#include "address_block.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace cloud {

std::string address_block(const std::string& remote) {
  std::string text = remote;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (auto zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  in6_addr a6{};
  if (::inet_pton(AF_INET6, text.c_str(), &a6) != 1) return remote;  // IPv4, or not an address
  char out[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&a6)) {
    in_addr a4{};
    // The last four of the sixteen bytes are the IPv4 address, so a mapped client shares its plain
    // IPv4 key.
    std::memcpy(&a4, a6.s6_addr + 12, 4);
    return ::inet_ntop(AF_INET, &a4, out, sizeof out) ? out : remote;
  }
  std::memset(a6.s6_addr + 8, 0, 8);
  if (!::inet_ntop(AF_INET6, &a6, out, sizeof out)) return remote;
  return std::string(out) + "/64";
}

}  // namespace cloud
