#include "textio/input_channel.h"

#include <algorithm>

#include "textio/number.h"

namespace brindle4 {

namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kNul = 0x00;
constexpr int kSub = 0x1A;
constexpr int kSpace = 0x20;
constexpr int kComma = 0x2C;
constexpr int kQuote = 0x22;

// A line or item must stay shorter than this.
constexpr std::size_t kTooLong = Text::kMaxLength;

// The bytes that end a run of ordinary bytes: in a line, in a plain text
// item, in a quoted item. 0x1A is in each, as it ends the data.
constexpr TextInputChannel::Stops StopsOf(std::string_view bytes) {
  TextInputChannel::Stops stops{};
  for (const char byte : bytes) stops[static_cast<unsigned char>(byte)] = true;
  return stops;
}
constexpr TextInputChannel::Stops kLineStops = StopsOf({"\r\n\0\x1a", 4});
constexpr TextInputChannel::Stops kPlainStops = StopsOf({",\r\n\0\x1a", 5});
constexpr TextInputChannel::Stops kQuotedStops = StopsOf({"\"\0\x1a", 3});

// The first byte in [begin, end) that is one of `stops`, or end: one pass
// over the bytes, whatever the stops.
const char* FirstOf(const char* begin, const char* end, const TextInputChannel::Stops& stops) {
  return std::find_if(begin, end,
                      [&](char byte) { return stops[static_cast<unsigned char>(byte)]; });
}

void Retain(std::string& raw, int byte) {
  if (raw.size() + 1 >= kTooLong) throw Failure(failure::kIllegalFunctionCall);
  raw.push_back(static_cast<char>(byte));
}

// A plain item's value: without its leading spaces and TABs and its
// trailing spaces; one that then opens with a quotation mark is the bytes
// up to the next one.
std::string_view PlainValue(std::string_view raw) {
  const std::size_t first = raw.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  raw.remove_prefix(first);
  if (raw.front() == kQuote) {
    raw.remove_prefix(1);
    return raw.substr(0, raw.find(static_cast<char>(kQuote)));
  }
  return raw.substr(0, raw.find_last_not_of(' ') + 1);
}

}  // namespace

int TextInputChannel::Take() {
  if (end_mark_) return kEnd;
  if (position_ == count_) {
    count_ = file_->Read(buffer_).count;
    position_ = 0;
    if (count_ == 0) {
      end_mark_ = true;
      return kEnd;
    }
  }
  const int byte = static_cast<unsigned char>(buffer_[position_++]);
  if (byte == kSub) {
    PushBack();
    end_mark_ = true;
    return kEnd;
  }
  return byte;
}

void TextInputChannel::FinishCr() {
  const int byte = Take();
  if (byte != kLf && byte != kEnd) PushBack();
}

void TextInputChannel::TakeRun(const Stops& stops, std::string& raw) {
  while (!end_mark_) {
    if (position_ == count_) {
      if (Take() == kEnd) return;  // reads the next block
      PushBack();
    }
    const char* begin = buffer_.data() + position_;
    const char* end = buffer_.data() + count_;
    const char* stop = FirstOf(begin, end, stops);
    const auto run = static_cast<std::size_t>(stop - begin);
    const std::size_t room = kTooLong - 1 - raw.size();
    if (run > room) {
      position_ += room + 1;  // the byte that would reach the limit is taken too
      throw Failure(failure::kIllegalFunctionCall);
    }
    raw.append(begin, run);
    position_ += run;
    if (stop != end) return;
  }
}

bool TextInputChannel::AtEnd() {
  if (Take() == kEnd) return true;
  PushBack();
  return false;
}

Text TextInputChannel::ReadLine(TextSpace& space) {
  if (Take() == kEnd) throw Failure(failure::kInputPastEnd);
  PushBack();
  // The usual line lies whole in the buffer, with nothing to drop, and its
  // CR is not the buffer's last byte, so taking what follows the CR reads
  // nothing and the line's bytes stay where they are.
  const char* begin = buffer_.data() + position_;
  const char* end = buffer_.data() + count_;
  const char* stop = FirstOf(begin, end, kLineStops);
  if (stop + 1 < end && *stop == kCr) {
    position_ = static_cast<std::size_t>(stop + 1 - buffer_.data());
    FinishCr();
    return Text(space, {begin, static_cast<std::size_t>(stop - begin)});
  }
  std::string& line = scratch_;
  line.clear();
  for (;;) {
    TakeRun(kLineStops, line);
    int byte = Take();
    if (byte == kEnd) break;
    if (byte == kCr) {
      FinishCr();
      break;
    }
    if (byte == kLf) {
      // A run of LF bytes, and a CR right behind it, stay in the line.
      while (byte == kLf) {
        Retain(line, byte);
        byte = Take();
      }
      if (byte == kCr) {
        Retain(line, byte);
        byte = Take();
      }
      if (byte == kEnd) break;
      PushBack();
    }
    // A NUL is dropped.
  }
  return Text(space, line);
}

void TextInputChannel::FinishItem() {
  int byte = Take();
  while (byte == kSpace) byte = Take();
  if (byte == kCr) {
    FinishCr();
  } else if (byte != kComma && byte != kEnd) {
    PushBack();
  }
}

void TextInputChannel::ReadQuoted(std::string& raw) {
  for (;;) {
    TakeRun(kQuotedStops, raw);
    const int byte = Take();
    if (byte == kQuote || byte == kEnd) break;
    // A NUL is dropped.
  }
  FinishItem();
}

void TextInputChannel::ReadPlainText(std::string& raw) {
  for (;;) {
    TakeRun(kPlainStops, raw);
    int byte = Take();
    if (byte == kEnd || byte == kComma) return;
    if (byte == kCr) {
      FinishCr();
      return;
    }
    if (byte == kLf) {
      // LF bytes are dropped; a CR right behind a run of them is dropped and
      // does not end the item.
      while (byte == kLf) byte = Take();
      if (byte == kCr) byte = Take();
      if (byte == kEnd) return;
      PushBack();
    }
    // A NUL is dropped.
  }
}

void TextInputChannel::ReadPlainNumber(int byte, std::string& raw) {
  while (byte != kEnd) {
    if (byte == kComma) return;
    if (byte == kCr) {
      FinishCr();
      return;
    }
    if (byte == kSpace) {
      FinishItem();
      return;
    }
    if (byte == kLf) {
      // LF bytes are kept in a number; a CR right behind a run of them is
      // dropped and does not end the item.
      while (byte == kLf) {
        Retain(raw, byte);
        byte = Take();
      }
      if (byte == kCr) byte = Take();
      continue;
    }
    if (byte != kNul) Retain(raw, byte);
    byte = Take();
  }
}

int TextInputChannel::TakeItemStart() {
  int byte = Take();
  while (byte == kSpace) byte = Take();
  if (byte == kEnd) throw Failure(failure::kInputPastEnd);
  return byte;
}

Text TextInputChannel::ReadTextItem(TextSpace& space) {
  const int byte = TakeItemStart();
  std::string& raw = scratch_;
  raw.clear();
  if (byte == kQuote) {
    ReadQuoted(raw);
    return Text(space, raw);
  }
  PushBack();  // the first byte is the first of the run
  // The usual item lies whole in the buffer, ended by a comma or a CR that
  // is not the buffer's last byte, with nothing to drop: its value is cut
  // from the buffer as it is.
  const char* begin = buffer_.data() + position_;
  const char* end = buffer_.data() + count_;
  const char* stop = FirstOf(begin, end, kPlainStops);
  if (stop + 1 < end && (*stop == kComma || *stop == kCr)) {
    position_ = static_cast<std::size_t>(stop + 1 - buffer_.data());
    if (*stop == kCr) FinishCr();
    return Text(space, PlainValue({begin, static_cast<std::size_t>(stop - begin)}));
  }
  ReadPlainText(raw);
  return Text(space, PlainValue(raw));
}

float TextInputChannel::ReadNumberItem() {
  const int byte = TakeItemStart();
  std::string& raw = scratch_;
  raw.clear();
  ReadPlainNumber(byte, raw);
  return ConvertNumberItem(raw);
}

}  // namespace brindle4
