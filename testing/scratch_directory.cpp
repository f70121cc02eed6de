/*
 * Gives a test a directory of its own and moves whole files in and out of it through plain
 * descriptors. The constructor makes the directory and the destructor removes it, so the object
 * must outlive whatever uses its path. ReadFile and Read share one loop that reads to the end, but
 * differ when the file cannot be opened: the first fails the test, the second returns a marker to
 * compare with.
 */
#include "testing/scratch_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace brindle4 {

namespace {

/// Appends what is left to read on `fd` to `bytes`.
void ReadAllOf(int fd, std::string& bytes) {
  char buffer[4096];
  ssize_t n;
  // A read may return less than the buffer holds, so the loop goes on until one brings nothing.
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return bytes;
  }
  ReadAllOf(fd, bytes);
  close(fd);
  return bytes;
}

ScratchDirectory::ScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brindle4-XXXXXX";
  // mkdtemp replaces the six X in place, so the pattern must be writable and holds the real name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("no scratch directory " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(std::string_view name, std::string_view bytes) const {
  const int fd = open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot write " << name << ": " << std::strerror(errno);
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes; the next one starts behind what is done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write " << name << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ScratchDirectory::Read(std::string_view name) const {
  const int fd = open(PathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes;
  ReadAllOf(fd, bytes);
  close(fd);
  return bytes;
}

bool ScratchDirectory::Exists(std::string_view name) const {
  struct stat st;
  // lstat does not follow links, so a link counts as existing even when its target is missing.
  return lstat(PathOf(name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDirectory::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is iterated in no particular order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

void ScratchDirectory::Clear() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace brindle4
