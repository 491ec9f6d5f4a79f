// Feeds hostile bytes to the player's readers of what comes from outside: the service's answers, a
// card's manifest, and the player's own saved files. The first byte picks the reader; the rest is
// the text. Any reader may refuse; none may crash, throw or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/time.h"
#include "player/host/cloud_http.h"
#include "player/host/service_answers.h"
#include "player/host/show_folder.h"
#include "player/host/show_store.h"

using namespace vansig;
using namespace vansig::player;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0:
      if (auto a = read_show_answer(text); a && a->show)
        for (const auto& f : a->show->files) (void)f.name.size();
      break;
    case 1: (void)read_join_answer(text); break;
    case 2: (void)read_events_answer(text); break;
    case 3: (void)read_clock_offset_ms(text); break;
    case 4: (void)read_poll_after(text); break;
    case 5: (void)read_saved_link(text); break;
    case 6: (void)read_manifest(text); break;
    case 7: {
      json j = json::parse(text, nullptr, false);
      if (!j.is_discarded()) (void)show_from_record(j);
      break;
    }
    case 8:
      (void)parse_http_date(text);
      (void)parse_iso_time(text);
      break;
  }
  return 0;
}
