// FakePlatform: the platform for tests. Files are a map from path to bytes
// (a file's identity is its path, reached directly or through `links`);
// every file call is recorded in `calls` ("Write load.txt 512"), a file
// closed by being dropped as "Close load.txt" too, and any one of them can
// be made to fail with any failure number, or a write to accept fewer bytes
// (a failure made for the close of a dropped file is swallowed, as a real
// refusal is then). Standard output and standard error are collected, one
// entry per system write. Keys, and signals that ask the program to end,
// arrive as a test schedules them: before a given call of TakeKeys or
// AwaitKeys.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace brindle4 {

class FakePlatform : public Platform {
 public:
  /// Files by path ("scan.out", "sub/x.txt"), and the directories that
  /// exist besides those that hold a file.
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  /// Paths that are character devices, and paths that are streams (pipes,
  /// FIFOs); what is written to them is kept in `files` too.
  std::set<std::string> devices;
  std::set<std::string> streams;
  /// Other names of files: a name here leads to the file at its value, as
  /// a link does.
  std::map<std::string, std::string> links;

  /// Every file call made, in order.
  std::vector<std::string> calls;

  /// Makes file call number `n` (counting from 1 across `calls`) raise
  /// `failure` instead of doing anything.
  void FailCall(std::size_t n, int failure) { fail_at_[n] = failure; }
  /// Makes the first call recorded as `call` ("Write load.txt 512", or just
  /// "Write load.txt" for any size) raise `failure`.
  void FailOn(std::string call, int failure) { fail_on_[std::move(call)] = failure; }
  /// Makes every file call from number `n` on raise `failure`.
  void FailFrom(std::size_t n, int failure) { fail_from_ = {n, failure}; }
  /// Makes write call number `n` accept only `accepted` bytes.
  void ShortWriteAt(std::size_t n, std::size_t accepted) { short_at_[n] = accepted; }
  /// Makes every write call from number `n` on accept at most `accepted`
  /// bytes.
  void ShortWritesFrom(std::size_t n, std::size_t accepted) { short_from_ = {n, accepted}; }

  bool stdout_terminal = false;
  bool stdin_terminal = false;
  int columns = 80;
  /// The paths of the disk files that standard output and standard error
  /// write to; empty: none. What is written there is kept in the writes
  /// below, not in `files`.
  std::string stdout_file;
  std::string stderr_file;
  /// Each system write to standard output.
  std::vector<std::string> stdout_writes;
  /// All of standard output.
  std::string Stdout() const;
  /// All of standard error.
  std::string stderr_bytes;

  /// The keys that arrive before the next TakeKeys, and those that arrive
  /// before TakeKeys call number n (counting from 1).
  std::vector<Key> pending_keys;
  std::map<std::size_t, std::vector<Key>> keys_at_take;
  /// A signal that asks the program to end, arriving before TakeKeys call
  /// number n.
  std::map<std::size_t, int> end_signal_at_take;
  /// What AwaitKeys call number n (from 1) hands over; a call with nothing
  /// scheduled finds that no key can come. A signal that asks the program
  /// to end, arriving during AwaitKeys call number n.
  std::map<std::size_t, std::vector<Key>> keys_at_await;
  std::map<std::size_t, int> end_signal_at_await;
  std::size_t takes = 0;
  std::size_t awaits = 0;
  bool key_watch = false;
  /// The number of files open at each removal of the keyboard watch.
  std::vector<std::size_t> open_at_key_watch_stop;
  /// How often the run discarded keys and lingered; the signal the process
  /// was ended by, 0 while none.
  int discards = 0;
  int lingers = 0;
  int ended_by_signal = 0;
  /// Whether the run said that no wait may hold it any more.
  bool waits_ended = false;

  /// Makes file call number `n` (an open, a read or a write) wait for the
  /// other party and be cut short: it moves nothing and says so.
  void InterruptCall(std::size_t n) { interrupt_at_.insert(n); }

  std::unique_ptr<File> OpenToRead(const FileName& name) override;
  std::unique_ptr<File> OpenToWrite(const FileName& name) override;
  bool StdoutIsTerminal() override { return stdout_terminal; }
  bool StdinIsTerminal() override { return stdin_terminal; }
  std::optional<FileId> DiskFileOf(StandardStream stream) override;
  int TerminalColumns() override { return columns; }
  std::size_t WriteStdout(std::string_view bytes) override {
    stdout_writes.emplace_back(bytes);
    return bytes.size();
  }
  std::size_t WriteStderr(std::string_view bytes) override {
    stderr_bytes += bytes;
    return bytes.size();
  }
  void StartKeyWatch() override { key_watch = true; }
  void StopKeyWatch() override {
    key_watch = false;
    open_at_key_watch_stop.push_back(open_files());
  }
  void TakeKeys(std::vector<Key>& keys) override;
  bool AwaitKeys(std::vector<Key>& keys) override;
  void DiscardKeys() override { ++discards; }
  void Linger(int) override { ++lingers; }
  int EndSignal() override { return end_signal_; }
  void EndWaits() override { waits_ended = true; }
  void EndBySignal(int signal) override { ended_by_signal = signal; }
  std::size_t WritePrinter(std::string_view bytes) override;

  /// What reached the printer, and the failure a printer write raises,
  /// from its write number `printer_failure_from` (from 1) on.
  std::string printer;
  int printer_failure = 0;
  std::size_t printer_failure_from = 1;
  /// For each printer write, how many writes standard output had by then.
  std::vector<std::size_t> echoed_after;

  /// Files still open.
  std::size_t open_files() const { return open_files_; }

 private:
  friend class FakeFile;

  /// Records `call` on `path` and raises the failure set for it, if any;
  /// true when the call is to be cut short.
  bool Record(const std::string& call, const std::string& path, const std::string& size = "");
  /// The existing path `name` matches without regard to case, if any.
  std::optional<std::string> Match(const FileName& name) const;
  bool DirectoryExists(const std::string& path) const;
  std::unique_ptr<File> Open(std::string path, bool writing);
  /// The identity of the file at `path`, the same for every open of it.
  FileId IdOf(const std::string& path);

  std::map<std::size_t, int> fail_at_;
  std::map<std::string, int> fail_on_;
  std::map<std::size_t, std::size_t> short_at_;
  std::optional<std::pair<std::size_t, int>> fail_from_;
  std::optional<std::pair<std::size_t, std::size_t>> short_from_;
  std::set<std::size_t> interrupt_at_;
  int end_signal_ = 0;
  std::size_t open_files_ = 0;
  std::map<std::string, std::uint64_t> ids_;  ///< the file index of each path seen
};

}  // namespace brindle4
