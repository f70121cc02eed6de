// Writing, flushing and closing through the channel table, on files held
// by the fake platform.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/test_support.h"
#include "textio/channels.h"

namespace brindle4 {
namespace {

using Calls = std::vector<std::string>;

// Gives each test a fresh fake platform and table. The member order matters: table_ is built from
// references to fake_ and space_, so it is declared after them and destroyed before them.
class OutputChannelTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  FakePlatform fake_;
  TextSpace space_;
  ChannelTable table_{fake_, space_};
};

TEST_F(OutputChannelTest, WritesLinesAsTheyAreWithCrLf) {
  // The explicit length 8 keeps the zero byte and what follows it; without it the string would end
  // after 0x1A.
  const std::string any_bytes("\r\n\x1A\0\xff,\" ", 8);
  table_.OpenForWriting(T("load.txt"), 2);
  // An empty line still adds 13 10. The three lines come to 2 + 10 + 302 = 314 bytes, so they all
  // stay in the buffer until the close.
  table_.WriteLine(2, T(""));
  table_.WriteLine(2, T(any_bytes));
  table_.WriteLine(2, T(std::string(300, 'L')));
  table_.CloseChannels({2});
  EXPECT_EQ(fake_.files["load.txt"], "\r\n" + any_bytes + "\r\n" + std::string(300, 'L') + "\r\n");
  EXPECT_EQ(fake_.open_files(), 0u);
}

// A buffer that is exactly full is not written until another byte comes. With total 512 the close
// does the single write. With 513, the 511 x's and CR fill the buffer, and LF forces the write of
// 512 and is left over as the write of 1.
TEST_F(OutputChannelTest, OneSystemWritePerFullBlock) {
  static const struct {
    std::size_t total;
    Calls writes;
  } cases[] = {
      {2, {"Write load.txt 2"}},
      {512, {"Write load.txt 512"}},
      {513, {"Write load.txt 512", "Write load.txt 1"}},
      {1100, {"Write load.txt 512", "Write load.txt 512", "Write load.txt 76"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    fake_.calls.clear();
    table_.OpenForWriting(T("load.txt"), 2);
    // The total counts the two bytes of the line end, hence the minus 2.
    table_.WriteLine(2, T(std::string(c.total - 2, 'x')));
    table_.CloseChannels({2});
    // The cut comes once, before the first write, however many blocks follow. From the second
    // round on it also removes what the round before left in the file.
    Calls expected = {"OpenToWrite load.txt", "Truncate load.txt"};
    expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    expected.push_back("Close load.txt");
    EXPECT_EQ(fake_.calls, expected);
    EXPECT_EQ(fake_.files["load.txt"].size(), c.total);
  }
}

TEST_F(OutputChannelTest, LineEndsMeetingTheBlockEdgeAreSplitAsAnyBytes) {
  // A first line that ends just before, on or just after the 512th byte,
  // and a second line: the file gets one write of 512 and one of the rest.
  for (std::size_t first = 508; first <= 514; ++first) {
    SCOPED_TRACE(first);
    fake_.calls.clear();
    table_.OpenForWriting(T("load.txt"), 2);
    table_.WriteLine(2, T(std::string(first - 2, 'a')));
    table_.WriteLine(2, T("bbbbbbbb"));
    table_.CloseChannels({2});
    // With first = 511, one b still fits in the first block and 9 bytes remain. With first = 513,
    // CR is byte 512, and LF opens the rest, which is 1 + 10 = 11 bytes.
    EXPECT_EQ(fake_.calls,
              (Calls{"OpenToWrite load.txt", "Truncate load.txt", "Write load.txt 512",
                     "Write load.txt " + std::to_string(first + 10 - 512), "Close load.txt"}));
    EXPECT_EQ(fake_.files["load.txt"], std::string(first - 2, 'a') + "\r\nbbbbbbbb\r\n");
  }
}

TEST_F(OutputChannelTest, OldContentsGoOnlyAtTheFirstFlush) {
  fake_.files["load.txt"] = std::string(2000, 'o');
  table_.OpenForWriting(T("LOAD.TXT"), 2);
  EXPECT_EQ(fake_.files["load.txt"].size(), 2000u);  // nothing cut before a flush
  table_.WriteLine(2, T("new"));
  table_.CloseChannels({2});
  EXPECT_EQ(fake_.files, (std::map<std::string, std::string>{{"load.txt", "new\r\n"}}));

  // With nothing written, the flush at close still cuts the file and then returns before any
  // write, so the file ends up empty.
  table_.OpenForWriting(T("load.txt"), 2);
  table_.CloseChannels({2});
  EXPECT_EQ(fake_.files["load.txt"], "");
}

TEST_F(OutputChannelTest, FileThatCannotBeOpenedIsLeftAlone) {
  fake_.files["load.txt"] = "old";
  fake_.FailOn("OpenToWrite load.txt", 70);
  EXPECT_EQ(FailureOf([&] { table_.OpenForWriting(T("load.txt"), 2); }), 70);
  EXPECT_FALSE(table_.IsOpen(2));
  EXPECT_EQ(fake_.files["load.txt"], "old");
}

// The rows share one table and depend on their order. The row expecting 0 succeeds and leaves
// load.txt open on channel 2, which is why "./Load.txt" on channel 3 is then refused with 55.
TEST_F(OutputChannelTest, OpeningChecksInOrder) {
  fake_.files["scan.out"] = "x";
  table_.OpenForReading(T("scan.out"), 1);
  static const struct {
    const char* name;
    int channel;
    int failure;
  } cases[] = {
      {"", 2, 52},           {"a|b", 2, 64},      {"load.txt", 0, 52},    {"load.txt", 256, 52},
      {"load.txt", 1, 55},   {"SCAN.OUT", 2, 55}, {"no/load.txt", 2, 76}, {"load.txt", 2, 0},
      {"./Load.txt", 3, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.channel));
    EXPECT_EQ(FailureOf([&] { table_.OpenForWriting(T(c.name), c.channel); }), c.failure);
  }
  // The refused opening must not have created the file. count() is used because operator[] would
  // add the entry itself.
  EXPECT_EQ(fake_.files.count("no/load.txt"), 0u);
}

// A number out of range and a number with nothing open both give 52; a channel open for reading
// gives 54.
TEST_F(OutputChannelTest, WriteLineChecksTheChannel) {
  fake_.files["scan.out"] = "x";
  table_.OpenForReading(T("scan.out"), 1);
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(0, T("a")); }), 52);
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(256, T("a")); }), 52);
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(2, T("a")); }), 52);
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(1, T("a")); }), 54);
}

TEST_F(OutputChannelTest, ShortWriteRaises61AndReleasesTheChannel) {
  table_.OpenForWriting(T("load.txt"), 2);
  fake_.ShortWriteAt(3, 100);  // open, truncate, then the first write
  // 510 bytes and the line end fill the buffer exactly, so no system call is made yet. The next
  // line's first byte forces the flush, whose write is the third call.
  table_.WriteLine(2, T(std::string(510, 'a')));
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(2, T("b")); }), 61);
  EXPECT_FALSE(table_.IsOpen(2));
  EXPECT_EQ(fake_.open_files(), 0u);
  // The 100 bytes taken stay in the file. The rest of the block is not tried again, and "b" is
  // lost with the channel.
  EXPECT_EQ(fake_.files["load.txt"], std::string(100, 'a'));
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(2, T("c")); }), 52);
}

TEST_F(OutputChannelTest, NumberAndFileFreedByAFailedFlushOpenAgain) {
  fake_.files["scan.out"] = "x";
  table_.OpenForWriting(T("load.txt"), 2);
  fake_.FailOn("Truncate load.txt", 75);
  // 511 bytes and CR fill the buffer, so LF triggers the flush inside WriteLine, and its cut fails
  // before anything is written.
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(2, T(std::string(511, 'a'))); }), 75);
  // The file is open on no channel, and the number is free for reading.
  table_.OpenForReading(T("load.txt"), 3);
  table_.OpenForReading(T("scan.out"), 2);
  // 54 and not 52 shows that number 2 now belongs to the reader of scan.out.
  EXPECT_EQ(FailureOf([&] { table_.WriteLine(2, T("a")); }), 54);
  table_.CloseAll();
  // And for writing again.
  table_.OpenForWriting(T("load.txt"), 2);
  table_.WriteLine(2, T("b"));
  table_.CloseAll();
  EXPECT_EQ(fake_.files["load.txt"], "b\r\n");
  EXPECT_EQ(fake_.open_files(), 0u);
}

// In the first row standard error goes to no file, so the console can stay there and nothing needs
// looking at. In the second it goes to log, which is neither of the listed files. In the third the
// two listed files are the targets of both standard streams, so no stream is left for the console.
TEST(StandardFilesTest, FilesNotOpenAreLookedAtOnlyWhenTheConsoleMayReachOne) {
  static const struct {
    const char* out;  // the file standard output writes to; "": none
    const char* err;
    bool looked_at;  // after the refused opening of "scan.out"
    std::optional<StandardStream> console;
  } cases[] = {
      {"scan.out", "", false, StandardStream::kError},  // the console writes to no disk file
      {"scan.out", "log", true, StandardStream::kError},
      {"load.txt", "scan.out", true, std::nullopt},
  };
  const Calls kBothLookedAt = {"OpenToRead scan.out", "Close scan.out", "OpenToRead load.txt",
                               "Close load.txt"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(">") + c.out + " 2>" + c.err);
    FakePlatform fake;
    fake.files = {{"scan.out", "x"}, {"load.txt", ""}, {"log", ""}};
    fake.stdout_file = c.out;
    fake.stderr_file = c.err;
    TextSpace space;
    StandardFiles standard(fake);
    ChannelTable table(fake, space, &standard);
    EXPECT_EQ(FailureOf([&] { table.OpenForReading(Text(space, "scan.out"), 1); }), 55);
    // Drops the calls of the refused opening, so that the comparison sees those of
    // LookAtFilesNotOpen alone.
    fake.calls.clear();
    static constexpr ChannelTable::NamedFile kFiles[] = {{"scan.out", 1}, {"load.txt", 2}};
    table.LookAtFilesNotOpen(kFiles);
    EXPECT_EQ(fake.calls, c.looked_at ? kBothLookedAt : Calls{});
    EXPECT_EQ(standard.ConsoleStream(), c.console);
  }
}

// The line waits in the buffer, so all three calls happen during CloseChannels. A failed cut or
// write drops the file inside Flush. When the close fails, the flush has already put the file back
// in the channel, so the table has to release it by another way.
TEST_F(OutputChannelTest, RefusedWriteOrCloseReleasesTheChannel) {
  for (const char* call : {"Write load.txt", "Truncate load.txt", "Close load.txt"}) {
    SCOPED_TRACE(call);
    table_.OpenForWriting(T("load.txt"), 2);
    table_.WriteLine(2, T("a"));
    fake_.FailOn(call, 75);
    EXPECT_EQ(FailureOf([&] { table_.CloseChannels({2}); }), 75);
    EXPECT_FALSE(table_.IsOpen(2));
    EXPECT_EQ(fake_.open_files(), 0u);
  }
}

TEST_F(OutputChannelTest, CloseChannelsClosesLastListedFirst) {
  fake_.files["a"] = "";
  table_.OpenForReading(T("a"), 1);
  table_.OpenForWriting(T("b"), 2);
  table_.OpenForWriting(T("c"), 3);
  fake_.calls.clear();
  // Channel 9 is not open and is passed over without a failure. The two writers are cut although
  // nothing was written to them; the reader is just closed.
  table_.CloseChannels({1, 9, 2, 3});
  EXPECT_EQ(fake_.calls, (Calls{"Truncate c", "Close c", "Truncate b", "Close b", "Close a"}));
}

// Channel 2 is listed last and so closed first. Its failure ends CloseChannels before channel 1 is
// reached, and a later CloseAll can still close that one.
TEST_F(OutputChannelTest, FailedFlushLeavesLaterChannelsOpen) {
  fake_.files["a"] = "";
  table_.OpenForReading(T("a"), 1);
  table_.OpenForWriting(T("b"), 2);
  fake_.FailOn("Truncate b", 57);
  EXPECT_EQ(FailureOf([&] { table_.CloseChannels({1, 2}); }), 57);
  EXPECT_TRUE(table_.IsOpen(1));
  EXPECT_FALSE(table_.IsOpen(2));
  table_.CloseAll();
  EXPECT_FALSE(table_.IsOpen(1));
}

TEST_F(OutputChannelTest, CharacterDeviceGetsEveryByteAtOnceAndNoSub) {
  fake_.devices.insert("prn");
  fake_.files["prn"] = "";
  table_.OpenForWriting(T("PRN"), 4);
  // The literal is in two pieces because b is a hexadecimal digit and would otherwise be read as
  // part of the \x escape.
  table_.WriteLine(4, T("a\x1A"
                        "b"));
  EXPECT_EQ(fake_.files["prn"], "ab\r\n");
  // With a buffer of one byte, each new byte pushes out the one before, and WriteLine flushes the
  // last. The channel is still open here, so nothing waits for the close, and no cut appears among
  // the calls.
  EXPECT_EQ(fake_.calls,
            (Calls{"OpenToWrite PRN", "Write prn 1", "Write prn 1", "Write prn 1", "Write prn 1"}));
}

TEST_F(OutputChannelTest, AnotherNameOfAnOpenFileIsThatFile) {
  fake_.files["scan.out"] = "dump";
  fake_.files["TORVELD.INI"] = "settings";
  fake_.links["load.txt"] = "scan.out";
  fake_.links["settings.lnk"] = "TORVELD.INI";
  table_.OpenForReading(T("scan.out"), 1);
  // Open for reading: no writer may take it, by any name.
  EXPECT_EQ(FailureOf([&] { table_.OpenForWriting(T("LOAD.TXT"), 2); }), 55);
  EXPECT_FALSE(table_.IsOpen(2));
  // Open for writing: no reader may take it, and the writer that has not
  // cut it yet lets go of it as it was.
  table_.OpenForWriting(T("settings.lnk"), 2);
  table_.WriteLine(2, T("a line still in the buffer"));
  // The refused reader also costs the writer its channel. The buffered line is discarded without a
  // flush, since a flush would cut the file and lose "settings".
  EXPECT_EQ(FailureOf([&] { table_.OpenForReading(T("TORVELD.INI"), 3); }), 55);
  EXPECT_FALSE(table_.IsOpen(3));
  EXPECT_FALSE(table_.IsOpen(2));
  table_.CloseAll();
  EXPECT_EQ(fake_.files["scan.out"], "dump");
  EXPECT_EQ(fake_.files["TORVELD.INI"], "settings");
  EXPECT_EQ(fake_.open_files(), 0u);
}

// The refusal with 55 for a file already open does not apply to a device, whether for readers,
// writers or both together.
TEST_F(OutputChannelTest, ACharacterDeviceMayBeOpenOnSeveralChannels) {
  fake_.devices.insert("CON");
  fake_.files["CON"] = "";
  table_.OpenForReading(T("CON"), 1);
  table_.OpenForWriting(T("CON"), 2);
  table_.OpenForWriting(T("con"), 3);
  table_.OpenForReading(T("CON"), 4);
  table_.CloseAll();
  EXPECT_EQ(fake_.open_files(), 0u);
}

// The first 512 bytes hold no line end, so the whole block is handed over. The other 88 bytes and
// the line end make the write of 90 at close.
TEST_F(OutputChannelTest, AStreamTakesTheBlocksUncut) {
  fake_.streams.insert("pipe");
  fake_.files["pipe"] = "already sent";
  table_.OpenForWriting(T("pipe"), 2);
  table_.WriteLine(2, T(std::string(600, 'S')));
  table_.CloseChannels({2});
  EXPECT_EQ(fake_.files["pipe"], "already sent" + std::string(600, 'S') + "\r\n");
  EXPECT_EQ(fake_.calls,
            (Calls{"OpenToWrite pipe", "Write pipe 512", "Write pipe 90", "Close pipe"}));
}

}  // namespace
}  // namespace brindle4
