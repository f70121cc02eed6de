// A stand-in for the program in the tests of how the test support starts
// it: writes the numbers of the descriptors it was started with, each
// followed by a space, then a line end, to standard output. Linux: the
// numbers are those that /proc/self/fd lists, less the one that reads it.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

int main() {
  DIR* list = opendir("/proc/self/fd");
  if (list == nullptr) return 1;
  std::set<int> open;
  while (const dirent* entry = readdir(list)) {
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') open.insert(std::atoi(entry->d_name));
  }
  open.erase(dirfd(list));
  closedir(list);
  std::string numbers;
  for (int fd : open) numbers += std::to_string(fd) + " ";
  numbers += "\n";
  return write(STDOUT_FILENO, numbers.data(), numbers.size()) ==
                 static_cast<ssize_t>(numbers.size())
             ? 0
             : 1;
}
