#include "textio/channels.h"

#include <algorithm>
#include <new>

#include "textio/file_name.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace brindle4 {

namespace {

bool InRange(int channel) { return channel >= 1 && channel <= ChannelTable::kLastChannel; }

// Makes the channel object for an opened file; with no memory for it the
// file is closed again and 7 raised.
template <typename Channel>
std::unique_ptr<Channel> MakeChannel(Platform& platform, FileHandle file, std::string located) {
  try {
    return std::make_unique<Channel>(platform, file, std::move(located));
  } catch (const std::bad_alloc&) {
    platform.Close(file);
    throw Failure(failure::kOutOfMemory);
  }
}

}  // namespace

ChannelTable::ChannelTable(Platform& platform, TextSpace& space)
    : platform_(platform), space_(space) {}

ChannelTable::~ChannelTable() {
  for (int channel = 1; channel <= highest_; ++channel) {
    if (writers_[channel]) writers_[channel]->Abandon();
    if (readers_[channel]) {
      try {
        platform_.Close(readers_[channel]->file());
      } catch (const Failure&) {
        // Nothing is left to report it to.
      }
    }
  }
}

bool ChannelTable::IsOpen(int channel) const {
  return InRange(channel) && (readers_[channel] || writers_[channel]);
}

void ChannelTable::CheckFree(int channel) const {
  if (!InRange(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (IsOpen(channel)) throw Failure(failure::kFileAlreadyOpen);
}

void ChannelTable::CheckNotOpenElsewhere(const std::string& located) const {
  for (int channel = 1; channel <= highest_; ++channel) {
    if ((readers_[channel] && readers_[channel]->located() == located) ||
        (writers_[channel] && writers_[channel]->located() == located)) {
      throw Failure(failure::kFileAlreadyOpen);
    }
  }
}

void ChannelTable::OpenForReading(const Text& name, int channel) {
  const FileName file_name = ParseFileName(name.view());
  CheckFree(channel);
  std::string located = platform_.Locate(file_name);
  const FileHandle file = platform_.OpenToRead(file_name);
  readers_[channel] = MakeChannel<TextInputChannel>(platform_, file, std::move(located));
  highest_ = std::max(highest_, channel);
}

void ChannelTable::OpenForWriting(const Text& name, int channel) {
  const FileName file_name = ParseFileName(name.view());
  CheckFree(channel);
  std::string located = platform_.Locate(file_name);
  CheckNotOpenElsewhere(located);
  const FileHandle file = platform_.OpenToWrite(file_name);
  writers_[channel] = MakeChannel<TextOutputChannel>(platform_, file, std::move(located));
  highest_ = std::max(highest_, channel);
}

TextInputChannel& ChannelTable::Reader(int channel) {
  if (!IsOpen(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (!readers_[channel]) throw Failure(failure::kInputPastEnd);
  return *readers_[channel];
}

TextOutputChannel& ChannelTable::Writer(int channel) {
  if (!IsOpen(channel)) throw Failure(failure::kBadFileNameOrNumber);
  if (!writers_[channel]) throw Failure(failure::kBadFileMode);
  return *writers_[channel];
}

Text ChannelTable::ReadLine(int channel) { return Reader(channel).ReadLine(space_); }

Text ChannelTable::ReadTextItem(int channel) { return Reader(channel).ReadTextItem(space_); }

float ChannelTable::ReadNumberItem(int channel) { return Reader(channel).ReadNumberItem(); }

void ChannelTable::WriteLine(int channel, const Text& text) {
  TextOutputChannel& writer = Writer(channel);
  try {
    writer.WriteLine(text.view());
  } catch (const Failure&) {
    // A flush that fails closes the file and frees the number.
    writer.Abandon();
    writers_[channel].reset();
    throw;
  }
}

void ChannelTable::Close(int channel) {
  if (readers_[channel]) {
    const FileHandle file = readers_[channel]->file();
    readers_[channel].reset();
    platform_.Close(file);
  } else if (writers_[channel]) {
    std::unique_ptr<TextOutputChannel> writer = std::move(writers_[channel]);
    try {
      writer->Close();
    } catch (const Failure&) {
      writer->Abandon();
      throw;
    }
  }
}

void ChannelTable::CloseChannels(std::initializer_list<int> channels) {
  if (channels.size() == 0) {
    for (int channel = highest_; channel >= 1; --channel) Close(channel);
    return;
  }
  for (auto it = std::rbegin(channels); it != std::rend(channels); ++it) {
    if (IsOpen(*it)) Close(*it);
  }
}

}  // namespace brindle4
