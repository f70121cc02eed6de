// Prints how long the program's hot paths take: the search for a code in
// the scan records, on ordinary and on hostile texts, and whole runs on the
// in-memory platform. Figures only; nothing here passes or fails.
#include <chrono>
#include <cstdio>
#include <string>

#include "builder/run_sequence.h"
#include "platform/fake_platform.h"
#include "textio/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `body` `times` times and prints the mean time per run.
template <typename Body>
void Measure(const char* name, int times, Body body) {
  const auto start = Clock::now();
  for (int i = 0; i < times; ++i) body();
  const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  std::printf("%-58s %12.2f us\n", name, spent.count() / times);
}

std::string Record(int i) {
  std::string record = " " + std::to_string(i) + " CH" + std::to_string(i) + " VIDEO";
  record.resize(21, ' ');
  record += "1A2B 3C4D 5E6F 7AB4 C5  9D   2E3F 4A5B 6C7D 8ED6 E7  F8";
  return record;
}

}  // namespace

int main() {
  using namespace brindle4;
  TextSpace space;
  volatile int sink = 0;

  const Text record(space, Record(7));
  const Text code(space, "CH99");
  Measure("FindFrom, code not in a 76-byte record", 1000000,
          [&] { sink = sink + FindFrom(1, record, code); });

  const Text flat(space, std::string(32767, 'a'));
  for (std::size_t m : {4u, 8u, 9u, 16u, 32u, 1000u, 16000u}) {
    const Text pattern(space, std::string(m - 1, 'a') + "b");
    const std::string name =
        "FindFrom, 32767 x 'a' against " + std::to_string(m - 1) + " x 'a' + 'b'";
    Measure(name.c_str(), 50, [&] { sink = sink + FindFrom(1, flat, pattern); });
  }

  FakePlatform files;
  std::string dump = "h\r\nh\r\nh\r\n";
  for (int i = 1; i <= 80; ++i) dump += Record(i) + "\r\n";
  std::string settings = "T\r\n1\r\n[AUTOROLL CHANNELS]\r\n";
  for (int i = 1; i <= 56; ++i) settings += "CH" + std::to_string(i * 3) + "\r\n";
  Measure("Whole run, 80 records, 56 codes, on the in-memory platform", 2000, [&] {
    FakePlatform fake;
    fake.files = {{"scan.out", dump}, {"TORVELD.INI", settings}};
    TextSpace run_space;
    sink = sink + RunProgram(fake, run_space);
  });

  const std::string huge(32766, 'x');
  std::string big_dump = "h\r\nh\r\nh\r\n";
  for (int i = 1; i <= 80; ++i) big_dump += huge + "\r\n";
  std::string big_settings = "T\r\n1\r\n[AUTOROLL CHANNELS]\r\n";
  for (int i = 1; i <= 56; ++i) big_settings += std::string(32766, 'x') + "\r\n";
  Measure("Whole run, largest texts (80 records and 56 codes of 32766 bytes)", 3, [&] {
    FakePlatform fake;
    fake.files = {{"scan.out", big_dump}, {"TORVELD.INI", big_settings}};
    TextSpace run_space;
    sink = sink + RunProgram(fake, run_space);
  });
  return 0;
}
