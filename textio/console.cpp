/*
 * Turns a text into bytes for the screen and the printer, then hands them over. A console call
 * empties the shared buffers, lets the fit rule and Show fill them while they move the column, and
 * only then has Emit pick the stream and Deliver write. The column has therefore already moved
 * when a write fails or is cut short.
 */
#include "textio/console.h"

#include <cstring>

#include "textio/glyphs.h"
#include "textio/keys.h"

namespace brindle4 {

// redirected_ is declared before width_, so it is already set when the width is chosen from it.
ConsoleWriter::ConsoleWriter(Screen& screen, Printer& printer, const StandardFiles* standard)
    : screen_(screen),
      printer_(printer),
      standard_(standard),
      redirected_(!screen.StdoutIsTerminal()),
      input_is_terminal_(screen.StdinIsTerminal()),
      width_(redirected_ ? kRedirectedWidth : screen.TerminalColumns()) {}

void ConsoleWriter::ShowLineEnd(Shown& shown) {
  shown.out += "\r\n";
  shown.printed += "\r\n";
  column_ = 0;
}

void ConsoleWriter::Show(std::string_view bytes, Shown& shown) {
  if (redirected_) {
    // Each line end byte becomes 13 10 and a NUL is dropped; the bytes
    // between them go out as they are, in one piece.
    while (!bytes.empty()) {
      std::size_t plain = bytes.size();
      if (plain < 64) {
        for (std::size_t i = 0; i < plain; ++i) {
          if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0') plain = i;
        }
      } else {
        // Each search covers only the bytes before the nearest stop found so far: with a 10 at 70
        // and a NUL at 65, the last search moves plain from 70 to 65.
        for (const char stop : {'\r', '\n', '\0'}) {
          const void* hit = std::memchr(bytes.data(), stop, plain);
          if (hit != nullptr) {
            plain = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
          }
        }
      }
      shown.out.append(bytes.data(), plain);
      column_ += static_cast<int>(plain);
      if (plain == bytes.size()) return;
      if (bytes[plain] != '\0') ShowLineEnd(shown);
      bytes.remove_prefix(plain + 1);
    }
    return;
  }
  for (char byte : bytes) {
    if (byte == '\r' || byte == '\n') {
      ShowLineEnd(shown);
    } else {
      // A byte beyond the last column goes to the start of the next line,
      // so a line exactly as wide as the screen leaves the cursor at its end.
      if (column_ >= width_) ShowLineEnd(shown);
      AppendGlyph(shown.out, static_cast<unsigned char>(byte));
      shown.printed += byte;
      ++column_;
    }
  }
}

// At column 100 of 80 the room is -20, so even an empty text starts a new line. At column 0 a text
// of any length stays, since a line end would gain no room.
void ConsoleWriter::Fit(std::size_t length, Shown& shown) {
  const long room = static_cast<long>(width_) - column_;  // negative when past the width
  if (column_ != 0 && static_cast<long>(length) > room) ShowLineEnd(shown);
}

template <typename Write>
void ConsoleWriter::Deliver(std::string_view bytes, Write write) {
  // The write is made at least once, even for no bytes.
  for (;;) {
    bytes.remove_prefix(write(bytes));
    if (bytes.empty() || keys_ == nullptr || !keys_->GoOnAfterCut()) return;
  }
}

void ConsoleWriter::Emit(const Shown& shown, bool echo) {
  // An empty optional matches neither stream below: the text is then not shown.
  const std::optional<StandardStream> stream =
      standard_ != nullptr ? standard_->ConsoleStream() : StandardStream::kOutput;
  if (stream == StandardStream::kOutput) {
    Deliver(shown.out, [&](std::string_view rest) { return screen_.WriteStdout(rest); });
  }
  if (stream == StandardStream::kError) {
    Deliver(shown.out, [&](std::string_view rest) { return screen_.WriteStderr(rest); });
  }
  // The printer comes last, so a failure it raises leaves the text already on the screen.
  if (echo && printer_echo_ && !redirected_) {
    Deliver(shown.printed, [&](std::string_view rest) { return printer_.WritePrinter(rest); });
  }
}

void ConsoleWriter::WriteToStandardError(std::string_view bytes) {
  if (standard_ == nullptr || !standard_->IsRunFile(StandardStream::kError)) {
    screen_.WriteStderr(bytes);
  }
}

void ConsoleWriter::ConsoleWrite(const Text& text) {
  Shown& shown = Fresh();
  Fit(text.size(), shown);
  Show(text.view(), shown);
  Emit(shown, true);
}

void ConsoleWriter::ConsoleWriteLine(const Text& text) {
  Shown& shown = Fresh();
  Fit(text.size(), shown);
  Show(text.view(), shown);
  ShowLineEnd(shown);
  Emit(shown, true);
}

void ConsoleWriter::WriteUnfitted(std::string_view bytes) {
  Shown& shown = Fresh();
  // The column still moves, so the next fitted text is measured from where these bytes end.
  Show(bytes, shown);
  Emit(shown, false);
}

void ConsoleWriter::WriteLineEnd() {
  Shown& shown = Fresh();
  ShowLineEnd(shown);
  Emit(shown, false);
}

}  // namespace brindle4
