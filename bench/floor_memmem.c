/* The floor of the hostile runs: a static C program that reads the dump and
 * the settings file whole, takes the records (after the three header lines,
 * at most 80, of which the last three are not searched) and the 56 codes
 * (after two items and the marker, one a line), and runs the C library's
 * memmem for each code over each searched record up to the first that
 * holds it. It writes the number of the record found for each code to
 * "load.txt". Lines end in CR LF. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kRecords = 80, kCodes = 56, kHeader = 3, kUnsearched = 3, kSettingsHead = 3 };

struct Line {
  const char* bytes;
  size_t size;
};

static char* ReadWhole(const char* name, size_t* size) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) exit(1);
  size_t capacity = 1 << 20, used = 0;
  char* bytes = malloc(capacity);
  for (;;) {
    if (used == capacity) bytes = realloc(bytes, capacity *= 2);
    const ssize_t got = read(fd, bytes + used, capacity - used);
    if (got < 0) exit(1);
    if (got == 0) break;
    used += (size_t)got;
  }
  close(fd);
  *size = used;
  return bytes;
}

/* Splits up to `most` lines ended by CR LF, after skipping `skip` of them. */
static size_t Lines(const char* bytes, size_t size, size_t skip, struct Line* lines, size_t most) {
  size_t count = 0, at = 0;
  for (size_t seen = 0; at < size && count < most; ++seen) {
    const char* end = memmem(bytes + at, size - at, "\r\n", 2);
    const size_t length = end ? (size_t)(end - (bytes + at)) : size - at;
    if (seen >= skip) lines[count++] = (struct Line){bytes + at, length};
    at += length + 2;
  }
  return count;
}

int main(void) {
  size_t dump_size, settings_size;
  const char* dump = ReadWhole("scan.out", &dump_size);
  const char* settings = ReadWhole("TORVELD.INI", &settings_size);
  static struct Line records[kRecords], codes[kCodes];
  const size_t held = Lines(dump, dump_size, kHeader, records, kRecords);
  const size_t searched = held > kUnsearched ? held - kUnsearched : 0;
  const size_t code_count = Lines(settings, settings_size, kSettingsHead, codes, kCodes);
  FILE* out = fopen("load.txt", "wb");
  if (out == NULL) return 1;
  for (size_t j = 0; j < code_count; ++j) {
    size_t found = 0;
    for (size_t k = 0; k < searched && found == 0; ++k) {
      if (memmem(records[k].bytes, records[k].size, codes[j].bytes, codes[j].size) != NULL) {
        found = k + 1;
      }
    }
    fprintf(out, "%zu\r\n", found);
  }
  return fclose(out) == 0 ? 0 : 1;
}
