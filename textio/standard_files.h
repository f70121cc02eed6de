// StandardFiles: standard output and standard error as files of the run. A
// standard stream that the caller sent to a disk file ("brindle4
// >load.txt", "brindle4 >>scan.out") is a file open for writing, so it takes
// part in the channels' identity check as their own files do: a channel
// that opens its file is refused with 55, before it reads or writes, and
// the stream becomes one of the run's files, which no console byte reaches.
// The console writes to standard output; when that is one of the run's
// files, to standard error; when that is one too, nowhere.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace brindle4 {

class StandardFiles {
 public:
  /// Asks `screen` once which disk files the two streams write to.
  explicit StandardFiles(Screen& screen)
      : files_{screen.DiskFileOf(StandardStream::kOutput),
               screen.DiskFileOf(StandardStream::kError)} {}

  /// Whether `id` is the disk file of standard output or standard error;
  /// each stream that it is becomes one of the run's files.
  bool Meet(const FileId& id) {
    bool met = false;
    for (int i = 0; i < 2; ++i) {
      if (files_[i] == id) {
        run_file_[i] = true;
        met = true;
      }
    }
    return met;
  }

  /// The stream the console writes to; none when both are the run's files.
  std::optional<StandardStream> ConsoleStream() const {
    if (!run_file_[0]) return StandardStream::kOutput;
    if (!run_file_[1]) return StandardStream::kError;
    return std::nullopt;
  }

  /// Whether `stream` was found to be one of the run's files.
  bool IsRunFile(StandardStream stream) const {
    return run_file_[stream == StandardStream::kOutput ? 0 : 1];
  }

  /// Whether `stream` writes to a disk file not found to be one of the
  /// run's files: it may be one that no channel has opened yet.
  bool MayBeARunFileNotOpen(StandardStream stream) const {
    const int i = stream == StandardStream::kOutput ? 0 : 1;
    return files_[i].has_value() && !run_file_[i];
  }

  /// Whether a stream was found to be one of the run's files while the
  /// stream the console writes to goes to a disk file: that file may be
  /// another of the run's files, one that no channel has opened yet.
  bool ConsoleMayReachARunFile() const {
    const std::optional<StandardStream> stream = ConsoleStream();
    return (run_file_[0] || run_file_[1]) && stream &&
           files_[*stream == StandardStream::kOutput ? 0 : 1].has_value();
  }

 private:
  std::optional<FileId> files_[2];  ///< standard output's, standard error's
  bool run_file_[2] = {false, false};
};

}  // namespace brindle4
