// ChannelTable: the numbered channels 1 to 255 through which the program
// reads and writes its files. A number names at most one open file, for
// reading (TextInputChannel) or for writing (TextOutputChannel). Every check
// of a number and every failure of a channel operation is raised here; a
// read that fails leaves nothing behind for its caller to store. Standard
// output and standard error, when they write to disk files, count as files
// open for writing too (StandardFiles).
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "textio/standard_files.h"
#include "textio/text.h"

namespace brindle4 {

class TextInputChannel;
class TextOutputChannel;

class ChannelTable {
 public:
  static constexpr int kLastChannel = 255;

  /// A table over `files`, keeping its texts in `space`; with `standard`,
  /// the files of the standard streams take part in the identity check.
  ChannelTable(FileSystem& files, TextSpace& space, StandardFiles* standard = nullptr);
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;
  /// Lets go of files still open without writing what they hold, in the
  /// order of their numbers; the run closes its channels itself.
  ~ChannelTable();

  /// Opens the existing file `name` for reading on `channel`.
  void OpenForReading(const Text& name, int channel);
  /// Opens or creates the file `name` for writing on `channel`; its old
  /// contents are gone once the channel is flushed or closed.
  void OpenForWriting(const Text& name, int channel);

  Text ReadLine(int channel);
  /// Whether a read on `channel` would find no byte left, as at the end of
  /// its file; raises what a read would for the channel and for the file.
  bool AtEndOfData(int channel);
  Text ReadTextItem(int channel);
  float ReadNumberItem(int channel);

  /// Appends the text's bytes and 13 10 to `channel`.
  void WriteLine(int channel, const Text& text);

  /// Closes the listed channels, last-listed first, skipping those not
  /// open.
  void CloseChannels(std::initializer_list<int> channels);
  /// Closes every open channel, the highest number first.
  void CloseAll();

  /// Whether a file is open on `channel`. A flush that failed has closed
  /// its channel.
  bool IsOpen(int channel) const;

  /// A file that a run opens by `name` on `channel`.
  struct NamedFile {
    std::string_view name;
    int channel;
  };
  /// Made before a failure report. When one standard stream was found to
  /// be one of the run's files and the other, to which the report would go,
  /// writes to a disk file, that may be another of the run's files, not
  /// opened yet ("brindle4 >load.txt 2>>scan.out"); so may standard error,
  /// which the line after the report goes to, whenever it writes to a disk
  /// file ("brindle4 2>>TORVELD.INI" without "scan.out"). Each of `files`
  /// whose channel is not open is then looked at, so that no report and no
  /// line lands in one.
  void LookAtFilesNotOpen(std::span<const NamedFile> files);

 private:
  TextInputChannel& Reader(int channel);
  TextOutputChannel& Writer(int channel);
  /// Whether `channel` holds a writer that still has its file.
  bool Writing(int channel) const;
  /// Raises 52 for a number outside 1..255 and 55 for one already open.
  void CheckFree(int channel) const;
  /// The channel on which the file `id` is open for writing, or 0.
  int WriterOf(const FileId& id) const;
  /// The channel on which the file `id` is open, or 0.
  int ChannelOf(const FileId& id) const;
  /// Whether `file` is that of a standard stream, which it then marks as
  /// one of the run's files.
  bool IsStandardFile(const File& file);
  /// Opens the file `name` for reading only, to tell whether a standard
  /// stream writes to it (which then becomes one of the run's files), and
  /// lets go of it; a name that cannot be opened tells nothing.
  void LookForStandardFile(std::string_view name);
  void Close(int channel);

  FileSystem& files_;
  TextSpace& space_;
  StandardFiles* standard_;
  std::array<std::unique_ptr<TextInputChannel>, kLastChannel + 1> readers_;
  std::array<std::unique_ptr<TextOutputChannel>, kLastChannel + 1> writers_;
  int highest_ = 0;  ///< no channel above this number was ever opened
};

}  // namespace brindle4
