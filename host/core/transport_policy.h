#pragma once
// The web view's origins and the content policy of the studio's documents.
//
// The Windows build reaches the same places through WebView2's custom-scheme origins; here each
// is a WebKitGTK URI scheme:
//   http://tauri.localhost  / tauri://localhost  (the studio's own files) -> app://localhost
//   http://ipc.localhost    / ipc://localhost    (the command channel)    -> ipc://localhost
//   http://asset.localhost  / asset://localhost  (files on disk)          -> asset://localhost
//                                                   and, for <video>/<audio>, http://127.0.0.1:<port>
//                                                   (WebKitGTK plays media only from http(s) and blob:)
#include <string>
#include <string_view>

namespace vansig {

inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";
// The maker's cloud service. Besides it, the page may reach the loopback address and the one
// service the user named (core/cloud_origin.h).
inline constexpr std::string_view kCloudOrigin = "https://cloud.vantorsignage.com";
// The maker's web site: when the service does not answer, the page asks it whether this computer
// reaches the internet at all (only an opaque request; nothing is read).
inline constexpr std::string_view kMakerSiteOrigin = "https://vantorsignage.com";

// The Content-Security-Policy header sent with every document of the studio. `media_origin` is
// the loopback origin that serves library files to the media player, empty when there is none;
// `cloud_origin` the configured service's origin (as cloud_origin_of gives it), empty for none.
std::string studio_content_policy(std::string_view media_origin = {}, std::string_view cloud_origin = {});

// True only for the studio's own origin; a command from anywhere else is refused.
bool is_studio_origin(std::string_view origin);

}  // namespace vansig
