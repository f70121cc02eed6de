#include "textio/input_channel.h"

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
    count_ = file_->Read(buffer_);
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

Text TextInputChannel::ReadLine(TextSpace& space) {
  int byte = Take();
  if (byte == kEnd) throw Failure(failure::kInputPastEnd);
  std::string line;
  while (byte != kEnd) {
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
      continue;
    }
    if (byte != kNul) Retain(line, byte);
    byte = Take();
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
  for (int byte = Take(); byte != kQuote && byte != kEnd; byte = Take()) {
    if (byte != kNul) Retain(raw, byte);
  }
  FinishItem();
}

void TextInputChannel::ReadPlain(Kind kind, int byte, std::string& raw) {
  while (byte != kEnd) {
    if (byte == kComma) return;
    if (byte == kCr) {
      FinishCr();
      return;
    }
    if (byte == kSpace && kind == Kind::kNumber) {
      FinishItem();
      return;
    }
    if (byte == kLf) {
      // LF bytes are dropped from a text and kept in a number; a CR right
      // behind a run of them is dropped and does not end the item.
      while (byte == kLf) {
        if (kind == Kind::kNumber) Retain(raw, byte);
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
  std::string raw;
  if (byte == kQuote) {
    ReadQuoted(raw);
    return Text(space, raw);
  }
  ReadPlain(Kind::kText, byte, raw);
  return Text(space, PlainValue(raw));
}

float TextInputChannel::ReadNumberItem() {
  const int byte = TakeItemStart();
  std::string raw;
  ReadPlain(Kind::kNumber, byte, raw);
  return ConvertNumberItem(raw);
}

}  // namespace brindle4
