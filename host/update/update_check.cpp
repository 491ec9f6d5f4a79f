/*
 * Finds a newer release and downloads it, through whatever UpdateFetcher the caller passes in.
 * check_for_update holds the feed and its signature in memory, verifies the raw text, and only
 * then parses it and compares versions. fetch_update streams the offered file to disk while the
 * same pieces feed the hash and the signature verifier, so nothing has to be read back. The file
 * gets its final name once the size, checksum and signature have all passed. No state is kept
 * between the two calls: the offer carries what the second one needs.
 */
#include "update/update_check.h"

#include <fstream>
#include <system_error>

#include "common/sha256.h"

namespace vansig {

namespace {

constexpr std::uint64_t kMaxFeedBytes = 256 * 1024;
constexpr std::uint64_t kMaxSignatureBytes = 4096;

// A small document, whole, refusing anything longer than `limit`.
std::expected<std::string, std::string> get_small(UpdateFetcher& fetcher, const std::string& url, std::uint64_t limit) {
  std::string body;
  auto got = fetcher.get(
      url, [&](std::optional<std::uint64_t> length) { return !length || *length <= limit; },
      [&](std::string_view piece) {
        // The announced length may be missing or wrong, so the limit is applied again to what
        // really arrives. With a limit of 4096 and 4000 bytes held, a piece of 96 still fits and
        // one of 97 stops the fetch.
        if (body.size() + piece.size() > limit) return false;
        body.append(piece);
        return true;
      });
  if (!got) return std::unexpected(got.error());
  return body;
}

std::expected<MinisignSignature, std::string> get_signature(UpdateFetcher& fetcher, const std::string& url) {
  auto text = get_small(fetcher, url + ".minisig", kMaxSignatureBytes);
  if (!text) return std::unexpected("its signature could not be fetched (" + text.error() + ")");
  return parse_minisign_signature(*text);
}

}  // namespace

std::expected<std::optional<UpdateOffer>, std::string> check_for_update(UpdateFetcher& fetcher,
                                                                         const UpdateSource& source,
                                                                         const Version& running) {
  if (!is_https_address(source.feed_url)) return std::unexpected("the update feed's address is not https");
  auto text = get_small(fetcher, source.feed_url, kMaxFeedBytes);
  if (!text) return std::unexpected("the update feed could not be fetched (" + text.error() + ")");
  auto signature = get_signature(fetcher, source.feed_url);
  if (!signature) return std::unexpected("the update feed: " + signature.error());
  // The signature covers the bytes as received, so this has to run on the raw text and before the
  // parser sees any of it.
  if (auto ok = verify_minisign(source.key, *signature, *text); !ok)
    return std::unexpected("the update feed: " + ok.error());
  auto feed = parse_update_feed(*text, source.platform);
  if (!feed) return std::unexpected(feed.error());
  // A validly signed older feed (replayed, or a withdrawn release) never takes a program back.
  if (!(feed->version > running)) return std::nullopt;
  // Too old a program gets no offer rather than an error: with a minimum of 1.2, a running 1.1
  // ends here, while 1.2 itself goes on.
  if (feed->minimum_version && running < *feed->minimum_version) return std::nullopt;
  if (!feed->download) return std::nullopt;
  if (!is_https_address(feed->download->url)) return std::unexpected("the update's download address is not https");
  return UpdateOffer{feed->version_text, feed->version, feed->notes, *feed->download};
}

std::expected<std::filesystem::path, std::string> fetch_update(UpdateFetcher& fetcher, const UpdateSource& source,
                                                               const UpdateOffer& offer,
                                                               const std::filesystem::path& dir,
                                                               const std::function<void(double)>& progress) {
  const UpdateDownload& d = offer.download;
  if (!is_https_address(d.url)) return std::unexpected("the download's address is not https");
  // Fetched first because the verifier below is built from it and must see the download from its
  // first byte.
  auto signature = get_signature(fetcher, d.url);
  if (!signature) return std::unexpected("the download's signature is missing or damaged");

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path final_path = dir / ("update-" + offer.version_text + ".tar.gz");
  const std::filesystem::path part = final_path.string() + ".part";
  // Removes the partial file on every early return. It is declared before `out`, so it is
  // destroyed after it: the stream is closed by then, and Windows would not delete a file that is
  // still open.
  struct Cleanup {
    std::filesystem::path path;
    bool keep = false;
    ~Cleanup() {
      std::error_code ignored;
      if (!keep) std::filesystem::remove(path, ignored);
    }
  } cleanup{part};
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("there is no room to keep the download (" + std::generic_category().message(errno) + ")");

  Sha256 sha;
  MinisignVerifier verifier(source.key, *signature);
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
  // A stopped fetch reports no reason of its own, so the callbacks leave theirs here, and it is
  // looked at before `got`.
  std::string refusal;
  auto got = fetcher.get(
      d.url,
      [&](std::optional<std::uint64_t> length) {
        announced = length;
        // A missing length is accepted; the count of received bytes decides then.
        if (length && *length != d.size) {
          refusal = "the download is not the size the update feed gives";
          return false;
        }
        return true;
      },
      [&](std::string_view piece) {
        // Tested before the write, so no more than d.size bytes reach the disk: with a size of
        // 1000 and 900 received, a piece of 101 is refused.
        if (received + piece.size() > d.size) {
          refusal = "the download is larger than the update feed gives";
          return false;
        }
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) {
          refusal = "the download could not be kept on this computer";
          return false;
        }
        sha.add(piece);
        verifier.add(piece);
        received += piece.size();
        // An announced length equals d.size by now, so 250 of 1000 bytes give 0.25. The second
        // test keeps a length of 0 from becoming a division by zero.
        if (progress) progress(announced && *announced ? static_cast<double>(received) / *announced : 0.0);
        return true;
      });
  if (!refusal.empty()) return std::unexpected(refusal);
  if (!got) return std::unexpected("the download stopped (" + got.error() + ")");
  // Closing flushes what is still buffered, so a full disk may show only here. The file must also
  // be closed before Windows lets it be renamed.
  out.close();
  if (!out) return std::unexpected("the download could not be kept on this computer");
  if (received != d.size) return std::unexpected("the download was cut short");
  if (sha.hex() != d.sha256) return std::unexpected("the download does not match its checksum");
  if (auto ok = verifier.finish(); !ok) return std::unexpected("the download's signature: " + ok.error());
  std::filesystem::rename(part, final_path, ec);
  if (ec) return std::unexpected("the download could not be kept on this computer");
  // Set only after the rename has worked, since a failed one leaves the partial file for the guard
  // to remove.
  cleanup.keep = true;
  return final_path;
}

}  // namespace vansig
