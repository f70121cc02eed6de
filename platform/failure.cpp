/*
 * Finds the fixed text for a failure number by a linear search of one constant table, with a
 * shared fallback text for numbers the table lacks.
 */
#include "platform/failure.h"

namespace brindle4 {

namespace {

struct Entry {
  int number;
  const char* message;
};

// Every condition the program can meet, with its fixed message.
constexpr Entry kMessages[] = {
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

constexpr const char* kUnprintable = "Unprintable error";

// The result points at a string literal, so it is not null, needs no release and stays valid for
// the whole run. 13 gives "Type mismatch"; 8 has no entry, so the loop runs out and kUnprintable
// is returned.
const char* MessageOf(int number) {
  for (const Entry& entry : kMessages) {
    if (entry.number == number) return entry.message;
  }
  return kUnprintable;
}

}  // namespace

std::string_view FailureMessage(int number) { return MessageOf(number); }

const char* Failure::what() const noexcept { return MessageOf(number_); }

}  // namespace brindle4
