#include "textio/console.h"

namespace brindle4 {

ConsoleWriter::ConsoleWriter(Platform& platform)
    : platform_(platform),
      redirected_(!platform.StdoutIsTerminal()),
      width_(redirected_ ? kRedirectedWidth : platform.TerminalColumns()) {}

void ConsoleWriter::ShowLineEnd(std::string& out) {
  out += "\r\n";
  column_ = 0;
}

void ConsoleWriter::Show(std::string_view bytes, std::string& out) {
  for (char byte : bytes) {
    if (byte == '\r' || byte == '\n') {
      ShowLineEnd(out);
    } else if (redirected_) {
      if (byte == '\0') continue;
      out += byte;
      ++column_;
    } else {
      // A byte beyond the last column goes to the start of the next line,
      // so a line exactly as wide as the screen leaves the cursor at its end.
      if (column_ >= width_) ShowLineEnd(out);
      out += byte;
      ++column_;
    }
  }
}

void ConsoleWriter::Fit(std::size_t length, std::string& out) {
  const long room = static_cast<long>(width_) - column_;  // negative when past the width
  if (column_ != 0 && static_cast<long>(length) > room) ShowLineEnd(out);
}

void ConsoleWriter::ConsoleWrite(const Text& text) {
  std::string out;
  Fit(text.size(), out);
  Show(text.view(), out);
  platform_.WriteStdout(out);
}

void ConsoleWriter::ConsoleWriteLine(const Text& text) {
  std::string out;
  Fit(text.size(), out);
  Show(text.view(), out);
  ShowLineEnd(out);
  platform_.WriteStdout(out);
}

void ConsoleWriter::WriteUnfitted(std::string_view bytes) {
  std::string out;
  Show(bytes, out);
  platform_.WriteStdout(out);
}

void ConsoleWriter::WriteLineEnd() {
  std::string out;
  ShowLineEnd(out);
  platform_.WriteStdout(out);
}

}  // namespace brindle4
