// The search ahead for all codes against FindFrom, code by code; where the
// pass stops; and load lines composed with it equal to those composed
// without it.
#include "builder/ahead_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "builder/run_state.h"
#include "builder/stages.h"
#include "platform/fake_platform.h"

namespace brindle4 {
namespace {

class AheadSearchTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  // The first of records 1 to `count` that holds `code`, by FindFrom.
  int FirstHolding(const Text& code, int count) const {
    for (int k = 1; k <= count; ++k) {
      if (FindFrom(1, table_[k], code) != 0) return k;
    }
    return 0;
  }

  // Checks what the pass knows for codes 1 to `codes` against FindFrom.
  void ExpectKnownRight(int count, int codes) {
    for (int j = 1; j <= codes; ++j) {
      SCOPED_TRACE("code " + std::to_string(j) + " \"" + std::string(list_[j].view()) + "\"");
      const AheadSearch::Known* known = ahead_.For(list_[j], table_, count);
      ASSERT_NE(known, nullptr);
      const int first = FirstHolding(list_[j], count);
      if (known->found != 0) {
        EXPECT_EQ(known->found, first);
      } else {
        EXPECT_TRUE(first == 0 || first > known->through) << "first " << first;
      }
    }
  }

  TextSpace space_;
  AheadSearch::Slots table_;
  AheadSearch::Slots list_;
  AheadSearch ahead_;
};

TEST_F(AheadSearchTest, FindsTheFirstRecordOfEachCodeAsFindFromDoes) {
  std::mt19937 random(3);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto letters = [&](int size) {
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>('A' + below(3));
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    const int count = below(20) - 3;
    for (int k = 1; k <= 20; ++k) table_[k] = T(letters(below(40)));
    for (int j = 1; j <= 56; ++j) {
      // Pieces of records (found), changed pieces, codes alike in their
      // first four bytes, codes too short or too long for the pass.
      const std::string record(table_[1 + below(20)].view());
      std::string code = letters(1 + below(10));
      if (below(3) == 0 && !record.empty()) {
        code = record.substr(static_cast<std::size_t>(below(static_cast<int>(record.size()))),
                             static_cast<std::size_t>(1 + below(12)));
      } else if (below(4) == 0) {
        code = "ABCA" + letters(below(4));
      } else if (below(10) == 0) {
        code = letters(65 + below(10));
      }
      list_[j] = T(code);
    }
    ahead_.Run(table_, count, list_, 56);
    ExpectKnownRight(count, 56);
    if (HasFailure()) return;
  }
}

TEST_F(AheadSearchTest, StopsAtARecordThatCostsMoreThanItsLength) {
  // Records 1 and 2 hold no "AAAA"; record 3 holds it at every byte, and all
  // 56 codes begin with it.
  table_[1] = T(std::string(100, 'B') + "AAAAB7");
  table_[2] = T(std::string(100, 'C'));
  table_[3] = T(std::string(500, 'A'));
  table_[4] = T("AAAAB9 AAAAB10");
  for (int j = 1; j <= 56; ++j) list_[j] = T("AAAAB" + std::to_string(j));
  ahead_.Run(table_, 4, list_, 56);
  EXPECT_EQ(ahead_.For(list_[7], table_, 4)->found, 1);  // found before the stop
  EXPECT_EQ(ahead_.For(list_[9], table_, 4)->found, 0);
  EXPECT_EQ(ahead_.For(list_[9], table_, 4)->through, 2);  // known up to the stop
  ExpectKnownRight(4, 56);
}

TEST_F(AheadSearchTest, KnowsOnlyTheCodesOfTheListItSearched) {
  table_[1] = T("xxCH07yy");
  list_[1] = T("CH07");
  ahead_.Run(table_, 1, list_, 1);
  EXPECT_NE(ahead_.For(list_[1], table_, 1), nullptr);
  const Text same = T("CH07");
  EXPECT_EQ(ahead_.For(same, table_, 1), nullptr);  // equal, but not the list's slot
  EXPECT_EQ(ahead_.For(list_[2], table_, 1), nullptr);
  EXPECT_EQ(ahead_.For(list_[1], table_, 0), nullptr);
  const AheadSearch::Slots other;
  EXPECT_EQ(ahead_.For(list_[1], other, 1), nullptr);
}

TEST(AheadComposeTest, LoadLinesAreThoseOfTheCodeByCodeSearch) {
  // The run's own table, searched ahead, and a copy of it, which the
  // composer searches record by record, give the same load file and the
  // same console: also where the pass has stopped, and where long records
  // alike to themselves get sketches that pass over codes breaking them.
  FakePlatform fake;
  TextSpace space;
  RunState run(fake, space);
  std::string long_a(200, 'A');
  long_a.replace(40, 6, "B05  1");
  std::string ab;
  while (ab.size() < 3000) ab += "AB";
  std::string ab_broken = ab;
  ab_broken[2001] = 'A';
  const std::vector<std::string> records = {
      std::string(39, ' ') + "1" + std::string(36, 'x') + " CH07 ",
      std::string(76, 'B'),
      long_a,
      std::string(80, '.') + "AAAAB3AAAAB12 CH09",
      ab,
      ab,
      ab_broken,
      ab};
  for (std::size_t i = 0; i < records.size(); ++i) run.scan_table[i + 1] = run.T(records[i]);
  for (int j = 1; j <= kChannelCodes; ++j) {
    std::string code =
        j % 3 == 0 ? "AAAAB" + std::to_string(j % 14) : "CH0" + std::to_string(j % 10);
    if (j % 4 == 1) {
      code = ab.substr(static_cast<std::size_t>(j % 2), 100 + static_cast<std::size_t>(j) * 7);
      char& middle = code[code.size() / 2];
      if (j % 8 == 1) middle = middle == 'A' ? 'B' : 'A';  // breaks the repetition
    }
    if (j % 10 == 7) code = ab_broken.substr(1900 + static_cast<std::size_t>(j), 200);
    run.channel_list[j] = run.T(code);
  }
  const int count = static_cast<int>(records.size());
  const auto compose_all = [&](const ScanTable& table) {
    fake.files.clear();
    fake.stdout_writes.clear();
    run.channels.OpenForWriting(run.T("load.txt"), kLoadChannel);
    for (int j = 1; j <= kChannelCodes; ++j) {
      ComposeLoadLines(run, run.channel_list[j], table, count);
    }
    run.channels.CloseChannels({kLoadChannel});
    return fake.files["load.txt"] + "|" + fake.Stdout();
  };
  run.ahead.Run(run.scan_table, count, run.channel_list, kChannelCodes);
  EXPECT_LT(run.ahead.For(run.channel_list[3], run.scan_table, count)->through, count);
  const std::string ahead = compose_all(run.scan_table);
  const ScanTable copy = run.scan_table;
  EXPECT_EQ(compose_all(copy), ahead);
  EXPECT_NE(ahead.find(run.channel_list[17].view()), std::string::npos);
}

}  // namespace
}  // namespace brindle4
