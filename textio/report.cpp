#include "textio/report.h"

#include <string>

namespace brindle4 {

namespace {

// Four upper-case hexadecimal digits.
std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xF];
  return out;
}

}  // namespace

void FailureReport(ConsoleWriter& console, const Failure& failure, std::uint16_t place) {
  std::string line(failure.message());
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
