// ConsoleWriter: the program's messages on standard output. Whether standard
// output is a terminal is found once, when the writer is made. Nothing is
// buffered: each call is one system write. A text that does not fit in the
// room left on the current line starts a new line first (the fit rule).
//
// Redirected output receives the bytes as they are, except that 13 and 10
// each become the line end 13 10 and 0 is dropped; its width is 80, so that
// a log never depends on the window it was started from.
//
// On a terminal the width is the terminal's, measured once; 13 and 10 each
// move to the start of the next line, and every other byte is shown as its
// glyph of the old screen's character set, one column wide, so no byte of a
// dump or a settings file ever reaches the terminal as a control. While the
// printer echo is on, what a terminal shows also goes to the printer.
//
// Given the run's StandardFiles, the writer sends nothing to a standard
// stream that is one of the run's files: it writes to standard error then,
// or nowhere.
//
// A write whose wait for room (a pipe nobody drains, a stopped terminal) a
// key or a signal cut short makes the key check it is given and goes on
// with the rest; once the run is ending, the rest is left.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "textio/standard_files.h"
#include "textio/text.h"

namespace brindle4 {

class KeyCheck;

class ConsoleWriter {
 public:
  /// The width of redirected output: the usual text screen.
  static constexpr int kRedirectedWidth = 80;

  ConsoleWriter(Screen& screen, Printer& printer, const StandardFiles* standard = nullptr);

  /// Writes `text` under the fit rule, with no line end.
  void ConsoleWrite(const Text& text);
  /// Writes `text` under the fit rule, then a line end.
  void ConsoleWriteLine(const Text& text);

  /// Writes `bytes` at the current position, without the fit rule and the
  /// printer echo.
  void WriteUnfitted(std::string_view bytes);
  /// Moves to the start of the next line, without the printer echo.
  void WriteLineEnd();

  /// A write cut short makes the block check of `keys` (textio/keys.h),
  /// then goes on; without one, the rest of that write is left.
  void CheckCutWritesWith(KeyCheck* keys) { keys_ = keys; }

  /// Writes `bytes` to standard error as they are, unless standard error
  /// is one of the run's files: a line for people, beside the console's.
  void WriteToStandardError(std::string_view bytes);

  /// Switches the printer echo on or off.
  void TogglePrinterEcho() { printer_echo_ = !printer_echo_; }

  bool redirected() const { return redirected_; }
  /// Whether standard input is a terminal, found with the rest at start-up.
  bool input_is_terminal() const { return input_is_terminal_; }
  int width() const { return width_; }
  int column() const { return column_; }

 private:
  // What one call shows: the bytes for standard output, and for the
  // printer the bytes shown, each line end as 13 10.
  struct Shown {
    std::string out;
    std::string printed;
  };

  /// Appends `bytes` as they are shown, keeping the column.
  void Show(std::string_view bytes, Shown& shown);
  void ShowLineEnd(Shown& shown);
  /// The fit rule: a line end first when the text will not fit.
  void Fit(std::size_t length, Shown& shown);
  /// Hands what was shown to standard output, and to the printer while
  /// the echo is on and `echo` allows it.
  void Emit(const Shown& shown, bool echo);
  /// Hands `bytes` over through `write`, which returns how many went out,
  /// going on after each cut as the key check says.
  template <typename Write>
  void Deliver(std::string_view bytes, Write write);
  /// The emptied buffers for one call; kept, so that they are allocated once.
  Shown& Fresh() {
    shown_.out.clear();
    shown_.printed.clear();
    return shown_;
  }

  Screen& screen_;
  Printer& printer_;
  const StandardFiles* standard_;
  KeyCheck* keys_ = nullptr;
  bool redirected_;
  bool input_is_terminal_;
  int width_;
  int column_ = 0;
  bool printer_echo_ = false;
  Shown shown_;
};

}  // namespace brindle4
