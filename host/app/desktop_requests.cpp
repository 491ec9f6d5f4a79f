/*
 * Reads the arguments of desktop commands and shapes their answers. read_dialog_request makes a
 * request from a call, dialog_answer makes JSON from the chosen paths, and openable_address passes
 * on an address only if its scheme is allowed. An error in reading the title, multiple or url ends
 * the request, while malformed filters are skipped.
 */
#include "app/desktop_requests.h"

namespace vansig {

namespace {

// "scheme:" at the start as RFC 3986 spells it, in lower case; empty when there is none.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    scheme += c;
  }
  return scheme;
}

}  // namespace

const std::vector<std::string_view>& desktop_command_names() {
  static const std::vector<std::string_view> names{"shell_open_files", "shell_open_folder", "shell_open_url",
                                                   "shell_notify", "shell_check_update", "shell_install_update"};
  return names;
}

Result<DialogRequest> read_dialog_request(const Call& call, bool folder) {
  DialogRequest request;
  request.folder = folder;
  auto title = arg_string(call, "title");
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title);
  // A folder request takes only the title, so its other arguments are not even checked.
  if (folder) return request;
  auto multiple = arg_bool_or(call, "multiple", false);
  if (!multiple) return std::unexpected(multiple.error());
  request.multiple = *multiple;
  if (auto f = call.args->find("filters"); f != call.args->end() && f->is_array()) {
    for (const auto& spec : *f) {
      // A missing name reads as null and skips the entry, so the lookup below always finds a
      // string.
      if (!spec.is_object() || !spec.value("name", json()).is_string()) continue;
      FileFilter filter{spec["name"].get<std::string>(), {}};
      if (auto exts = spec.find("extensions"); exts != spec.end() && exts->is_array())
        for (const auto& ext : *exts)
          if (ext.is_string() && !ext.get_ref<const std::string&>().empty()) filter.extensions.push_back(ext.get<std::string>());
      // A filter without a usable extension is kept, with an empty list.
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

Answer dialog_answer(const std::vector<std::string>& paths, bool folder) {
  // A folder answer is one path, or null when none was chosen; a file answer is always an array,
  // empty when none was.
  if (folder) return answer_json(paths.empty() ? ordered_json(nullptr) : ordered_json(paths.front()));
  ordered_json list = ordered_json::array();
  for (const auto& p : paths) list.push_back(p);
  return answer_json(std::move(list));
}

Result<std::string> openable_address(const Call& call) {
  auto url = arg_string(call, "url");
  if (!url) return std::unexpected(url.error());
  const std::string scheme = scheme_of(*url);
  // Anything else is refused, including an address with no scheme and "C:\x", whose scheme reads
  // as "c".
  if (scheme != "http" && scheme != "https" && scheme != "mailto")
    return std::unexpected(std::string("Only web and mail addresses can be opened."));
  return url;
}

}  // namespace vansig
