/*
 * Looks up the fixed message of a failure number and writes a one-line report of a failure to the
 * console. The report is assembled in full before any output, with the message first and the
 * segment and offset of the failing place last.
 */
#include "textio/report.h"

#include <string>

namespace brindle4 {

namespace {

struct Message {
  int number;
  std::string_view text;
};

// Every failure the program can meet, with its fixed message.
constexpr Message kMessages[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

// Four upper-case hexadecimal digits.
std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  // Fills from the right, taking the low four bits each time: 0x0123 yields 3, 2, 1, then 0,
  // giving "0123". Starting from four zeros keeps the width fixed for small values.
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

}  // namespace

std::string_view FailureMessage(int number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  // Reached when no table entry matches, so a caller gets printable text for any number.
  return "Unprintable error";
}

void FailureReport(ConsoleWriter& console, const Failure& failure, std::uint16_t place) {
  std::string line(FailureMessage(failure.number()));
  line += " in ";
  line += "line ";
  line += "No line number in ";
  line += "module ";
  line += kProgramName;
  line += " at address ";
  line += Hex4(kCodeSegment) + ":" + Hex4(place);
  console.WriteLineEnd();
  console.WriteUnfitted(line);
  console.WriteLineEnd();
}

}  // namespace brindle4
