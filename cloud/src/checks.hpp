#pragma once
// Reading what clients send: JSON within limits and the fields the API takes, each checked.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/show_names.h"

namespace cloud {

inline constexpr int kMostNesting = 32;
// The body as a JSON object, or nullopt when it is not one (or nests deeper than 32 levels).
std::optional<nlohmann::json> parse_object(std::string_view body);

// A name as the studio sends it: trimmed, 1 to 60 characters, no control characters.
std::optional<std::string> clean_name(const nlohmann::json& v);
// Text of at most `most` characters with runs of white space made one space; nullopt when it is
// not text, is empty after that, or is longer.
std::optional<std::string> clean_text(const nlohmann::json& v, std::size_t most);
std::size_t utf8_length(std::string_view s);

// A whole number within [lo, hi].
std::optional<std::int64_t> whole_number(const nlohmann::json& v, std::int64_t lo, std::int64_t hi);

// A file of a show is named as the screens store it (1 to 120 ASCII letters, digits, '.', '-' and
// '_', not starting with '.'), by the rule every program shares.
using vansig::is_usable_file_name;

bool is_workspace_key(std::string_view key);
// Pairing codes: six characters from an alphabet without look-alike characters.
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTWXYZ23456789";
std::string new_pairing_code();
// The typed code in capitals with everything but letters and digits taken out.
std::string normalise_code(std::string_view typed);

std::string bearer(const std::string* authorization);
// The same, as a view into the header's own text.
std::string_view bearer_view(const std::string* authorization);

}  // namespace cloud
