#pragma once
// The real cloud service on 127.0.0.1 for the player's tests, and the studio's side of it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player/host/cloud_http.h"
#include "common/sha256.h"

// POSIX leaves it to the program to declare environ; the child is given this process's
// environment.
extern char** environ;

namespace vansig::player::testing {

inline int free_port() {
  // The service is told a port; one picked at random from a high range rarely meets another.
  static std::mt19937 rng(std::random_device{}());
  // Gives ports from 20000 to 49999.
  return 20000 + static_cast<int>(rng() % 30000);
}

class CloudService {
 public:
  // `extra` arguments go after the usual ones (another media store, say).
  explicit CloudService(const std::filesystem::path& data, std::vector<std::string> extra = {})
      : data_(data), extra_(std::move(extra)) {
    start();
  }
  ~CloudService() { stop(); }

  // Started again after stop(), the service comes back on the same port, as a real one does.
  void start() {
    const int again = port_;
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = again && attempt < 4 ? again : free_port();
      std::string listen = "127.0.0.1:" + std::to_string(port_);
      std::vector<std::string> args{VANSIG_CLOUD_BIN, "serve", "--data", data_.string(), "--listen", listen,
                                    "--threads", "2", "--claim-pause-ms", "0", "--poll-minutes", "1"};
      args.insert(args.end(), extra_.begin(), extra_.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 1, (data_ / "log.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&fa, 1, 2);
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&fa);
      for (int i = 0; i < 200 && pid > 0; ++i) {
        auto a = http_send({.url = base() + "/healthz", .timeout = std::chrono::seconds(2)});
        if (a && a->status == 200) {
          pid_ = pid;
          return;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken: another go
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid > 0 && pid_ <= 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    ASSERT_GT(pid_, 0) << "the cloud service did not start";
  }

  void stop() {
    // Makes a second call harmless, as when a test stops the service before the destructor does.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waits until the process is gone, so its data folder can be removed afterwards.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A studio's request with its workspace key.
  HttpAnswer studio(const std::string& method, const std::string& path, const json& body = nullptr) {
    HttpCall call{.method = method, .url = base() + path, .bearer = key_};
    if (!body.is_null()) call.json_body = body.dump();
    auto a = http_send(call);
    EXPECT_TRUE(a.has_value()) << (a ? "" : a.error());
    return a ? *a : HttpAnswer{};
  }

  void upload(const std::string& bytes) {
    HttpCall call{.method = "PUT", .url = base() + "/api/v1/media/" + sha256_hex(bytes), .bearer = key_,
                  .json_body = bytes, .content_type = "application/octet-stream"};
    auto a = http_send(call);
    ASSERT_TRUE(a && (a->status == 200 || a->status == 201)) << (a ? a->body : a.error());
  }

  // Claims the screen showing `code`; its identifier.
  std::string claim(const std::string& code) {
    auto a = studio("POST", "/api/v1/screens/claim", {{"code", code}, {"name", "Window"}});
    EXPECT_EQ(a.status, 201) << a.body;
    return json::parse(a.body)["screen"]["id"].get<std::string>();
  }

  // Sends a show of these files (name, bytes) to the screen, uploading them first.
  void publish(const std::string& screen, const std::string& version,
               const std::vector<std::pair<std::string, std::string>>& files) {
    json list = json::array();
    for (const auto& [name, bytes] : files) {
      upload(bytes);
      list.push_back({{"name", name}, {"sha256", sha256_hex(bytes)}, {"size", bytes.size()}});
    }
    json settings{{"seconds", 10}, {"fit", "contain"}, {"transition_ms", 600}, {"sound", false},
                  {"rotate_content", 0}, {"show", {{"name", "Menu"}, {"version", version}, {"by", "test"}}}};
    auto a = studio("PUT", "/api/v1/screens/" + screen + "/show",
                    {{"version", version}, {"name", "Menu"}, {"files", list}, {"settings", settings}});
    EXPECT_EQ(a.status, 200) << a.body;
  }

 private:
  std::filesystem::path data_;
  std::vector<std::string> extra_;
  int port_ = 0;
  pid_t pid_ = -1;
  // The process id gives each test process its own key. For id 12345, nine characters replace
  // eight, and the cut brings 44 back to 43.
  std::string key_ = "vs_" + std::string(43, 'A').replace(0, 8, std::to_string(::getpid()) + "xyzw").substr(0, 43);
};

#ifdef VANSIG_S3_STANDIN
// The object-store stand-in of the service's own tests (a small S3 server that checks every
// signature), as a process of its own on 127.0.0.1.
class ObjectStoreStandIn {
 public:
  explicit ObjectStoreStandIn(const std::filesystem::path& config) {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = free_port();
      std::vector<std::string> args{"python3", VANSIG_S3_STANDIN, std::to_string(port_), "vansig-test", "AKPLAYERTEST",
                                    "player-test-secret"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
      for (int i = 0; i < 200 && pid > 0; ++i) {
        auto a = http_send({.url = endpoint() + "/", .timeout = std::chrono::seconds(2)});
        if (a && a->status > 0) {
          pid_ = pid;
          break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid > 0 && pid_ <= 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    EXPECT_GT(pid_, 0) << "the object store stand-in did not start";
    std::ofstream(config) << "endpoint = " << endpoint() << "\naccess_key_id = AKPLAYERTEST\n"
                          << "secret_access_key = player-test-secret\n";
  }
  ~ObjectStoreStandIn() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};
#endif

// A JPEG's markers as an encoder writes them (SOI, a frame header of this size, a scan, EOI): what
// the service reads of a screen's picture.
inline std::string marker_jpeg(int width, int height) {
  std::string j = "\xFF\xD8";
  j += std::string("\xFF\xC0\x00\x0B\x08", 5) + char(height >> 8) + char(height & 255) + char(width >> 8) +
       char(width & 255) + std::string("\x01\x01\x11\x00", 4);
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(300, '\x12');
  return j + "\xFF\xD9";
}

// The generator's sequence is fixed by the C++ standard, so the same length and seed give the same
// bytes everywhere; each draw keeps its low eight bits.
inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace vansig::player::testing
