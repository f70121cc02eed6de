/* The floor of the typical run: a static C program that does nothing but
 * copy "scan.out" and "TORVELD.INI" into "load.txt", so that a run of the
 * program can be set against the least a process that reads both inputs
 * and writes the output costs on this machine. */
#include <fcntl.h>
#include <unistd.h>

static char buffer[65536];

static int Copy(const char* name, int out) {
  const int in = open(name, O_RDONLY);
  if (in < 0) return 1;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) return 1;
    if (got == 0) break;
    if (write(out, buffer, (size_t)got) != got) return 1;
  }
  return close(in);
}

int main(void) {
  const int out = open("load.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  if (Copy("scan.out", out) != 0 || Copy("TORVELD.INI", out) != 0) return 1;
  return close(out) == 0 ? 0 : 1;
}
