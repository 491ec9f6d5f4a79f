// Feeds hostile bytes to the call reader: argument objects, headers, raw bodies and positions.
// The input is split into a command name, a JSON text, header values and a body. Calls of the
// commands that write into the data folder run for real, through a dispatcher over a data folder
// of their own under the temp folder; an x-id of "@" names a stream opened for the call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/args.h"
#include "app/program.h"
#include "core/dispatcher.h"

using namespace vansig;
namespace fs = std::filesystem;

namespace {

struct Sandbox {
  fs::path data;
  std::unique_ptr<Dispatcher> dispatcher;
  unsigned runs = 0;

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "vansig-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    data = pattern;
    dispatcher = std::make_unique<Dispatcher>(make_context_for(data), build_command_table(), 1);
  }
  ~Sandbox() {
    dispatcher.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  // Keeps the folder small over a long run; nothing ever lies outside it.
  void tidy() {
    if (++runs % 512) return;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data, ec)) fs::remove_all(e.path(), ec);
  }
};

Sandbox& sandbox() {
  static Sandbox box;
  return box;
}

const std::set<std::string> kRunFor = {"state_save", "library_write", "library_forget", "file_read",
                                       "stream_open", "stream_write", "stream_abort"};

void run_for_real(Call call) {
  auto& box = sandbox();
  Dispatcher& d = *box.dispatcher;
  std::string opened;
  if (auto id = call.headers.find("x-id"); id != call.headers.end() && id->second == "@") {
    Call open;
    open.name = "stream_open";
    open.args = json{{"name", "fuzz.mp4"}};
    if (auto r = d.call(std::move(open)); r && r->value.is_string()) id->second = opened = r->value.get<std::string>();
  }
  (void)d.call(std::move(call));
  if (!opened.empty()) {
    Call abort;
    abort.name = "stream_abort";
    abort.args = json{{"id", opened}};
    (void)d.call(std::move(abort));
  }
  box.tidy();
}

}  // namespace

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

  if (kRunFor.contains(call.name)) run_for_real(call);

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
