// Conversion of a number item's raw text into the single-precision value
// that ReadNumberItem returns.
#pragma once

#include <string_view>

namespace brindle4 {

/// Converts the raw text of a number item: decimal form with an optional E
/// or D exponent (TAB and LF ignored inside it), &H hexadecimal, &O or &
/// octal, an optional type mark behind the number. Conversion stops at the
/// first byte that does not fit the form; text without digits gives 0.
/// Raises 6 "Overflow" beyond the single-precision range and 13 "Type
/// mismatch" for a type mark that the number does not satisfy.
float ConvertNumberItem(std::string_view raw);

}  // namespace brindle4
