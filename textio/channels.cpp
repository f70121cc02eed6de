#include "textio/channels.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "textio/file_name.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace brindle4 {

namespace {

bool InRange(int channel) { return channel >= 1 && channel <= ChannelTable::kLastChannel; }

// Makes the channel object for an opened file; with no memory for it 7 is
// raised, and the file, still the caller's, is closed as it is dropped.
template <typename Channel>
std::unique_ptr<Channel> MakeChannel(std::unique_ptr<File>& file) {
  try {
    return std::make_unique<Channel>(std::move(file));
  } catch (const std::bad_alloc&) {
    throw Failure(failure::kOutOfMemory);
  }
}

}  // namespace

ChannelTable::ChannelTable(FileSystem& files, TextSpace& space, StandardFiles* standard)
    : files_(files), space_(space), standard_(standard) {}

ChannelTable::~ChannelTable() {
  for (int channel = 1; channel <= highest_; ++channel) {
    writers_[channel].reset();
    readers_[channel].reset();
  }
}

bool ChannelTable::IsOpen(int channel) const {
  return InRange(channel) && (readers_[channel] || Writing(channel));
}

bool ChannelTable::Writing(int channel) const {
  return writers_[channel] && writers_[channel]->open();
}

void ChannelTable::CheckFree(int channel) const {
  if (!InRange(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (IsOpen(channel)) throw Failure(failure::kFileAlreadyOpen);
}

int ChannelTable::WriterOf(const FileId& id) const {
  for (int channel = 1; channel <= highest_; ++channel) {
    if (Writing(channel) && writers_[channel]->id() == id) return channel;
  }
  return 0;
}

int ChannelTable::ChannelOf(const FileId& id) const {
  for (int channel = 1; channel <= highest_; ++channel) {
    if (readers_[channel] && readers_[channel]->id() == id) return channel;
  }
  return WriterOf(id);
}

bool ChannelTable::IsStandardFile(const File& file) {
  return standard_ != nullptr && file.kind() != FileKind::kCharacterDevice &&
         standard_->Meet(file.id());
}

// A file is what the system says it is, so any name of a file already open
// is that file: "load.txt" as a link to "scan.out" is "scan.out". A
// character device is no such file: it may be open on several channels.
// The disk file of a standard stream is open for writing, outside the
// channels.

void ChannelTable::OpenForReading(const Text& name, int channel) {
  const FileName file_name = ParseFileName(name.view());
  CheckFree(channel);
  std::unique_ptr<File> file = files_.OpenToRead(file_name);
  if (IsStandardFile(*file)) throw Failure(failure::kFileAlreadyOpen);
  const int writer = file->kind() == FileKind::kCharacterDevice ? 0 : WriterOf(file->id());
  if (writer != 0) {
    // A file being written is no input. When the writer has not cut it yet
    // it lets go of the file untouched, so that neither name loses a byte.
    if (writers_[writer]->untouched()) writers_[writer].reset();
    throw Failure(failure::kFileAlreadyOpen);
  }
  readers_[channel] = MakeChannel<TextInputChannel>(file);
  highest_ = std::max(highest_, channel);
}

void ChannelTable::OpenForWriting(const Text& name, int channel) {
  const FileName file_name = ParseFileName(name.view());
  CheckFree(channel);
  // Opening cuts and writes nothing yet, so a file open on another channel
  // is refused before it can change.
  std::unique_ptr<File> file = files_.OpenToWrite(file_name);
  if (IsStandardFile(*file) ||
      (file->kind() != FileKind::kCharacterDevice && ChannelOf(file->id()) != 0)) {
    throw Failure(failure::kFileAlreadyOpen);
  }
  writers_[channel] = MakeChannel<TextOutputChannel>(file);
  highest_ = std::max(highest_, channel);
}

void ChannelTable::LookAtFilesNotOpen(std::span<const NamedFile> files) {
  if (standard_ == nullptr || (!standard_->ConsoleMayReachARunFile() &&
                               !standard_->MayBeARunFileNotOpen(StandardStream::kError))) {
    return;
  }
  for (const NamedFile& file : files) {
    if (!IsOpen(file.channel)) LookForStandardFile(file.name);
  }
}

void ChannelTable::LookForStandardFile(std::string_view name) {
  try {
    const std::unique_ptr<File> file = files_.OpenToRead(ParseFileName(name));
    IsStandardFile(*file);
  } catch (const Failure&) {
    // Not there, or not to be read: no file the stream is known to write to.
  }
}

TextInputChannel& ChannelTable::Reader(int channel) {
  if (!IsOpen(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (!readers_[channel]) throw Failure(failure::kInputPastEnd);
  return *readers_[channel];
}

TextOutputChannel& ChannelTable::Writer(int channel) {
  if (!IsOpen(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (!Writing(channel)) throw Failure(failure::kBadFileMode);
  return *writers_[channel];
}

Text ChannelTable::ReadLine(int channel) { return Reader(channel).ReadLine(space_); }

bool ChannelTable::AtEndOfData(int channel) { return Reader(channel).AtEnd(); }

Text ChannelTable::ReadTextItem(int channel) { return Reader(channel).ReadTextItem(space_); }

float ChannelTable::ReadNumberItem(int channel) { return Reader(channel).ReadNumberItem(); }

// A flush that fails has closed the file, which frees the number: the
// writer stays in its slot, unused, until the number is opened again.
void ChannelTable::WriteLine(int channel, const Text& text) {
  Writer(channel).WriteLine(text.view());
}

// The number is free again before the close can fail.
void ChannelTable::Close(int channel) {
  if (readers_[channel]) {
    const std::unique_ptr<TextInputChannel> reader = std::move(readers_[channel]);
    reader->Close();
  } else if (Writing(channel)) {
    const std::unique_ptr<TextOutputChannel> writer = std::move(writers_[channel]);
    writer->Close();
  }
}

void ChannelTable::CloseAll() {
  for (int channel = highest_; channel >= 1; --channel) Close(channel);
}

void ChannelTable::CloseChannels(std::initializer_list<int> channels) {
  for (auto it = std::rbegin(channels); it != std::rend(channels); ++it) {
    if (IsOpen(*it)) Close(*it);
  }
}

}  // namespace brindle4
