// Writes the input files of one benchmark case, "scan.out" and
// "TORVELD.INI", into a directory:
//
//   typical   an 83-line dump of 76-column lines and 56 codes, half of them
//             in a searched record (the other half are not, some of those
//             spare codes that are not reported)
//   tail      80 records of 32766 "A"; 56 codes of 16000 bytes, "A"... "A"
//             ending in another letter
//   head      the same records; codes that begin with another letter
//             followed by "A"... "A"
//   periodic  80 records "ABAB..."; codes "ABAB..." ending in "C"
//   binary    80 records and 56 codes of random "A" and "B": every short
//             piece of a code is in every record, and no code is
//   decoy     records of "A" with a "B" every 1000 bytes; codes of 15999
//             "A" and a "B": every byte and every short piece of a code is
//             in every record, and no code is
//   break2    records "ABAB..."; codes "ABAB..." ending in "BA": every byte
//             and pair of bytes is common, the repetition breaks at the end
//   break4    records "AABBAABB..."; codes of the same ending in "AABA"
//   short     records "ABAB..."; codes of 2 to 8 bytes "ABAB..." with one
//             byte inside changed: their first and last bytes fit the
//             records at every other place
//   near      records that repeat a code less its last byte, of 1 to 15999
//             bytes; codes of 2 to 16000 bytes, each a piece of the same
//             random letters and digits ending in a byte no record holds
//   rare      records of random "0" and "#"; codes of 64 such bytes, one in
//             eight a "#": the codes' rarest byte is every other byte of
//             the records
//   high      records of random bytes 0x80 and 0xFF; codes of 2 to 16000
//             such bytes with a 0xC0 in their middle
//   slot64    records of "A"; 64-byte codes of "A" and 24 other letters,
//             beginning with "A" and ending in "dMA" or "fsA", whose hash
//             (the table's, of a code's last three bytes) is that of "AAA"
//   slot16    the same with 16-byte codes
//   ends9     records of "A"; codes "A", 7 other letters, "A"
//   hex       80 records of 32766 random hex digits; 64-byte codes of the
//             same that no record holds
//   common    records of random letters, one in four an "E"; 64-byte codes
//             of the same beginning and ending in "E"
//   rare12    as rare, with codes of 12 bytes holding "##", and records
//             where no "#" follows a "#", so that no record holds a code
//   rare9     the same with codes of 9 bytes
//   largest   the hex records; codes of 4, 64 and 16000 random hex digits
//   huge      the typical files, each followed by further bytes that the
//             run never reads (zeros, as a sparse file: no disk is used)
//
// Usage: make_inputs CASE DIRECTORY [FURTHER_BYTES]  (FURTHER_BYTES: huge)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/random.h"

namespace {

using brindle4::Drawn;
using brindle4::Random;
using brindle4::Repeated;

constexpr int kRecords = 80;
constexpr int kCodes = 56;
constexpr std::size_t kLongRecord = 32766;
constexpr std::size_t kLongCode = 16000;
constexpr std::string_view kCrLf = "\r\n";

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void WriteFile(const std::string& path, std::string_view bytes, off_t further = 0) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die(path);
  while (!bytes.empty()) {
    const ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done <= 0) Die(path);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  if (further > 0) {
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || ftruncate(fd, size + further) != 0) Die(path);
  }
  close(fd);
}

std::string Hex4(Random& random) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 4; ++i) out += kDigits[random.Next() % 16];
  return out;
}

// The last two decimal digits of `n` (0 or more).
std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// A 76-column record in the layout of a scan dump: number, code, type, two
// field groups.
std::string TypicalRecord(int i, Random& random) {
  std::string record = i < 10 ? "  " : " ";
  record += std::to_string(i);
  record += " CH";
  record += TwoDigits(i);
  record.resize(11, ' ');
  record += i % 3 == 0 ? "AUDIO" : "VIDEO";
  record.resize(21, ' ');
  for (int group = 0; group < 2; ++group) {
    for (int field = 0; field < 4; ++field) {
      record += Hex4(random);
      record += ' ';
    }
    const std::string pairs = Hex4(random);
    record.append(pairs, 0, 2).append("  ").append(pairs, 2, 2);
    if (group == 0) record += "   ";
  }
  return record;  // 76 columns
}

void Typical(const std::string& dir, off_t further) {
  Random random;
  std::string dump;
  const std::string rule =
      "....:....1....:....2....:....3....:....4....:....5....:....6....:....7....:.";
  dump += std::string("TORVELD CHANNEL SCAN  V2.31").append(49, ' ') + std::string(kCrLf);
  dump += rule + std::string(kCrLf);
  dump += " NO CODE   TYPE       FIELD A                    FIELD B" + std::string(20, ' ');
  dump += kCrLf;
  for (int i = 1; i <= kRecords; ++i) dump += TypicalRecord(i, random) + std::string(kCrLf);
  // Half the codes are in searched records (every other one of the first
  // 56), the other half are not: codes past the last record, and spares.
  std::string settings = "TORVELD BAY 07 AUTOROLL\r\n3\r\n[AUTOROLL CHANNELS]\r\n";
  for (int j = 1; j <= kCodes; ++j) {
    std::string code;
    if (j % 2 == 1) {
      code = "CH" + TwoDigits(j + 1);
    } else if (j % 8 == 0) {
      code = "SP-" + TwoDigits(j);
    } else {
      code = "CH" + TwoDigits(80 + j % 20);
    }
    settings += code + std::string(kCrLf);
  }
  WriteFile(dir + "/scan.out", dump, further);
  WriteFile(dir + "/TORVELD.INI", settings, further);
}

// Writes a hostile case's files: the records and the codes, one a line.
void WriteHostile(const std::string& dir, const std::vector<std::string>& records,
                  const std::vector<std::string>& codes) {
  std::string dump = "HEADER 1\r\nHEADER 2\r\nHEADER 3\r\n";
  for (const std::string& record : records) dump += record + std::string(kCrLf);
  std::string settings = "TORVELD HOSTILE\r\n3\r\n[AUTOROLL CHANNELS]\r\n";
  for (const std::string& code : codes) settings += code + std::string(kCrLf);
  WriteFile(dir + "/scan.out", dump);
  WriteFile(dir + "/TORVELD.INI", settings);
}

// The hostile cases with codes of many lengths: short, near, rare, high.
void Lengths(const std::string& dir, std::string_view family) {
  // Lengths of the near and high codes, each taken four times.
  static constexpr std::size_t kLengths[] = {2,  3,  4,  6,  8,   9,    12,
                                             16, 24, 32, 64, 256, 1024, 16000};
  Random random;
  std::vector<std::string> records;
  std::vector<std::string> codes;
  const std::string letters = Drawn("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", kLongCode, random);
  const std::string high = "\x80\xff";
  for (int j = 0; j < kCodes; ++j) {
    const std::size_t length = kLengths[j % std::size(kLengths)];
    if (family == "short") {
      std::string code = Repeated(j / 7 % 2 == 0 ? "AB" : "BA", 2 + j % 7);
      code[code.size() / 2] ^= 'A' ^ 'B';
      codes.push_back(code);
    } else if (family == "near") {
      codes.push_back(letters.substr(0, length - 1) + static_cast<char>('a' + j % 26));
    } else if (family.starts_with("rare")) {
      const std::size_t m = family == "rare" ? 64 : family == "rare12" ? 12 : 9;
      std::string code = Drawn("0000000#", m, random);
      code[0] = '#';                             // at least one
      if (m < 64) code.replace(m / 2, 2, "##");  // which no record of the short ones holds
      codes.push_back(code);
    } else {
      std::string code = Drawn(high, length, random);
      code[length / 2] = '\xc0';
      codes.push_back(code);
    }
  }
  for (int k = 0; k < kRecords; ++k) {
    if (family == "short") {
      records.push_back(Repeated("AB", kLongRecord));
    } else if (family == "near") {
      records.push_back(
          Repeated(letters.substr(0, kLengths[k % std::size(kLengths)] - 1), kLongRecord));
    } else {
      std::string record = Drawn(family.starts_with("rare") ? "0#" : high, kLongRecord, random);
      for (std::size_t p = 1; family.size() > 4 && p < record.size(); ++p) {
        if (record[p - 1] == '#' && record[p] == '#') record[p] = '0';
      }
      records.push_back(record);
    }
  }
  WriteHostile(dir, records, codes);
}

// The cases made against the table and the ends filter of the long search,
// and the largest input the format holds: slot64, slot16, ends9, hex,
// common, largest.
void Skips(const std::string& dir, std::string_view family) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVdfs";
  Random random;
  std::vector<std::string> records;
  std::vector<std::string> codes;
  // A code of `inner` letters drawn from `alphabet`, between `head` and `tail`.
  const auto framed = [&](std::string_view head, std::string_view alphabet, std::size_t inner,
                          std::string_view tail) {
    std::string code(head);
    code += Drawn(alphabet, inner, random);
    return code += tail;
  };
  for (int j = 0; j < kCodes; ++j) {
    if (family.starts_with("slot")) {
      const std::size_t m = family == "slot64" ? 64 : 16;
      codes.push_back(framed("A", kLetters.substr(0, 25), m - 4, j % 2 ? "dMA" : "fsA"));
    } else if (family == "ends9") {
      codes.push_back(framed("A", kLetters.substr(1, 21), 7, "A"));
    } else if (family == "common") {
      codes.push_back(framed("E", kLetters.substr(0, 22), 62, "E"));
    } else {
      static constexpr std::size_t kSizes[] = {4, 64, kLongCode};
      codes.push_back(Drawn(kHex, family == "hex" ? 64 : kSizes[j % 3], random));
    }
  }
  for (int k = 0; k < kRecords; ++k) {
    if (family == "common") {
      records.push_back(Drawn("EEEEEEEEABCDFGHIJKLMNOPQRSTUVWXYZ", kLongRecord, random));
    } else if (family == "hex" || family == "largest") {
      records.push_back(Drawn(kHex, kLongRecord, random));
    } else {
      records.push_back(std::string(kLongRecord, 'A'));
    }
  }
  WriteHostile(dir, records, codes);
}

// The hostile cases: 80 long records, 56 long codes that no record holds.
void Hostile(const std::string& dir, std::string_view family) {
  Random random;
  std::vector<std::string> records;
  std::vector<std::string> codes;
  for (int i = 1; i <= kRecords; ++i) {
    std::string record(kLongRecord, 'A');
    for (std::size_t p = 0; p < kLongRecord; ++p) {
      if (family == "periodic" || family == "break2") {
        record[p] = p % 2 == 0 ? 'A' : 'B';
      } else if (family == "break4") {
        record[p] = p % 4 < 2 ? 'A' : 'B';
      } else if (family == "binary") {
        record[p] = random.Next() % 2 == 0 ? 'A' : 'B';
      } else if (family == "decoy" && p % 1000 == 999) {
        record[p] = 'B';
      }
    }
    records.push_back(record);
  }
  for (int j = 1; j <= kCodes; ++j) {
    const char other = static_cast<char>('B' + j % 25);
    std::string code(kLongCode, 'A');
    if (family == "tail") {
      code.back() = other;
    } else if (family == "head") {
      code.front() = other;
    } else if (family == "periodic") {
      for (std::size_t p = 0; p < kLongCode; ++p) code[p] = p % 2 == 0 ? 'A' : 'B';
      code.back() = 'C';
    } else if (family == "binary") {
      for (char& c : code) c = random.Next() % 2 == 0 ? 'A' : 'B';
    } else if (family == "decoy") {
      code.back() = 'B';
    } else if (family == "break2") {
      for (std::size_t p = 0; p < kLongCode; ++p) code[p] = p % 2 == 0 ? 'A' : 'B';
      code.replace(kLongCode - 2, 2, "BA");
    } else if (family == "break4") {
      for (std::size_t p = 0; p < kLongCode; ++p) code[p] = p % 4 < 2 ? 'A' : 'B';
      code.replace(kLongCode - 4, 4, "AABA");
    }
    codes.push_back(code);
  }
  WriteHostile(dir, records, codes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CASE DIRECTORY [FURTHER_BYTES]\n", argv[0]);
    return 2;
  }
  const std::string_view family = argv[1];
  const std::string dir = argv[2];
  if (family == "typical") {
    Typical(dir, 0);
  } else if (family == "huge") {
    Typical(dir, argc > 3 ? std::strtoll(argv[3], nullptr, 10) : off_t{1} << 30);
  } else if (family == "tail" || family == "head" || family == "periodic" || family == "binary" ||
             family == "decoy" || family == "break2" || family == "break4") {
    Hostile(dir, family);
  } else if (family == "short" || family == "near" || family.starts_with("rare") ||
             family == "high") {
    Lengths(dir, family);
  } else if (family.starts_with("slot") || family == "ends9" || family == "hex" ||
             family == "common" || family == "largest") {
    Skips(dir, family);
  } else {
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  return 0;
}
