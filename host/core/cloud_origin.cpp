/*
 * Keeps the one cloud origin that the user's document names in place of the built-in one, in
 * memory and in a small file in the data folder. cloud_origin_of reduces any address to scheme,
 * host and port, and both load and note_document pass their input through it. An empty string
 * means no other origin is set. The mutex guards the remembered value.
 */
#include "core/cloud_origin.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/transport_policy.h"

namespace vansig {

namespace {

bool host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string cloud_origin_of(std::string_view base) {
  const std::string text = lower(base);
  constexpr std::string_view scheme = "https://";
  if (!text.starts_with(scheme)) return {};
  std::string_view rest = std::string_view(text).substr(scheme.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = rest, port;
  if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // At most five characters, all digits, so the stoi calls below can neither throw nor overflow.
    if (port.empty() || port.size() > 5) return {};
    for (char c : port)
      if (c < '0' || c > '9') return {};
    if (std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535) return {};
    // 443 is the https default; dropping it gives both spellings of an address the same origin.
    if (port == "443") port = {};
  }
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '.') return {};
  for (char c : host)
    if (!host_char(c)) return {};
  std::string origin = std::string(scheme) + std::string(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin == kCloudOrigin ? std::string() : origin;
}

void CloudOrigin::load(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kCloudOriginFile);
  std::string line;
  if (in) std::getline(in, line);
  // Read as a base address again: a file changed by hand admits nothing odd.
  std::lock_guard lock(mutex_);
  origin_ = cloud_origin_of(line);
}

void CloudOrigin::note_document(std::string_view json, const std::filesystem::path& data_dir) {
  auto doc = nlohmann::json::parse(json, nullptr, false);
  // Text that is not a JSON object leaves the origin as it was, whereas an object without a usable
  // cloudBase clears it and removes the file.
  if (doc.is_discarded() || !doc.is_object()) return;
  std::string base;
  if (auto prefs = doc.find("prefs"); prefs != doc.end() && prefs->is_object()) {
    if (auto b = prefs->find("cloudBase"); b != prefs->end() && b->is_string()) base = b->get<std::string>();
  }
  const std::string origin = cloud_origin_of(base);
  // Held through the file work too, so two calls on this object cannot write the same .part file
  // at once.
  std::lock_guard lock(mutex_);
  if (origin == origin_) return;
  origin_ = origin;
  // Written beside and renamed over, so a crash leaves the old origin or the new one.
  const auto file = data_dir / kCloudOriginFile;
  const auto part = data_dir / (std::string(kCloudOriginFile) + ".part");
  std::error_code ec;
  if (origin.empty()) {
    std::filesystem::remove(file, ec);
    return;
  }
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(part, std::ios::trunc);
    out << origin << '\n';
    if (!out.flush()) return;
  }
  std::filesystem::rename(part, file, ec);
}

std::string CloudOrigin::get() const {
  std::lock_guard lock(mutex_);
  return origin_;
}

}  // namespace vansig
