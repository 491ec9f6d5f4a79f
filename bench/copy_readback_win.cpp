// The card write's baseline with the same Windows calls and nothing of ours but the SHA-256:
// each file copied with ReadFile/WriteFile 1 MiB at a time and flushed (FlushFileBuffers), the
// volume flushed, then every copy read back unbuffered (FILE_FLAG_NO_BUFFERING) into a SHA-256.
// Usage: bench_copy_readback_win SHOW_DIR DRIVE  (prints milliseconds)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sha256.h"

namespace fs = std::filesystem;

namespace {

// Unbuffered reads need a length that is a multiple of the sector size; 1,048,576 is 256 × 4096,
// so it fits 512-byte and 4096-byte sectors.
constexpr DWORD kBlock = 1 << 20;

// Reads GetLastError itself, so call it before another Windows call can replace the code. The
// constant false lets callers write `return fail(...)`.
bool fail(const char* what, const fs::path& p) {
  std::fprintf(stderr, "%s %ls: error %lu\n", what, p.c_str(), GetLastError());
  return false;
}

bool copy(const fs::path& from, const fs::path& to, char* buffer) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return fail("open", from);
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return CloseHandle(in), fail("create", to);
  bool ok = true;
  for (DWORD got = 0; ok && ReadFile(in, buffer, kBlock, &got, nullptr) && got > 0;) {
    DWORD put = 0;
    // A short write counts as a failure, even when WriteFile itself reports success.
    ok = WriteFile(out, buffer, got, &put, nullptr) && put == got;
  }
  // Flushing before the close puts the time to reach the disk inside the measurement.
  ok = ok && FlushFileBuffers(out);
  if (!ok) fail("copy", to);
  CloseHandle(in);
  CloseHandle(out);
  return ok;
}

// `aligned` must start on a sector boundary, because FILE_FLAG_NO_BUFFERING reads straight into
// it. The last read may return fewer bytes than asked, and only those `got` bytes are hashed.
bool read_back(const fs::path& p, char* aligned, std::string& digest) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail("read back", p);
  vansig::Sha256 sha;
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, aligned, kBlock, &got, nullptr)) && got > 0) sha.add({aligned, got});
  CloseHandle(h);
  digest = sha.hex();
  return ok || fail("read back", p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_copy_readback_win SHOW_DIR DRIVE\n");
    return 2;
  }
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(argv[1])) files.push_back(e.path());
  // The added backslash makes "E:" into "E:\copy"; without it the path would be relative to the
  // current directory on E:.
  const fs::path target = fs::path(std::string(argv[2]) + "\\") / "copy";
  // "E:" becomes "\\.\E:", with no trailing backslash, which names the volume and not its root
  // folder.
  const std::wstring volume = L"\\\\.\\" + fs::path(argv[2]).wstring();
  std::vector<char> buffer(kBlock + 4096);
  // Moves up to the next 4096 boundary: an address with remainder 16 moves 4080 bytes, and the
  // outer modulo keeps remainder 0 at 0. The 4096 spare bytes cover the largest shift, 4095.
  char* aligned = buffer.data() + (4096 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 4096) % 4096;

  auto t0 = std::chrono::steady_clock::now();
  fs::create_directories(target);
  for (auto& f : files)
    if (!copy(f, target / f.filename(), aligned)) return 1;
  HANDLE v = CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // If the volume can't be opened, this flush is skipped and the run goes on with the per-file
  // flushes alone.
  if (v != INVALID_HANDLE_VALUE) FlushFileBuffers(v), CloseHandle(v);
  std::string digest, all;
  for (auto& f : files) {
    if (!read_back(target / f.filename(), aligned, digest)) return 1;
    all += digest;
  }
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Goes to stderr so that stdout carries only the milliseconds.
  std::fprintf(stderr, "%zu files read back, digests %.16s...\n", files.size(), all.c_str());
  std::printf("%.1f\n", ms);
  return 0;
}
