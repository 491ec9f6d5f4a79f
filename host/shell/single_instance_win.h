#pragma once
// One running copy per data folder: a named mutex in the user's session. A second start signals
// the first through a named event and ends; the first brings its window forward.
#include <windows.h>

#include <filesystem>
#include <string>

namespace vansig {

class SingleInstance {
 public:
  explicit SingleInstance(const std::filesystem::path& data_folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another copy already runs on this data folder.
  bool first() const { return first_; }
  // For a second start: lets the first copy take the focus, then asks it for its window.
  bool signal_first() const;
  // For the first copy: signalled whenever a later start asks for the window.
  HANDLE shown_event() const { return event_; }

  // The names of the mutex and the event, made from the data folder (tests compare them).
  static std::wstring name_for(const std::filesystem::path& data_folder);

 private:
  std::wstring name_;
  HANDLE mutex_ = nullptr;
  HANDLE event_ = nullptr;
  bool first_ = true;
};

}  // namespace vansig
