// The line on standard error after a failure, word for word, and the
// table of troubles it comes from held to the manual's TROUBLESHOOTING
// entries in both forms of the manual: every trouble has an entry that
// names its failure and its places and gives its cure word for word, and
// every entry that names a failure at a place is a trouble's.
#include "builder/advice.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "textio/report.h"

namespace brindle4 {
namespace {

TEST(AdviceTest, LinesWordForWord) {
  const SystemError missing{2, "No such file or directory"};
  const SystemError windows_missing{2, "The system cannot find the file specified"};
  static const struct {
    const char* what;
    int number;
    const SystemError* system;
    Place place;
    Wording wording;
    const char* line;
  } cases[] = {
      {"LF line ends", failure::kInputPastEnd, nullptr, Place::kTitleItem, Wording::kPosix,
       "brindle4: TORVELD.INI ended while its first item was read (0B7C:3020). A file whose lines "
       "end in LF alone reads as one line: save it with CR LF line ends.\n"},
      {"LF line ends, Windows", failure::kInputPastEnd, nullptr, Place::kTitleItem,
       Wording::kWindows,
       "brindle4: TORVELD.INI ended while its first item was read (0B7C:3020). A file whose lines "
       "end in LF alone reads as one line: save it with CR LF line ends.\r\n"},
      {"no scan.out", failure::kFileNotFound, &missing, Place::kOpenDump, Wording::kPosix,
       "brindle4: scan.out could not be opened: No such file or directory (0B7C:1010). Run "
       "brindle4 in the directory that holds scan.out and TORVELD.INI.\n"},
      {"no TORVELD.INI, Windows", failure::kFileNotFound, &windows_missing, Place::kOpenSettings,
       Wording::kWindows,
       "brindle4: TORVELD.INI could not be opened: The system cannot find the file specified "
       "(0B7C:3010). Run brindle4 in the folder that holds scan.out and TORVELD.INI.\r\n"},
      {"the marker", kCorruptedSettings, nullptr, Place::kMarkerTest, Wording::kPosix,
       "brindle4: the third item of TORVELD.INI is not [AUTOROLL CHANNELS] (0B7C:3050). A file "
       "whose lines end in LF alone reads as one line: save it with CR LF line ends.\n"},
      {"no trouble of its own", failure::kOutOfStringSpace, nullptr, Place::kFirstHalf,
       Wording::kPosix,
       "brindle4: Out of string space while cutting the first half of a record (0B7C:4130). See "
       "FAILURES in man brindle4.\n"},
      {"no trouble of its own, Windows", failure::kDeviceIoError, &windows_missing,
       Place::kOpenLoad, Wording::kWindows,
       "brindle4: Device I/O error while opening load.txt: The system cannot find the file "
       "specified (0B7C:1020). See FAILURES in brindle4.txt beside the program.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AdviceLine(c.number, c.system, c.place, c.wording), c.line);
  }
}

TEST(AdviceTest, EveryPlaceHasAStepAndEveryTroubleItsFile) {
  for (int offset = 0x1000; offset < 0x5000; ++offset) {
    const auto place = static_cast<Place>(offset);
    const std::string line =
        AdviceLine(failure::kOutOfStringSpace, nullptr, place, Wording::kPosix);
    if (line.find("while starting (") != std::string::npos) continue;  // no place of the program
    EXPECT_EQ(line.find("%s"), std::string::npos) << line;
  }
  for (const Trouble& trouble : Troubles()) {
    for (const Place place : trouble.places) {
      if (place == Place{}) continue;
      const std::string line = AdviceLine(trouble.number, nullptr, place, Wording::kPosix);
      for (const char* file : {"scan.out", "TORVELD.INI", "load.txt"}) {
        if (line.find(file) != std::string::npos) goto named;
      }
      ADD_FAILURE() << "names no file: " << line;
    named:;
    }
  }
}

// --- The manual ---------------------------------------------------------------

// The words of roff line `line` as they print, for the few requests and
// escapes the TROUBLESHOOTING section uses: the alternating-font macros
// join their arguments, .B and .I separate them by a space.
std::string Printed(std::string line, Wording wording) {
  std::string out;
  bool join = false;
  if (!line.empty() && line[0] == '.') {
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    line = space == std::string::npos ? "" : line.substr(space + 1);
    join = macro == ".BR" || macro == ".RB" || macro == ".IR" || macro == ".RI";
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
      } else if (line[i] == '"') {
        const std::size_t end = line.find('"', i + 1);
        arguments.push_back(line.substr(i + 1, end - i - 1));
        i = end == std::string::npos ? line.size() : end + 1;
      } else {
        const std::size_t end = std::min(line.find(' ', i), line.size());
        arguments.push_back(line.substr(i, end - i));
        i = end;
      }
    }
    line.clear();
    for (const std::string& argument : arguments)
      line += (line.empty() || join ? "" : " ") + argument;
  }
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\fR", ""}, {"\\fB", ""},    {"\\fI", ""},    {"\\&", ""},
      {"\\-", "-"}, {"\\(lq", "\""}, {"\\(rq", "\""}, {"\\e", "\\"}};
  for (std::size_t i = 0; i < line.size(); ++i) {
    bool escaped = false;
    for (const auto& [escape, text] : kEscapes) {
      if (line.compare(i, std::string_view(escape).size(), escape) == 0) {
        out += text;
        i += std::string_view(escape).size() - 1;
        escaped = true;
        break;
      }
    }
    if (escaped) continue;
    if (line.compare(i, 7, "\\*[dir]") == 0) {
      out += wording == Wording::kWindows ? "folder" : "directory";
      i += 6;
    } else if (line.compare(i, 8, "\\*[term]") == 0) {
      out += wording == Wording::kWindows ? "console" : "terminal";
      i += 7;
    } else {
      out += line[i];
    }
  }
  return out;
}

struct Entry {
  std::vector<std::string> tags;
  std::string body;  ///< the words, one space between lines
};

// The entries of the manual's TROUBLESHOOTING in the form for `wording`,
// with the ".if \n[W]" lines and blocks of the other form left out.
std::vector<Entry> TroubleshootingEntries(Wording wording) {
  std::istringstream section(ManualSection(BRINDLE4_MANUAL, ".SH TROUBLESHOOTING"));
  const bool windows = wording == Wording::kWindows;
  std::vector<Entry> entries;
  bool skipping = false, tag_next = false;
  for (std::string line; std::getline(section, line);) {
    if (line == ".\\}") {
      skipping = false;
      continue;
    }
    if (skipping) continue;
    for (const auto& [test, ours] :
         {std::pair{".if \\n[W] ", windows}, {".if !\\n[W] ", !windows}}) {
      if (line.starts_with(test)) {
        line = line.substr(std::string_view(test).size());
        if (line == "\\{\\") {
          skipping = !ours;
          line.clear();
        } else if (!ours) {
          line.clear();
        }
      }
    }
    if (line.empty()) continue;
    if (line == ".TP" || line == ".TQ") {
      if (line == ".TP") entries.emplace_back();
      tag_next = true;
      continue;
    }
    if (entries.empty() || line.starts_with(".PP") || line.starts_with(".RS") ||
        line.starts_with(".RE") || line == ".nf" || line == ".fi") {
      continue;
    }
    const std::string words = Printed(line, wording);
    if (tag_next) {
      entries.back().tags.push_back(words);
      tag_next = false;
    } else {
      entries.back().body += (entries.back().body.empty() ? "" : " ") + words;
    }
  }
  return entries;
}

// The tag of a trouble's entry: "File not found ... at 0B7C:1010 or 0B7C:3010".
std::string Tag(int number, const std::vector<Place>& places) {
  std::string tag(number == kCorruptedSettings ? "TORVELD.INI FILE CORRUPTED."
                                               : FailureMessage(number));
  tag += " ... at ";
  for (std::size_t i = 0; i < places.size(); ++i) {
    char address[10];
    std::snprintf(address, sizeof address, "0B7C:%04X", Offset(places[i]));
    tag += (i == 0 ? "" : i + 1 == places.size() ? " or " : ", ") + std::string(address);
  }
  return tag;
}

TEST(AdviceTest, TheManualGivesEachTroubleItsEntry) {
  for (const Wording wording : {Wording::kPosix, Wording::kWindows}) {
    SCOPED_TRACE(wording == Wording::kPosix ? "the manual page" : "the Windows text");
    // The troubles of one failure and one cure share an entry, whose tag
    // lists their places in the table's order.
    std::map<std::pair<int, std::string_view>, std::vector<Place>> groups;
    std::vector<std::pair<int, std::string_view>> order;
    for (const Trouble& trouble : Troubles()) {
      const auto key = std::pair{trouble.number, trouble.Cure(wording)};
      if (!groups.contains(key)) order.push_back(key);
      for (const Place place : trouble.places) {
        if (place != Place{}) groups[key].push_back(place);
      }
    }
    const std::vector<Entry> entries = TroubleshootingEntries(wording);
    std::map<std::string, int> tags_seen;
    for (const auto& key : order) {
      const std::string tag = Tag(key.first, groups[key]);
      ++tags_seen[tag];
      const Entry* found = nullptr;
      for (const Entry& entry : entries) {
        for (const std::string& t : entry.tags) {
          if (t == tag) found = &entry;
        }
      }
      if (found == nullptr) {
        ADD_FAILURE() << "no entry tagged \"" << tag << "\"";
        continue;
      }
      EXPECT_NE(found->body.find(key.second), std::string::npos)
          << "the entry \"" << tag << "\" lacks the cure \"" << key.second << "\":\n"
          << found->body;
    }
    // And no entry names a failure at a place that no trouble has.
    for (const Entry& entry : entries) {
      for (const std::string& tag : entry.tags) {
        if (tag.find(" ... at 0B7C:") == std::string::npos) continue;
        EXPECT_EQ(tags_seen[tag], 1) << "\"" << tag << "\" is no trouble of the table";
      }
    }
  }
}

}  // namespace
}  // namespace brindle4
