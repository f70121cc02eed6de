// ConsoleWriter: the program's messages on standard output. Whether standard
// output is a terminal is found once, when the writer is made. Nothing is
// buffered: each call is one system write. A text that does not fit in the
// room left on the current line starts a new line first (the fit rule).
//
// Redirected output receives the bytes as they are, except that 13 and 10
// each become the line end 13 10 and 0 is dropped; its width is 80, so that
// a log never depends on the window it was started from.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "textio/text.h"

namespace brindle4 {

class ConsoleWriter {
 public:
  /// The width of redirected output: the usual text screen.
  static constexpr int kRedirectedWidth = 80;

  explicit ConsoleWriter(Platform& platform);

  /// Writes `text` under the fit rule, with no line end.
  void ConsoleWrite(const Text& text);
  /// Writes `text` under the fit rule, then a line end.
  void ConsoleWriteLine(const Text& text);

  /// Writes `bytes` at the current position, without the fit rule.
  void WriteUnfitted(std::string_view bytes);
  /// Moves to the start of the next line.
  void WriteLineEnd();

  bool redirected() const { return redirected_; }
  int width() const { return width_; }
  int column() const { return column_; }

 private:
  /// Appends `bytes` to `out` as they are shown, keeping the column.
  void Show(std::string_view bytes, std::string& out);
  void ShowLineEnd(std::string& out);
  /// The fit rule: a line end first when the text will not fit.
  void Fit(std::size_t length, std::string& out);

  Platform& platform_;
  bool redirected_;
  int width_;
  int column_ = 0;
};

}  // namespace brindle4
