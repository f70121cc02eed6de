// Micro-benchmarks of the hot paths, to follow their cost from change to
// change: the search for a code in a record (FindFrom, which prepares its
// pattern at each call, and the search prepared once per code as the
// composer uses it), and the reading of lines and of text items. They print
// figures and assert nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/random.h"
#include "platform/platform.h"
#include "textio/channels.h"
#include "textio/search.h"
#include "textio/text.h"

namespace brindle4 {
namespace {

constexpr std::size_t kLongRecord = 32766;
constexpr std::size_t kLongCode = 16000;

// A 76-column scan record holding `code` in columns 4 to 7.
std::string ScanRecord(std::string_view code, Random& random) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string record = " 45 " + std::string(code) + "   VIDEO     ";
  while (record.size() < 76) {
    // With a four-byte code the fixed part ends at size 21; sizes 21 to 24 then take digits and 25
    // a blank, which gives groups of four digits up to byte 76.
    record += record.size() % 5 == 0 ? ' ' : kHex[random.Next() % 16];
  }
  return record;
}

struct SearchCase {
  std::string name;
  std::string text;
  std::string pattern;
};

std::vector<SearchCase> SearchCases() {
  // One generator feeds the drawn cases in turn, so adding, moving or resizing a drawn case
  // changes the bytes of those after it.
  Random random;
  const std::string as(kLongRecord, 'A');
  std::string decoy = as;
  // A "B" stands at 999, 1999 and so on to 31999, so no run of "A" is longer than 999 and the
  // decoy pattern, with 15999 of them before its "B", cannot fit.
  for (std::size_t p = 999; p < decoy.size(); p += 1000) decoy[p] = 'B';
  const std::string letters = Drawn("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 63, random);
  // In break2 the cut after 15998 bytes falls on a "B", so the added "BA" makes a "BB" that the
  // text never holds; near_63 ends in a lower-case letter its text lacks, after 63 bytes that fit.
  return {
      {"typical_miss", ScanRecord("CH45", random), "CH99"},
      {"typical_hit", ScanRecord("CH45", random), "CH45"},
      {"short_AAAAAAAB", as, "AAAAAAAB"},
      {"tail", as, std::string(kLongCode - 1, 'A') + "B"},
      {"head", as, "B" + std::string(kLongCode - 1, 'A')},
      {"periodic", Repeated("AB", kLongRecord), Repeated("AB", kLongCode - 1) + "C"},
      {"binary", Drawn("AB", kLongRecord, random), Drawn("AB", kLongCode, random)},
      {"decoy", decoy, std::string(kLongCode - 1, 'A') + "B"},
      {"break2", Repeated("AB", kLongRecord), Repeated("AB", kLongCode - 2) + "BA"},
      {"short_ABBBA", Repeated("AB", kLongRecord), "ABBBA"},
      {"near_63", Repeated(letters.substr(0, 63), kLongRecord), letters.substr(0, 63) + "a"},
      {"rare_64", Drawn("0#", kLongRecord, random), "#" + Drawn("0000000#", 63, random)},
      {"high_1000", Drawn("\x80\xff", kLongRecord, random),
       Drawn("\x80\xff", 500, random) + "\xc0" + Drawn("\x80\xff", 499, random)},
      // Ending in bytes that hash as "AAA" does in the table.
      {"slot_64", as, "A" + Drawn("ABCDEFGHIJKLMNOPQRSTUVdfs", 60, random) + "fsA"},
      {"ends_9", as, "A" + Drawn("BCDEFGHIJKLMNOPQRSTUV", 7, random) + "A"},
      {"hex_64", Drawn("0123456789ABCDEF", kLongRecord, random),
       Drawn("0123456789ABCDEF", 64, random)},
  };
}

void FindFromCase(benchmark::State& state, const SearchCase& c) {
  // Declared before the texts made in it, so it is destroyed after them. Only the loop below is
  // timed, not this setting up.
  TextSpace space;
  const Text text(space, c.text);
  const Text pattern(space, c.pattern);
  for (auto _ : state) benchmark::DoNotOptimize(FindFrom(1, text, pattern));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

void PreparedSearchCase(benchmark::State& state, const SearchCase& c) {
  const PatternSearch search(c.pattern);
  for (auto _ : state) benchmark::DoNotOptimize(search.Find(c.text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}

// A file system of one file whose bytes every open serves from the start,
// without the fake platform's record of each call.
class QuickFiles : public FileSystem {
 public:
  explicit QuickFiles(std::string bytes) : bytes_(std::move(bytes)) {}

  std::unique_ptr<File> OpenToRead(const FileName&) override {
    // A fresh QuickFile starts at position 0, and it borrows bytes_ instead of copying up to 2.6
    // MB per open; this object must therefore outlive the files it hands out.
    return std::make_unique<QuickFile>(bytes_);
  }
  std::unique_ptr<File> OpenToWrite(const FileName&) override { throw Failure(75); }

 private:
  class QuickFile : public File {
   public:
    explicit QuickFile(const std::string& bytes) : File({1, 1}, FileKind::kDisk), bytes_(bytes) {}
    Transfer Read(std::span<char> into) override {
      // position_ never passes the size, so the subtraction cannot wrap. A file of ten bytes read
      // through an 8-byte span gives 8, then 2, then 0 from there on.
      const std::size_t count = std::min(into.size(), bytes_.size() - position_);
      std::memcpy(into.data(), bytes_.data() + position_, count);
      position_ += count;
      return {count, false};
    }
    Transfer Write(std::span<const char>) override { return {}; }
    void Truncate() override {}
    void Close() override {}

   private:
    const std::string& bytes_;
    std::size_t position_ = 0;
  };

  std::string bytes_;
};

// The count must match the bytes: ReadCaseRun makes just so many reads for each opening and
// reckons its rate on the whole file.
struct ReadCase {
  std::string name;
  std::string bytes;  ///< the file
  int reads;          ///< lines or items in it
};

std::vector<ReadCase> LineCases() {
  Random random;
  std::string typical;
  for (int i = 0; i < 80; ++i) typical += ScanRecord("CH45", random) + "\r\n";
  std::string odd;  // lines with LF and NUL bytes, taken the slow way
  // The NUL is added as a string of its own because one inside a literal would end the text there.
  // The count of 80 takes each piece as one line, its inner LF, NUL and LF CR included.
  for (int i = 0; i < 80; ++i) odd += "AB\nCD" + std::string(1, '\0') + "EF\n\rGH\r\n";
  return {
      {"scan_records_76", typical, 80},
      {"records_32766", Repeated(std::string(kLongRecord, 'A') + "\r\n", 80 * (kLongRecord + 2)),
       80},
      {"lf_and_nul", odd, 80},
  };
}

std::vector<ReadCase> ItemCases() {
  std::string codes;
  std::string commas;
  for (int i = 0; i < 56; ++i) {
    codes += "CH" + std::to_string(10 + i) + "\r\n";
    commas += " CH" + std::to_string(10 + i) + " ,";
  }
  return {
      {"codes_per_line", codes, 56},
      {"codes_with_commas", commas, 56},
      {"codes_16000", Repeated(std::string(kLongCode, 'A') + "\r\n", 56 * (kLongCode + 2)), 56},
  };
}

template <Text (ChannelTable::*kRead)(int)>
void ReadCaseRun(benchmark::State& state, const ReadCase& c) {
  QuickFiles files(c.bytes);
  TextSpace space;
  ChannelTable channels(files, space);
  const Text name(space, "f");
  for (auto _ : state) {
    // Opening belongs to the timed part: each iteration has to start again at the file's first
    // byte. Closing channel 1 at the end leaves the number free for the next opening.
    channels.OpenForReading(name, 1);
    for (int i = 0; i < c.reads; ++i) benchmark::DoNotOptimize((channels.*kRead)(1));
    channels.CloseChannels({1});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes.size()));
}

}  // namespace
}  // namespace brindle4

int main(int argc, char** argv) {
  using namespace brindle4;
  for (const SearchCase& c : SearchCases()) {
    // RegisterBenchmark keeps copies of the name and of `c`, which is needed because both the
    // joined string and the vector are gone before the benchmarks run.
    benchmark::RegisterBenchmark(("FindFrom/" + c.name).c_str(), FindFromCase, c);
    benchmark::RegisterBenchmark(("PreparedSearch/" + c.name).c_str(), PreparedSearchCase, c);
  }
  for (const ReadCase& c : LineCases()) {
    benchmark::RegisterBenchmark(("ReadLine/" + c.name).c_str(),
                                 ReadCaseRun<&ChannelTable::ReadLine>, c);
  }
  for (const ReadCase& c : ItemCases()) {
    benchmark::RegisterBenchmark(("ReadTextItem/" + c.name).c_str(),
                                 ReadCaseRun<&ChannelTable::ReadTextItem>, c);
  }
  // Takes the library's own flags out of argv, so whatever is left for the next line is unknown
  // and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
