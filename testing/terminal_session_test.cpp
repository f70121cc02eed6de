// The program as the terminal session starts it: with standard input,
// output and error open, and nothing else, as a shell starts it, in every
// seat, with its calls held or not, and with its standard input or output
// elsewhere. A stand-in for the program lists what it was started with.
#include "testing/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/scratch_directory.h"

namespace brindle4::terminal_testing {
namespace {

constexpr const char* kOpenDescriptors = BRINDLE4_OPEN_DESCRIPTORS;

TEST(TerminalSessionTest, TheProgramStartsWithOnlyTheStandardStreamsOpen) {
  // Descriptors that this process holds open across exec: none reaches the
  // program.
  const int inherited = open("/dev/null", O_RDONLY);
  ASSERT_GE(inherited, 3);
  static const struct {
    const char* name;
    Seat seat;
    HeldCall hold;
    bool job_control;
    bool stdin_from_null;
    bool stdout_to_file;
  } cases[] = {
      {"a shell's job", Seat::kShellJob, HeldCall::kNothing, false, false, false},
      {"with job control", Seat::kShellJob, HeldCall::kNothing, true, false, false},
      {"its key waits held", Seat::kShellJob, HeldCall::kKeyWait, false, false, false},
      {"the session leader", Seat::kSessionLeader, HeldCall::kSleep, false, false, false},
      {"no controlling terminal", Seat::kNoControllingTerminal, HeldCall::kNothing, false, false,
       false},
      {"input from /dev/null, output to a file", Seat::kShellJob, HeldCall::kNothing, false, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    RunOptions options;
    options.binary = kOpenDescriptors;
    options.directory = dir.path();
    options.seat = c.seat;
    options.hold = c.hold;
    options.job_control = c.job_control;
    options.stdin_from_null = c.stdin_from_null;
    if (c.stdout_to_file) options.stdout_file = "out";
    TerminalRun run(options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(c.stdout_to_file ? dir.Read("out") : run.output(), "0 1 2 \n");
  }
  close(inherited);
}

}  // namespace
}  // namespace brindle4::terminal_testing
