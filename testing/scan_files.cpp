/*
 * Builds the exact text a run reads and prints, and picks failure reports apart again. Small
 * builders feed larger ones: Line makes Loaded and Placeholders, Lines closes Dump and Settings,
 * and Filler names the codes for both Settings and Fillers, so input and expected output agree.
 * Report and ReportAddress share one fixed middle text. The POSIX part makes dumps whose reading
 * never reaches an end in practice.
 */
#include "testing/scan_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace brindle4 {

namespace {

constexpr std::string_view kReportHead = " in line No line number in module BRINDLE4 at address ";

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string Record(std::string_view head, char flag) {
  std::string record(head);
  // Pads a short head with blanks and cuts a longer one, so that the field groups start in column
  // 22 whatever the caller passes.
  record.resize(21, ' ');
  record += "1A2B 3C4D 5E6F 7AB4 C5  9D   2E3F 4A5B 6C7D 8ED6 E7  F8";
  // Column 40 is index 39, the last character of "7AB4": 21 columns of head plus offset 18. The
  // default flag '4' therefore leaves the text as it is.
  record[40 - 1] = flag;
  return record;
}

std::string Line(std::string_view code, std::string_view half) {
  return std::string(code) + " ......." + std::string(half) + "\r\n";
}

std::string Loaded(std::string_view code) {
  return Line(code, kFirstHalf) + Line(code, kSecondHalf);
}

std::string Placeholders(std::string_view code) {
  const std::string line = Line(code, "0000 0000 0000 00 0000 [00]");
  return line + line;
}

std::string NotFound(std::string_view code) {
  return std::string(kNotFoundPrefix) + std::string(code) + "\r\n";
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Dump(const std::vector<std::string>& records) {
  std::vector<std::string> lines = {"TORVELD CHANNEL SCAN  V2.31", "SCANNED 1994-03-12 08:41:07",
                                    " NO CODE   TYPE       FIELD A           FIELD B"};
  lines.insert(lines.end(), records.begin(), records.end());
  return Lines(lines);
}

// Adding 100 and dropping the first digit keeps a leading zero: 7 becomes "107", then "SP-F07".
// Names are distinct for 0 to 99 only.
std::string Filler(int i) { return "SP-F" + std::to_string(100 + i).substr(1); }

std::string Fillers(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += Placeholders(Filler(i));
  return out;
}

std::string Settings(const std::vector<std::string>& codes, std::string_view number,
                     std::string_view marker) {
  std::vector<std::string> lines = {"TORVELD BAY 07 AUTOROLL", std::string(number),
                                    std::string(marker)};
  lines.insert(lines.end(), codes.begin(), codes.end());
  // A filler's number is its position in the list: after 3 codes come SP-F04 to SP-F56, whose
  // output is Fillers(4). With 56 codes or more nothing is added.
  for (int i = static_cast<int>(codes.size()) + 1; i <= 56; ++i) lines.push_back(Filler(i));
  return Lines(lines);
}

std::string Report(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) + std::string(kReportHead) + std::string(address) + "\r\n";
}

std::string ReportAddress(const std::string& console, std::string_view message) {
  const std::string head = "\r\n" + std::string(message) + std::string(kReportHead);
  // The address takes 9 characters, as in "0B7C:1010", and the line end 2. The report must be the
  // very end of the console, so only this many last characters are examined.
  const std::size_t length = head.size() + 9 + 2;
  if (console.size() < length) {
    ADD_FAILURE() << "no report of " << message << " in: " << console;
    return "";
  }
  const std::string report = console.substr(console.size() - length);
  const std::string address = report.substr(head.size(), 9);
  // The size check above ensures that the address has all 9 characters, so index 4 exists.
  // Lower-case hex digits are refused.
  const bool well_formed = report.compare(0, head.size(), head) == 0 &&
                           report.compare(length - 2, 2, "\r\n") == 0 && address[4] == ':' &&
                           std::all_of(address.begin(), address.begin() + 4, IsUpperHex) &&
                           std::all_of(address.begin() + 5, address.end(), IsUpperHex);
  if (!well_formed) {
    ADD_FAILURE() << "no report of " << message << " in: " << console;
    return "";
  }
  return address;
}

std::string BeforeReport(const std::string& console, std::string_view message) {
  // Searches from the back, so an earlier report of the same message stays in the result. Without
  // a report the whole console comes back.
  const std::size_t at = console.rfind("\r\n" + std::string(message) + " in line ");
  return at == std::string::npos ? console : console.substr(0, at);
}

#ifndef _WIN32
int MakeEndlessDump(const std::string& path, EndlessDump kind) {
  switch (kind) {
    case EndlessDump::kZeros:
      EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
      return -1;
    case EndlessDump::kSparse: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_GE(fd, 0) << path;
      // The shift is done in off_t, as 64 << 30 does not fit a 32-bit int. Only the length is set;
      // no data is written.
      EXPECT_EQ(ftruncate(fd, off_t{64} << 30), 0) << path;
      close(fd);
      return -1;
    }
    case EndlessDump::kFifo: {
      EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
      // Read and write: the open does not wait for a reader.
      const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
      EXPECT_GE(writer, 0) << path;
      // While the caller keeps this descriptor open, a reader of the empty FIFO blocks instead of
      // meeting the end of the file.
      return writer;
    }
  }
  return -1;
}
#endif

}  // namespace brindle4
