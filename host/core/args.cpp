/*
 * Turns the loosely typed parts of a call (JSON arguments, headers, raw body) into checked C++
 * values, or into a failure sentence that a handler can return as its answer. The argument readers
 * share one lookup and two wordings, so their failures name both the command and the key. Reading
 * arguments and headers leaves the call as it was, while taking the body empties it. The remaining
 * checks work on plain text and need no call.
 */
#include "core/args.h"

#include <limits>

namespace vansig {

namespace {

std::string type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::number_float:
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "number";
    default: return "value";
  }
}

std::string missing_key(const Call& call, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name +
         "`: command " + call.name + " missing required key " + std::string(key);
}

// Reports the JSON type that arrived, not its value: a 5 where text was wanted ends in "invalid
// type: number, expected a string".
std::string wrong_type(const Call& call, std::string_view key, const json& v, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name + "`: invalid type: " +
         type_name(v) + ", expected " + std::string(expected);
}

// The argument value, or null when absent; a call without an argument object has none.
const json* find_arg(const Call& call, std::string_view key) {
  if (!call.args || !call.args->is_object()) return nullptr;
  auto it = call.args->find(std::string(key));
  // The pointer looks into call.args itself, so it holds only while the call's arguments stay
  // unchanged.
  return it == call.args->end() ? nullptr : &*it;
}

}  // namespace

Result<std::string> arg_string(const Call& call, std::string_view key) {
  const json* v = find_arg(call, key);
  if (!v) return std::unexpected(missing_key(call, key));
  if (!v->is_string()) {
    // An explicit null is reported as a missing key, not as a wrong type, so absent and null read
    // the same to the caller.
    if (v->is_null()) return std::unexpected(missing_key(call, key));
    return std::unexpected(wrong_type(call, key, *v, "a string"));
  }
  return v->get<std::string>();
}

Result<bool> arg_bool_or(const Call& call, std::string_view key, bool fallback) {
  const json* v = find_arg(call, key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_boolean()) return std::unexpected(wrong_type(call, key, *v, "a boolean"));
  return v->get<bool>();
}

Result<std::optional<std::uint32_t>> arg_u32_optional(const Call& call, std::string_view key) {
  const json* v = find_arg(call, key);
  if (!v || v->is_null()) return std::optional<std::uint32_t>{};
  // The sign is tested on the signed value first; read straight as unsigned, -1 would turn into a
  // huge number. Negative numbers fall through to the type failure below.
  if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
    auto n = v->get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return std::optional<std::uint32_t>{static_cast<std::uint32_t>(n)};
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    // A whole number written as a float is accepted: 3.0 gives 3, while 3.5 truncates to 3,
    // differs and fails. The range tests must come first, because converting a double outside the
    // integer's range is undefined.
    if (d >= 0 && d <= 4294967295.0 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return std::optional<std::uint32_t>{static_cast<std::uint32_t>(d)};
  }
  return std::unexpected(wrong_type(call, key, *v, "u32"));
}

Result<std::vector<std::string>> arg_string_list(const Call& call, std::string_view key) {
  const json* v = find_arg(call, key);
  if (!v || v->is_null()) return std::unexpected(missing_key(call, key));
  if (!v->is_array()) return std::unexpected(wrong_type(call, key, *v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // One wrong item fails the whole list; the sentence gives that item's type, not its position.
    if (!item.is_string()) return std::unexpected(wrong_type(call, key, item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<ProgressSink> arg_progress(const Call& call) {
  if (!call.progress) return std::unexpected(missing_key(call, "progress"));
  return call.progress;
}

Result<std::string> header(const Call& call, std::string_view name) {
  auto it = call.headers.find(std::string(name));
  if (it == call.headers.end()) return std::unexpected("missing " + std::string(name));
  for (unsigned char c : it->second)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::unexpected("missing " + std::string(name));
  return it->second;
}

Result<std::string> take_body(Call& call) {
  if (!call.body) return std::unexpected(std::string("expected raw bytes"));
  // The optional still holds a string after the move, so a second take would succeed with
  // unspecified content. Take the body once per call.
  return std::move(*call.body);
}

Result<std::string> usable_file_name(std::string name) {
  if (!is_usable_file_name(name)) return std::unexpected("not a usable file name: " + name);
  return name;
}

bool is_channel_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (unsigned char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::uint64_t> parse_position(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  std::string_view digits = text;
  // Only one plus is dropped, so "++5" fails at the second sign, and a lone "+" is caught by the
  // next check.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With n at
    // 1844674407370955161, a next digit of 5 just reaches the maximum, while 6 lowers the limit to
    // 1844674407370955160 and fails.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
      return std::unexpected(std::string("number too large to fit in target type"));
    n = n * 10 + d;
  }
  return n;
}

std::string unknown_command(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace vansig
