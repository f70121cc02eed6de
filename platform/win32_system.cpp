#include "platform/win32_system.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32_waits.h"

namespace brindle4::win32 {

namespace {

bool StartsWith(const std::wstring& text, std::wstring_view start) {
  return text.compare(0, start.size(), start) == 0;
}

/// ERROR_NO_SUCH_DEVICE, which not every SDK's headers name.
constexpr unsigned long kNoSuchDevice = 433;

bool OnDevice(Operation op) {
  return op == Operation::kDeviceTransfer || op == Operation::kOpenPrinter ||
         op == Operation::kWritePrinter;
}

/// The failure of a device condition (a hardware report rather than a
/// refusal by the file system), or 0 when `error` is none.
int DeviceCondition(unsigned long error, Operation op) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return failure::kPermissionDenied;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case kNoSuchDevice:  // under Wine: a device with no driver, or a socket
      return failure::kDeviceUnavailable;
    case ERROR_OUT_OF_PAPER:
      return failure::kOutOfPaper;
    case ERROR_WRITE_FAULT:
      return failure::kDeviceFault;
    case ERROR_NOT_READY:
      return OnDevice(op) ? failure::kDeviceTimeout : failure::kDiskNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
      return OnDevice(op) ? failure::kDeviceIoError : failure::kDiskMediaError;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return failure::kDeviceIoError;
    default:
      return 0;
  }
}

}  // namespace

int FailureOfError(unsigned long error, Operation op) {
  // The printer's refusals are always told as one of its own four.
  if (op == Operation::kOpenPrinter || op == Operation::kWritePrinter) {
    switch (error) {
      case ERROR_OUT_OF_PAPER:
        return failure::kOutOfPaper;
      case ERROR_WRITE_FAULT:
        return failure::kDeviceFault;
      case ERROR_NOT_READY:
        return failure::kDeviceTimeout;
      default:
        // Our choice: a printer that cannot be opened (missing, offline,
        // busy) is not ready; one that refuses bytes has an I/O error.
        return op == Operation::kOpenPrinter ? failure::kDeviceTimeout : failure::kDeviceIoError;
    }
  }
  if (const int condition = DeviceCondition(error, op); condition != 0) return condition;
  switch (op) {
    case Operation::kOpenToRead:
    case Operation::kOpenToWrite:
      switch (error) {
        case ERROR_FILE_NOT_FOUND:
          // Met while creating: a directory vanished under us.
          return op == Operation::kOpenToRead ? failure::kFileNotFound : failure::kPathNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
          return failure::kPathNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_CANT_RESOLVE_FILENAME:  // a link that leads round in a circle
          return failure::kPathFileAccessError;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
          return failure::kOutOfMemory;
        default:
          // ERROR_TOO_MANY_OPEN_FILES, and for writing ERROR_CANNOT_MAKE,
          // ERROR_DISK_FULL; our choice for the rest.
          return op == Operation::kOpenToRead ? failure::kFileNotFound : failure::kTooManyFiles;
      }
    case Operation::kTransfer:  // ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ...
      return failure::kPathFileAccessError;
    case Operation::kDeviceTransfer:
    default:
      return failure::kDeviceIoError;
  }
}

SystemError Win32Error(unsigned long error) {
  char* words = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&words), 0, nullptr);
  std::string text(words != nullptr ? words : "", length);
  LocalFree(words);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "Error " + std::to_string(error);
  return {static_cast<long>(error), std::move(text)};
}

[[noreturn]] void Fail(unsigned long error, Operation op) {
  throw Failure(FailureOfError(error, op), Win32Error(error));
}

Transfer WriteAll(void* handle, std::string_view bytes, Party party, unsigned long& error) {
  // The largest count handed to one WriteFile.
  constexpr std::size_t kMostPerCall = 1u << 30;
  error = 0;
  Transfer done;
  while (done.count < bytes.size()) {
    DWORD count = 0;
    const auto want = static_cast<DWORD>(std::min(bytes.size() - done.count, kMostPerCall));
    BOOL written = FALSE;
    done.cut_short = CutShort(party, [&] {
      written = WriteFile(handle, bytes.data() + done.count, want, &count, nullptr);
      if (!written) error = GetLastError();
    });
    done.count += count;
    if (done.cut_short) {
      error = 0;
      break;
    }
    if (!written || count == 0) break;
  }
  return done;
}

std::wstring PathFor(const std::wstring& given) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return given;  // CreateFileW tells what is wrong with it
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // the size needed, its terminator included
  }
  if (StartsWith(full, L"\\\\.\\")) return full.substr(4);
  if (StartsWith(full, L"\\\\?\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring Widened(std::string_view bytes, unsigned code_page) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace brindle4::win32
