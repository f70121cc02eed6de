/*
 * Test files pass through raw Win32 handles with no text translation, so a CR LF pair is written
 * and read back as two bytes; the narrow-path overloads widen the path and forward.
 */
#include "testing/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace brindle4 {

std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  // Keeps only the low byte, so U+0141 comes out as 0x41, "A".
  for (wchar_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

void Put(const std::wstring& path, std::string_view bytes) {
  // Share mode 0 makes this fail while another handle has the file open for reading or writing;
  // CREATE_ALWAYS empties an existing file.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  CloseHandle(file);
}

void Put(std::string_view path, std::string_view bytes) { Put(Wide(path), bytes); }

std::string Contents(const std::wstring& path) {
  // Sharing writes lets a file be read while a writer still holds it open.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD count = 0;
  // At the end of the file ReadFile succeeds with a count of 0, so an empty file gives "", not
  // "<missing>".
  while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    bytes.append(buffer, count);
  }
  CloseHandle(file);
  return bytes;
}

std::string Contents(std::string_view path) { return Contents(Wide(path)); }

}  // namespace brindle4
