// The files and console lines of a run, as the end-to-end tests write and
// expect them: dumps of scan lines, settings files, load lines and the
// failure report. Every line ends with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle4 {

inline constexpr std::string_view kMarker = "[AUTOROLL CHANNELS]";
inline constexpr std::string_view kCorrupted = "TORVELD.INI FILE CORRUPTED.\r\n";
inline constexpr std::string_view kPrompt = "\r\nHit any key to return to system";
inline constexpr std::string_view kNotFoundPrefix = "CODE NOT FOUND FOR ";
/// A "load.txt" from an earlier run, which a run that never opens its own
/// must leave as it is.
inline constexpr std::string_view kOldLoad = "OLD LOAD LINE\r\n";

/// A 76-byte record in the layout of a scan line: `head` (the line number
/// and the channel code) in columns 1 to 21, the two field groups behind
/// it, and `flag` in column 40.
std::string Record(std::string_view head, char flag = '4');

/// The two halves that Record cuts to with the flag '4'.
inline constexpr std::string_view kFirstHalf = "1A2B 3C4D 5E6F 7A B4C5 [9D]";
inline constexpr std::string_view kSecondHalf = "2E3F 4A5B 6C7D 8E D6E7 [F8]";

/// One load line: the code, the leader and `half`.
std::string Line(std::string_view code, std::string_view half);
/// The two load lines of a code found in a Record with the flag '4'.
std::string Loaded(std::string_view code);
/// The two lines of a code that is not found.
std::string Placeholders(std::string_view code);
/// The console line of a code that is not found and fits the line.
std::string NotFound(std::string_view code);

/// Lines joined with CR LF line ends.
std::string Lines(const std::vector<std::string>& lines);
/// A dump: three header lines, then `records`.
std::string Dump(const std::vector<std::string>& records);

/// Spare code `i`, which fills a settings file up to its 56 codes; no dump
/// holds it, and being spare it is never reported.
std::string Filler(int i);
/// The placeholder lines of the spare codes `from` to `to`.
std::string Fillers(int from, int to = 56);
/// A settings file: a title, `number`, `marker`, then `codes` one per line,
/// filled up to 56 code lines with spare codes.
std::string Settings(const std::vector<std::string>& codes, std::string_view number = "3",
                     std::string_view marker = kMarker);

#ifndef _WIN32
/// The kinds of "scan.out" that never end, as a POSIX system makes them.
enum class EndlessDump {
  kZeros,   ///< a link to /dev/zero
  kSparse,  ///< a sparse file of 64 GiB: NUL bytes, which a line drops
  kFifo,    ///< a FIFO that a writer holds open and never writes to
};
/// Makes `path` an endless dump of `kind`. Returns the descriptor of the
/// FIFO's writer, which the caller closes, or -1; a test failure when the
/// file cannot be made.
int MakeEndlessDump(const std::string& path, EndlessDump kind);
#endif

/// The failure report of `message` at `address` ("0B7C:1010"), as it
/// reaches redirected output.
std::string Report(std::string_view message, std::string_view address);
/// The address ("SSSS:OOOO") of the failure report of `message` that ends
/// `console`; empty, and a test failure, when there is none.
std::string ReportAddress(const std::string& console, std::string_view message);
/// The console output before the failure report of `message`.
std::string BeforeReport(const std::string& console, std::string_view message);

}  // namespace brindle4
