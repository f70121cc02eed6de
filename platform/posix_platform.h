// PosixPlatform: the Platform over a POSIX system (Linux). File names are
// matched without regard to letter case, one component at a time, so names
// written the old upper-case way find the lower-case files on disk. Files
// opened for writing carry a whole-file advisory write lock, so a second
// program writing the same file is refused rather than mixing its output
// in. The keyboard watch turns SIGINT (Ctrl+C) into a break request.
#pragma once

#include <signal.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brindle4 {

class PosixPlatform final : public Platform {
 public:
  /// Ignores SIGPIPE, so a write to a closed pipe fails instead of ending
  /// the program.
  PosixPlatform();
  /// Stops the keyboard watch if it is running.
  ~PosixPlatform() override;

  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  std::string Locate(const FileName& name) override;
  FileHandle OpenToRead(const FileName& name) override;
  FileHandle OpenToWrite(const FileName& name) override;
  std::size_t Read(FileHandle file, std::span<char> into) override;
  std::size_t Write(FileHandle file, std::span<const char> bytes) override;
  void Truncate(FileHandle file) override;
  void Close(FileHandle file) override;
  bool IsCharacterDevice(FileHandle file) override;
  bool StdoutIsTerminal() override;
  bool StdinIsTerminal() override;
  int TerminalColumns() override;
  void WriteStdout(std::string_view bytes) override;
  void StartKeyWatch() override;
  void StopKeyWatch() override;
  KeyRequests TakeKeyRequests() override;
  void WaitForPauseEnd() override;
  void DiscardKeys() override;
  void AwaitKeyPress() override;
  void WritePrinter(std::string_view bytes) override;

 private:
  bool watching_ = false;
  struct sigaction previous_interrupt_ {};  ///< SIGINT action before the watch
};

}  // namespace brindle4
