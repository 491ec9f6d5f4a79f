/*
 * Checks and normalises what clients send: JSON bodies, text fields, numbers, keys, pairing codes
 * and bearer headers. Bad JSON fields give nullopt, while a header without a bearer token gives an
 * empty result, so callers test the result instead of catching exceptions. The functions keep no
 * state between calls.
 */
#include "checks.hpp"

#include "crypto.hpp"

namespace cloud {

std::optional<nlohmann::json> parse_object(std::string_view body) {
  bool too_deep = false;
  // The parser tells the depth around the value that starts: 0 for the outermost object, which
  // is the first of the 32 levels.
  auto limit = [&](int d, nlohmann::json::parse_event_t ev, nlohmann::json&) {
    // Depths 0 to 31 pass and a container starting at depth 32 is refused.
    if ((ev == nlohmann::json::parse_event_t::object_start ||
         ev == nlohmann::json::parse_event_t::array_start) &&
        d >= kMostNesting)
      too_deep = true;
    return !too_deep;
  };
  nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), limit, false);
  // Refusing a nested value only drops that value from the result, so the flag is what rejects the
  // whole body.
  if (too_deep || j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::optional<std::string> clean_text(const nlohmann::json& v, std::size_t most) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  std::string out;
  bool space = false;
  for (unsigned char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    // A space is written only once a later character arrives, so leading and trailing white space
    // vanish and inner runs shrink to one.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += static_cast<char>(c);
  }
  if (out.empty() || utf8_length(out) > most) return std::nullopt;
  return out;
}

std::optional<std::string> clean_name(const nlohmann::json& v) { return clean_text(v, 60); }

std::optional<std::int64_t> whole_number(const nlohmann::json& v, std::int64_t lo, std::int64_t hi) {
  std::int64_t n;
  if (v.is_number_integer())
    n = v.get<std::int64_t>();
  else if (v.is_number_float() && v.get<double>() == static_cast<double>(static_cast<std::int64_t>(v.get<double>())))
    n = static_cast<std::int64_t>(v.get<double>());
  else
    return std::nullopt;
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

bool is_workspace_key(std::string_view key) {
  // The lengths include the three-character prefix, leaving 40 to 60 characters after it.
  if (key.size() < 43 || key.size() > 63 || key.substr(0, 3) != "vs_") return false;
  for (char c : key.substr(3))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

std::string new_pairing_code() {
  std::string code;
  while (code.size() < 6) {
    // Rejection sampling keeps every character equally likely.
    unsigned char b = static_cast<unsigned char>(random_bytes(1)[0]);
    // With 29 characters the limit is 232, eight full rounds of the alphabet; bytes 232 to 255 are
    // drawn again.
    std::size_t limit = 256 - 256 % kCodeAlphabet.size();
    if (b < limit) code += kCodeAlphabet[b % kCodeAlphabet.size()];
  }
  return code;
}

std::string normalise_code(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// The scheme matches in any letter case. The result points into the header's string, which must
// outlive it.
std::string_view bearer_view(const std::string* authorization) {
  if (!authorization) return {};
  std::string_view a = *authorization;
  if (a.size() < 7) return {};
  for (std::size_t i = 0; i < 7; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != "bearer "[i]) return {};
  a.remove_prefix(7);
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  return a;
}

std::string bearer(const std::string* authorization) { return std::string(bearer_view(authorization)); }

}  // namespace cloud
