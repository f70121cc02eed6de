// Failure: the one error type of the program. Every operation that meets a
// fault raises a Failure carrying the number of the condition (1 to 255);
// the program's report gives the number its message. Where the system
// refused, the failure keeps the system's own error beside the number, so
// that the line on standard error can name it. Nothing returns error codes.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace brindle4 {

/// The system's own report of an error: its number (errno, or what
/// GetLastError gave) and its words (strerror's, FormatMessage's).
struct SystemError {
  long code = 0;
  std::string words;
};

class Failure : public std::exception {
 public:
  explicit Failure(int number) : number_(number) {}
  /// A failure met when the system refused with `system`.
  Failure(int number, SystemError system) : number_(number), system_(std::move(system)) {}

  int number() const { return number_; }
  /// The system's error behind the failure; none when the program found
  /// the fault itself.
  const std::optional<SystemError>& system_error() const { return system_; }
  const char* what() const noexcept override { return "brindle4 failure"; }

 private:
  int number_;
  std::optional<SystemError> system_;
};

// The numbers the program raises by name.
namespace failure {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

}  // namespace brindle4
