// FailureReport: how a failure that the run does not trap is shown. On
// standard output: a line end, the failure's message, where in the program
// the failing operation was called, and a line end:
//
//   File not found in line No line number in module BRINDLE4 at address 0B7C:0123
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/failure.h"
#include "textio/console.h"

namespace brindle4 {

/// The fixed message of failure `number`, "Unprintable error" for a number
/// that has none of its own.
std::string_view FailureMessage(int number);

/// The program's name as every report shows it.
inline constexpr std::string_view kProgramName = "BRINDLE4";

/// The segment half of every report's address.
inline constexpr std::uint16_t kCodeSegment = 0x0B7C;

/// Writes the report of `failure`, raised by the operation called at
/// `place` in the program, without the fit rule.
void FailureReport(ConsoleWriter& console, const Failure& failure, std::uint16_t place);

}  // namespace brindle4
