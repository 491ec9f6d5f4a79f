// card_write and card_link: a staged show, or a connect card's settings, onto a card.
#include <chrono>
#include <iostream>

#include "core/command_table.h"
#include "drives/card_show.h"
#include "drives/drive_check.h"
#include "drives/file_ops.h"
#include "drives/giving_way.h"
#include "drives/show_writer.h"
#include "drives/volumes.h"
#include "stage/stage.h"
#include "stage/stage_feed.h"

namespace vansig {

namespace fs = std::filesystem;

namespace {

// Whether the card went away: its mount is gone, or its folder cannot be reached any more.
bool card_gone(VolumeProvider& volumes, const Volume& volume) {
  // The same letter with a different root is another mount, so that counts as gone too.
  auto now = volumes.find(volume.letter);
  if (!now || now->root != volume.root) return true;
  std::error_code ec;
  return !fs::is_directory(volume.root, ec);
}

std::string pulled_message(const std::string& writer_message) {
  // The writer's message is searched for this sentence, the one sign here that the old show was
  // removed first; the writer must keep using the shared constant.
  const bool emptied = writer_message.find(kNearlyFullSentence) != std::string::npos;
  return std::string("The card or stick was taken out during the copy. ") +
         (emptied ? "It was nearly full, so the old show had been taken off first: it holds no show now. "
                  : "The show on it is still the old one. ") +
         "Put it back in and try again.";
}

// The optional `follow` argument: {names: [every file of the finished stage], estimate: bytes}.
Result<std::optional<FollowedStage>> followed_stage(const Call& call, const fs::path& stage) {
  // A missing or null `follow` is a success that holds no value, which the caller can tell from
  // the error for a malformed one.
  if (!call.args || !call.args->is_object()) return std::nullopt;
  auto it = call.args->find("follow");
  if (it == call.args->end() || it->is_null()) return std::nullopt;
  const json& f = *it;
  // For a non-object, end() fills in so that find is not needed; the test below checks is_object
  // first and so does not read these iterators.
  auto names = f.is_object() ? f.find("names") : f.end();
  auto estimate = f.is_object() ? f.find("estimate") : f.end();
  // An empty name list is refused, and the estimate must be a whole number of zero or more: 1500
  // passes, -1 and 1.5 do not.
  if (!f.is_object() || names == f.end() || !names->is_array() || names->empty() || estimate == f.end() ||
      !estimate->is_number_unsigned())
    return std::unexpected(std::string("invalid args `follow` for command `card_write`: expected {names, estimate}"));
  FollowedStage follow;
  for (auto& n : *names) {
    if (!n.is_string())
      return std::unexpected(std::string("invalid args `follow` for command `card_write`: names must be text"));
    follow.names.push_back(n.get<std::string>());
  }
  follow.estimate = estimate->get<std::uint64_t>();
  // The lambda carries the placed count from one call to the next, starting at 0, and hands it to
  // wait_for_stage with a limit of 250 ms. It returns false once the stage is abandoned. It is
  // mutable because seen changes, and each copy of it counts on its own.
  follow.wait = [stage, seen = std::uint64_t{0}]() mutable {
    StageNews news = wait_for_stage(stage, seen, std::chrono::milliseconds(250));
    seen = news.placed;
    return !news.abandoned;
  };
  // A zero wait makes this a look at the present state.
  follow.abandoned = [stage] { return wait_for_stage(stage, 0, std::chrono::milliseconds(0)).abandoned; };
  return follow;
}

// Arguments, drive, serial and stage are checked in that order before the writer starts, so a
// refused call leaves the card untouched. Success is answered only when both the write and the
// flush have succeeded.
Answer card_write(Context& ctx, Call& call) {
  auto stage_id = arg_string(call, "stage");
  if (!stage_id) return failure(stage_id.error());
  auto drive = arg_string(call, "drive");
  if (!drive) return failure(drive.error());
  auto serial = arg_u32_optional(call, "serial");
  if (!serial) return failure(serial.error());
  auto progress = arg_progress(call);
  if (!progress) return failure(progress.error());

  VolumeProvider& volumes = *ctx.volumes;
  auto volume = check_drive(volumes, *drive);
  if (!volume) return failure(volume.error());
  // The serial ties the call to the card the user picked. When one is given, a volume that gives
  // no information is refused just like one with another serial.
  if (*serial) {
    auto info = volumes.info(*volume);
    if (!info || info->serial != **serial)
      return failure("The card or stick was changed. Check which one is plugged in and try again.");
  }
  auto stage = find_stage(ctx, *stage_id);
  if (!stage) return failure(stage.error());
  auto follow = followed_stage(call, *stage);
  if (!follow) return failure(follow.error());

  ShowWriterOptions options;
  options.follow = std::move(*follow);
  options.card_mode = true;
  // A read-back served from memory would prove nothing about the card, so cached data is dropped
  // first.
  options.before_read_back = [&volumes, v = *volume] { volumes.drop_cached(v); };
  options.progress = *progress;
  // Unknown space is passed on as nullopt, not as 0, which would look like a full card.
  options.free_space = [&volumes](const fs::path& p) -> std::optional<std::uint64_t> {
    if (auto s = volumes.space(p)) return s->free;
    return std::nullopt;
  };
  // Cluster size, file system and size limit are set only when the volume answers; otherwise the
  // options keep their defaults.
  if (auto space = volumes.space(volume->root)) options.cluster = space->cluster;
  if (auto info = volumes.info(*volume)) {
    options.file_system = info->fs;
    options.max_file_size = max_file_size_of(info->fs);
  }
  // The optional lets the result be built inside the lambda. It is read right after the call, so
  // run_giving_way must have run the lambda to its end before it returns.
  std::optional<decltype(write_show(volume->root, *stage, options))> outcome;
  run_giving_way([&] { outcome.emplace(write_show(volume->root, *stage, options)); });
  auto& written = *outcome;
  if (!written) {
    if (card_gone(volumes, *volume)) {
      // The system's words ("Transport endpoint is not connected") go to the log, plain words to the user.
      std::cerr << "card_write " << volume->letter << ": " << written.error() << "\n";
      return failure(pulled_message(written.error()));
    }
    return failure(written.error());
  }
  // Written data may still wait in the system's memory, so the answer is held back until the flush
  // confirms it.
  if (auto flushed = volumes.flush(*volume); !flushed) {
    std::cerr << "card_write " << volume->letter << ": flush failed: " << flushed.error() << "\n";
    if (card_gone(volumes, *volume)) return failure(pulled_message(""));
    return failure("The card did not confirm that the show is saved (" + flushed.error() +
                   "). Try again, or use another card.");
  }
  return answer_json(write_result_json(*written));
}

// Stops at the first failure but closes the file either way; the error returned is from the write
// or the sync, not from the close.
Status write_settings_file(FileOps& ops, const fs::path& file, const std::string& text) {
  auto fd = ops.create(file);
  if (!fd) return std::unexpected(fd.error());
  Status s = ops.write_all(*fd, text.data(), text.size());
  if (s) s = ops.sync(*fd);
  ops.close(*fd);
  return s;
}

Answer card_link(Context& ctx, Call& call) {
  auto drive = arg_string(call, "drive");
  if (!drive) return failure(drive.error());
  auto settings = arg_string(call, "settings");
  if (!settings) return failure(settings.error());
  auto replace = arg_bool_or(call, "replace", false);
  if (!replace) return failure(replace.error());

  // Parsed only to refuse broken JSON before the card is touched; the text is later written as it
  // was given.
  try {
    json parsed = json::parse(*settings);
    (void)parsed;
  } catch (const json::parse_error& e) {
    return failure(e.what());
  }
  auto volume = check_drive(*ctx.volumes, *drive);
  if (!volume) return failure(volume.error());

  const fs::path show = volume->root / kShowFolder;
  FileOps& ops = system_file_ops();
  // A show folder in which no media file is found is reused in place and needs no `replace`.
  if (ops.is_dir(show)) {
    bool holds_show = false;
    if (auto entries = ops.list(show))
      for (auto& e : *entries) holds_show = holds_show || is_media_file_name(e.name);
    if (holds_show) {
      // Answered before anything has changed, so the caller can ask the user and call again with
      // `replace`.
      if (!*replace) return failure("HAS_SHOW");
      auto since = ctx.clock->now().time_since_epoch();
      if (since.count() < 0) return failure("the system clock is set before 1970");
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      // The old show is renamed, not deleted, and the seconds keep the names apart: at 1700000000
      // it becomes VANTOR_SIGNAGE.show-1700000000.
      auto aside = volume->root / (std::string(kShowFolder) + ".show-" + std::to_string(seconds));
      if (auto r = ops.rename(show, aside); !r) return failure(r.error());
    }
  }
  if (auto r = ops.create_dirs(show); !r) return failure("could not write to this drive: " + r.error());
  if (auto r = write_settings_file(ops, show / "settings.json", *settings); !r) return failure(r.error());
  // One file, its size in bytes and its folder, in the same form that card_write answers.
  return answer_json(write_result_json(WriteResult{1, settings->size(), show}));
}

}  // namespace

// A long copy would hold up the direct line, so card_write is a task; card_link writes one small
// file and keeps its place in call order.
void add_card_commands(CommandTable& table) {
  table["card_write"] = Command{CommandKind::Task, card_write};
  table["card_link"] = Command{CommandKind::Direct, card_link};
}

}  // namespace vansig
