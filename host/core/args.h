#pragma once
// Reading a call's arguments, headers and raw body, with the channel's exact failures.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/show_names.h"
#include "core/call.h"

namespace vansig {

Result<std::string> arg_string(const Call&, std::string_view key);
// Absent or null gives `fallback`.
Result<bool> arg_bool_or(const Call&, std::string_view key, bool fallback);
// Absent or null gives nullopt; otherwise an unsigned 32-bit number.
Result<std::optional<std::uint32_t>> arg_u32_optional(const Call&, std::string_view key);
Result<std::vector<std::string>> arg_string_list(const Call&, std::string_view key);
// The call's progress channel; missing when the call brought none.
Result<ProgressSink> arg_progress(const Call&);

// A text header: absent, or holding a byte other than tab or 0x20..0x7E, fails "missing <name>".
Result<std::string> header(const Call&, std::string_view name);
// The raw body; an argument object instead fails "expected raw bytes". Moves the bytes out.
Result<std::string> take_body(Call&);

// A usable file name (common/show_names.h), or the channel's failure for it.
Result<std::string> usable_file_name(std::string name);

// A progress channel id the page may hand in: 1..64 ASCII letters, digits, '-' or '_', so it can be
// written into a script as is.
bool is_channel_id(std::string_view id);

// Decimal digits with an optional leading '+', up to 2^64-1, with the integer parser's messages.
Result<std::uint64_t> parse_position(std::string_view text);

// The platform's failure for an unknown command.
std::string unknown_command(std::string_view name);

}  // namespace vansig
