// Feeds hostile bytes to the call reader: argument objects, headers, raw bodies and positions.
// The input is split into a command name, a JSON text, header values and a body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/args.h"
#include "core/dispatcher.h"

using namespace vansig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  auto cut = [&in]() {
    auto at = in.find('\x1F');
    std::string part = in.substr(0, at);
    in = at == std::string::npos ? std::string() : in.substr(at + 1);
    return part;
  };
  std::string name = cut(), args = cut(), xname = cut(), xpos = cut(), xid = cut();
  Call call;
  call.name = name;
  if (auto parsed = json::parse(args, nullptr, false); !parsed.is_discarded()) call.args = parsed;
  else call.body = args;
  if (!xname.empty()) call.headers["x-name"] = xname;
  if (!xpos.empty()) call.headers["x-pos"] = xpos;
  if (!xid.empty()) call.headers["x-id"] = xid;

  for (const char* key : {"path", "json", "name", "file", "stage", "drive", "url", "id"}) (void)arg_string(call, key);
  (void)arg_string_list(call, "files");
  (void)arg_bool_or(call, "removableOnly", false);
  (void)arg_bool_or(call, "replace", false);
  (void)arg_u32_optional(call, "serial");
  for (const char* h : {"x-name", "x-pos", "x-id", "x-stage"})
    if (auto v = header(call, h)) (void)usable_file_name(*v), (void)parse_position(*v);
  (void)take_body(call);
  return 0;
}
