#pragma once
// Failures as values: a result or one sentence that says what went wrong.
#include <expected>
#include <string>

namespace vansig {

template <class T>
using Result = std::expected<T, std::string>;

}  // namespace vansig
