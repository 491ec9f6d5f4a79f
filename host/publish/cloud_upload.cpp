// cloud_upload: one staged file sent with an HTTP PUT, its body streamed from the stage.
#include <system_error>

#include "core/cloud_origin.h"
#include "publish/publish_handlers.h"
#include "publish/upload_rules.h"
#include "common/file.h"
#include "stage/stage.h"

namespace vansig {

namespace {

// Handles one upload call from its arguments to its answer: it reads the call's texts and progress
// channel, checks address, stage, file name and key, then describes the staged file in a
// PutRequest for ctx.http to send. A failed check ends the call before a request is made. While
// put runs, its callback turns byte counts into progress messages. A status from 200 to 299 gives
// one last full report and the answer true; other outcomes become a failure text.
constexpr const char* kNoAnswer =
    "The internet connection dropped, or the service did not answer. Check the connection and try again.";

ordered_json upload_progress(const std::string& file, std::uint64_t done, std::uint64_t total) {
  ordered_json m;
  m["phase"] = "upload";
  m["file"] = file;
  m["done"] = done;
  m["total"] = total;
  return m;
}

// A key with a line break or other control character would add lines to the request's head.
bool sendable_as_header(std::string_view value) {
  // A tab passes, and so does an empty value; 0x7F and every non-ASCII byte are refused.
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
  return true;
}

std::string refusal(const HttpResponse& response) {
  // Parsing without exceptions: a body that is not JSON yields a value that is no object, so an
  // HTML page sent with status 413 ends as "The upload was refused (HTTP 413)."
  json body = json::parse(response.body, nullptr, false);
  if (body.is_object()) {
    auto it = body.find("message");
    if (it != body.end() && it->is_string()) return it->get<std::string>();
  }
  return "The upload was refused (HTTP " + std::to_string(response.status) + ").";
}

}  // namespace

Answer cloud_upload(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto raw_name = arg_string(call, "name");
  if (!raw_name) return failure(raw_name.error());
  auto url = arg_string(call, "url");
  if (!url) return failure(url.error());
  auto secret = arg_string(call, "secret");
  if (!secret) return failure(secret.error());
  auto progress = arg_progress(call);
  if (!progress) return failure(progress.error());

  // The address is judged before anything on disk is looked at.
  const std::string admitted = ctx.cloud_origin ? ctx.cloud_origin->get() : std::string();
  if (auto ok = check_upload_address(*url, admitted); !ok) return failure(ok.error());
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());
  auto name = check_show_file_name(*raw_name);
  if (!name) return failure(name.error());

  const std::filesystem::path path = *stage / *name;
  std::error_code ec;
  // Measured once and used for the announced length, the time limits and the progress total; bytes
  // added to the file later are not sent.
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return failure(ec.message());
  auto file = File::open(path, File::Mode::Read);
  if (!file) return failure(file.error().text);

  if (!sendable_as_header(*secret))
    return failure("The key for the cloud service holds characters that cannot be sent. Connect this computer to the service again.");

  PutRequest request;
  request.url = *url;
  request.bearer = *secret;
  request.content_type = upload_content_type(*name);
  request.body = &*file;
  request.size = size;
  request.limits = upload_time_limits(size);
  // The captured locals outlive the callback's use, because put returns only when the request is
  // over. An empty file causes no call here.
  request.on_chunk = [&](std::uint64_t done) { (*progress)(upload_progress(*name, done, size)); };

  auto response = ctx.http->put(request);
  if (!response) {
    if (response.error().kind == HttpFailure::Kind::NoConnection) return failure(kNoAnswer);
    return failure(response.error().description);
  }
  if (response->status < 200 || response->status > 299) return failure(refusal(*response));
  (*progress)(upload_progress(*name, size, size));
  return answer_json(true);
}

}  // namespace vansig
