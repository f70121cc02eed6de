// The file system's contract, run against every implementation: the fake
// that the unit tests, the fault sweeps and the fuzzers use, and the real
// platform of the build in a scratch directory of its own. Whatever the
// channels rely on of a FileSystem and its Files is stated here once, so the
// fake cannot drift from the system it stands in for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fake_platform.h"
#include "testing/test_support.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/win32_platform.h"
#else
#include "platform/posix_platform.h"
#endif

namespace brindle4 {
namespace {

namespace fs = std::filesystem;

using Parts = std::vector<std::string>;

// A drive of 0 stands for a name without a drive letter.
FileName Name(Parts parts, char drive = 0) {
  FileName name;
  name.drive = drive;
  name.parts = std::move(parts);
  return name;
}

/// A drive letter that names no drive: on Windows one the system does not
/// have (0 when every letter is in use), elsewhere any but C:.
char MissingDrive() {
#ifdef _WIN32
  // Bit 0 of the mask stands for A:, bit 3 for D: and bit 25 for Z:; a clear bit is a letter
  // without a drive.
  const DWORD drives = GetLogicalDrives();
  for (char drive = 'Z'; drive >= 'D'; --drive) {
    if ((drives & (1u << (drive - 'A'))) == 0) return drive;
  }
  return 0;
#else
  return 'D';
#endif
}

/// The fake: files are entries of its map, by their '/'-joined path.
struct FakeSubject {
  // Must give the same form as the platform's own joined paths, since the result is used as a key
  // of its map: {"a", "kept.txt"} becomes "a/kept.txt".
  static std::string Path(const Parts& parts) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    return path;
  }
  // An empty answer means ready, for both subjects. The map needs no setting up.
  std::string Prepare() { return ""; }
  void Put(const Parts& parts, std::string_view bytes) {
    // The directories in the path need no entry, because the fake infers a file's parent from the
    // file's own path.
    platform.files[Path(parts)] = std::string(bytes);
  }
  std::string Contents(const Parts& parts) const {
    const auto file = platform.files.find(Path(parts));
    // The marker tells a missing file from an empty one, which gives "". SystemSubject answers
    // with the same marker, so one expectation serves both.
    return file == platform.files.end() ? "<missing>" : file->second;
  }
  void MakeDirectory(const Parts& parts) { platform.directories.insert(Path(parts)); }
  std::set<std::string> Files() const {
    std::set<std::string> paths;
    for (const auto& [path, bytes] : platform.files) paths.insert(path);
    return paths;
  }

  FakePlatform platform;
};

/// The system's own platform, in a fresh directory made current for the
/// test and removed after it.
struct SystemSubject {
#ifdef _WIN32
  using SystemPlatform = Win32Platform;
  static constexpr const char* kPrinter = "NUL";
#else
  using SystemPlatform = PosixPlatform;
  // The null device discards what is written to it, so no real printer is needed.
  static constexpr const char* kPrinter = "/dev/null";
#endif

  static fs::path Path(const Parts& parts) {
    fs::path path;
    for (const std::string& part : parts) path /= part;
    return path;
  }

  /// Makes the scratch directory current; says why not when it cannot.
  std::string Prepare() {
    std::error_code error;
    previous = fs::current_path(error);
    const fs::path temp = fs::temp_directory_path(error);
    if (error) return "no directory for temporary files: " + error.message();
    // create_directory returns false for a directory that is already there, so a leftover one or
    // that of a run going on beside this one is passed over and the next number tried. After 1000
    // candidates `scratch` is still empty and the test is told why.
    for (int n = 0; n < 1000 && scratch.empty(); ++n) {
      const fs::path candidate = temp / ("brindle4-contract-" + std::to_string(n));
      if (fs::create_directory(candidate, error)) scratch = candidate;
    }
    if (scratch.empty()) return "no scratch directory under " + temp.string();
    // The tests open relative names, and Put, Contents and Files use relative paths as well, so
    // all of them depend on this change. It holds for the whole process, not for one thread.
    fs::current_path(scratch, error);
    return error ? "cannot enter " + scratch.string() + ": " + error.message() : "";
  }

  // An empty `scratch` means that nothing was made and the directory was not changed. Otherwise
  // the old directory is made current first, since a system may refuse to remove the current one.
  // The files a test holds in local variables are closed by then, as its body ends before the
  // fixture is destroyed. Errors are dropped because a destructor must not throw.
  ~SystemSubject() {
    if (scratch.empty()) return;
    std::error_code ignored;
    fs::current_path(previous, ignored);
    fs::remove_all(scratch, ignored);
  }

  void Put(const Parts& parts, std::string_view bytes) const {
    const fs::path path = Path(parts);
    // A real file needs its directories to be there first, which the fake does not ask for.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Binary mode keeps Windows from changing line ends. The stream is closed when Put returns, so
    // the platform under test then sees all the bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string Contents(const Parts& parts) const {
    std::ifstream in(Path(parts), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void MakeDirectory(const Parts& parts) const { fs::create_directories(Path(parts)); }

  /// Every file below the scratch directory, by its '/'-joined path.
  std::set<std::string> Files() const {
    std::set<std::string> paths;
    // Directories are walked through but not listed. Removing the leading "." and using '/' on
    // each system gives "Data/Scan.Out", the same form as the fake's keys, so both subjects can be
    // compared with one set.
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (entry.is_regular_file())
        paths.insert(entry.path().lexically_relative(".").generic_string());
    }
    return paths;
  }

  fs::path previous;
  fs::path scratch;
  // Constructed together with the subject, before Prepare changes the directory, so the tests
  // count on relative names being resolved at the open.
  SystemPlatform platform{kPrinter};
};

// GoogleTest builds a new fixture for each test and each subject, so no files carry over from one
// test to the next. The subject prepares and inspects files behind the platform's back, while the
// calls under test go through files().
template <typename Subject>
class FileSystemContractTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes into a directory
  // that is not its own. The message from Prepare shows up as the unequal value.
  void SetUp() override { ASSERT_EQ(subject_.Prepare(), ""); }

  // Returned as the base type, so that the tests can call just what the interface offers and not
  // what one platform adds.
  FileSystem& files() { return subject_.platform; }

  /// All that `file` holds from its position on, read `chunk` bytes at a
  /// time.
  static std::string ReadAll(File& file, std::size_t chunk) {
    // Stops at the first read that moves nothing. `chunk` must be above 0, as an empty buffer
    // would end the loop at once.
    std::string text;
    std::vector<char> buffer(chunk);
    while (const std::size_t count = file.Read(buffer).count) text.append(buffer.data(), count);
    return text;
  }

  Subject subject_;
};

// Puts "Fake" or "System" into the test names, where GoogleTest would otherwise show the index of
// the type.
struct SubjectNames {
  template <typename Subject>
  static std::string GetName(int) {
    return std::is_same_v<Subject, FakeSubject> ? "Fake" : "System";
  }
};

using Subjects = ::testing::Types<FakeSubject, SystemSubject>;
TYPED_TEST_SUITE(FileSystemContractTest, Subjects, SubjectNames);

TYPED_TEST(FileSystemContractTest, WhatCannotBeOpenedFailsWithItsNumberAndMakesNothing) {
  const char missing_drive = MissingDrive();
  // Without a free drive letter the last case below could not be posed, so the test stops here.
  ASSERT_NE(missing_drive, 0) << "every drive letter is in use";
  this->subject_.Put({"there.txt"}, "kept");
  // This file also brings the directory "a" into being, in which the third case looks for the
  // missing "b".
  this->subject_.Put({"a", "kept.txt"}, "kept");
  this->subject_.MakeDirectory({"sub"});
  const std::set<std::string> before = this->subject_.Files();
  using namespace failure;
  // Several names differ in case from what was put there ("A", "THERE.TXT", "SUB"), so the
  // failures also show that directories and files are matched without regard to case on the way.
  const struct {
    const char* what;
    FileName name;
    int read_failure;
    int write_failure;  ///< 0: opens, and makes the file when missing
  } cases[] = {
      {"a missing file", Name({"missing.txt"}), kFileNotFound, 0},
      {"a missing directory", Name({"nodir", "f.txt"}), kPathNotFound, kPathNotFound},
      {"a missing directory in one that is there", Name({"A", "b", "f.txt"}), kPathNotFound,
       kPathNotFound},
      {"a file where a directory should be", Name({"THERE.TXT", "f.txt"}), kPathNotFound,
       kPathNotFound},
      {"a directory where the file should be", Name({"SUB"}), kPathFileAccessError,
       kPathFileAccessError},
      {"another drive than C:", Name({"there.txt"}, missing_drive), kDeviceUnavailable,
       kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf([&] { this->files().OpenToRead(c.name); }), c.read_failure);
    // Opening a missing file to write would succeed and create it, which would spoil the
    // comparison with `before`, so that case is left to the test of creation below.
    if (c.write_failure != 0) {
      EXPECT_EQ(FailureOf([&] { this->files().OpenToWrite(c.name); }), c.write_failure);
      // A refused open must not leave an empty file behind. Checking after each case ties a stray
      // file to the case that made it.
      EXPECT_EQ(this->subject_.Files(), before);
    }
  }
  EXPECT_EQ(this->subject_.Contents({"there.txt"}), "kept");
}

TYPED_TEST(FileSystemContractTest, NamesMatchWithoutRegardToCase) {
  this->subject_.Put({"Data", "Scan.Out"}, "dump");
  const std::unique_ptr<File> read = this->files().OpenToRead(Name({"DATA", "SCAN.OUT"}));
  EXPECT_EQ(this->ReadAll(*read, 64), "dump");
  const std::unique_ptr<File> written = this->files().OpenToWrite(Name({"data", "scan.out"}));
  // Both handles are open at this point, and the two spellings must lead to one identity.
  EXPECT_EQ(written->id(), read->id());
  // Without the cut, "new" would overwrite just the first three bytes of "dump" and leave "newp".
  written->Truncate();
  EXPECT_EQ(written->Write(std::string_view("new")).count, 3u);
  written->Close();
  read->Close();
  EXPECT_EQ(this->subject_.Contents({"Data", "Scan.Out"}), "new");
  EXPECT_EQ(this->subject_.Files(), std::set<std::string>{"Data/Scan.Out"});  // no second file
}

TYPED_TEST(FileSystemContractTest, OpenToWriteCreatesAMissingFileAndKeepsContentsUntilTruncate) {
  const std::unique_ptr<File> fresh = this->files().OpenToWrite(Name({"Fresh.Dat"}));
  EXPECT_EQ(fresh->kind(), FileKind::kDisk);
  fresh->Close();
  EXPECT_EQ(this->subject_.Files(), std::set<std::string>{"Fresh.Dat"});  // the name as given
  EXPECT_EQ(this->subject_.Contents({"Fresh.Dat"}), "");

  this->subject_.Put({"keep.txt"}, "old contents");
  const std::unique_ptr<File> keep = this->files().OpenToWrite(Name({"KEEP.TXT"}));
  // Read while the handle is open and before the cut, to show that the opening alone destroys
  // nothing.
  EXPECT_EQ(this->subject_.Contents({"keep.txt"}), "old contents");
  keep->Truncate();
  EXPECT_EQ(this->subject_.Contents({"keep.txt"}), "");
  EXPECT_EQ(keep->Write(std::string_view("new")).count, 3u);
  keep->Close();
  EXPECT_EQ(this->subject_.Contents({"keep.txt"}), "new");
}

TYPED_TEST(FileSystemContractTest, TruncateKeepsThePosition) {
  const std::unique_ptr<File> file = this->files().OpenToWrite(Name({"again.txt"}));
  EXPECT_EQ(file->Write(std::string_view("first")).count, 5u);
  file->Truncate();
  EXPECT_EQ(file->Write(std::string_view("next")).count, 4u);
  file->Close();
  // "first" moved the position to 5 and the cut left it there, so "next" lands on bytes 5 to 8.
  // The gap before it reads as five zero bytes, nine bytes in all.
  EXPECT_EQ(this->subject_.Contents({"again.txt"}), std::string(5, '\0') + "next");
}

TYPED_TEST(FileSystemContractTest, WrittenBytesReadBackUnchanged) {
  // Every byte value, and the line ends and end mark that a text mode
  // would change.
  std::string bytes;
  // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  bytes += "\n\r\n\x1a\r";
  const std::unique_ptr<File> out = this->files().OpenToWrite(Name({"round.bin"}));
  out->Truncate();
  EXPECT_EQ(out->Write(bytes).count, bytes.size());
  // An empty write is allowed: it reports 0 and must not add to the contents checked below.
  EXPECT_EQ(out->Write(std::string_view()).count, 0u);
  out->Close();
  EXPECT_EQ(this->subject_.Contents({"round.bin"}), bytes);

  const std::unique_ptr<File> in = this->files().OpenToRead(Name({"ROUND.BIN"}));
  EXPECT_EQ(in->kind(), FileKind::kDisk);
  // A chunk of 7 does not divide the 261 bytes, so 37 full reads are followed by one of 2 bytes
  // and then by one of 0, which ends the loop.
  EXPECT_EQ(this->ReadAll(*in, 7), bytes);
  char extra[8];
  // Reading again at the end keeps giving 0 and raises nothing.
  EXPECT_EQ(in->Read(extra).count, 0u);
  in->Close();
}

TYPED_TEST(FileSystemContractTest, AFileIsItsIdentityNotItsName) {
  // Both files hold the same byte, so an identity drawn from the contents would make them equal
  // and fail the test.
  this->subject_.Put({"load.txt"}, "x");
  this->subject_.Put({"other.txt"}, "x");
  const std::unique_ptr<File> load = this->files().OpenToRead(Name({"load.txt"}));
  const std::unique_ptr<File> upper = this->files().OpenToRead(Name({"LOAD.TXT"}));
  const std::unique_ptr<File> other = this->files().OpenToRead(Name({"other.txt"}));
  EXPECT_EQ(upper->id(), load->id());
  EXPECT_NE(other->id(), load->id());
  // The identity stays known after the close, for the channels to compare.
  load->Close();
  EXPECT_EQ(upper->id(), load->id());
}

TYPED_TEST(FileSystemContractTest, AFileTakesOnlyTheTransfersOfItsAccessOthersAre75) {
  this->subject_.Put({"file.txt"}, "text");
  const std::unique_ptr<File> reading = this->files().OpenToRead(Name({"file.txt"}));
  const std::unique_ptr<File> writing = this->files().OpenToWrite(Name({"other.txt"}));
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // A file is open for one direction: the writer refuses to read, and the reader refuses to write
  // or to be cut.
  EXPECT_EQ(FailureOf([&] { writing->Read(buffer); }), failure::kPathFileAccessError);
  EXPECT_EQ(FailureOf([&] { reading->Write(std::span<const char>(buffer)); }),
            failure::kPathFileAccessError);
  EXPECT_EQ(FailureOf([&] { reading->Truncate(); }), failure::kPathFileAccessError);
  reading->Close();
  writing->Close();
  // The refused write and cut must not have touched the file.
  EXPECT_EQ(this->subject_.Contents({"file.txt"}), "text");
}

TYPED_TEST(FileSystemContractTest, AClosedFileRefusesEveryCallWith75) {
  const std::unique_ptr<File> file = this->files().OpenToWrite(Name({"closed.txt"}));
  file->Close();
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FailureOf([&] { file->Read(buffer); }), failure::kPathFileAccessError);
  EXPECT_EQ(FailureOf([&] { file->Write(std::span<const char>(buffer)); }),
            failure::kPathFileAccessError);
  EXPECT_EQ(FailureOf([&] { file->Truncate(); }), failure::kPathFileAccessError);
  // A second close is refused like the other calls, so the handle's owner closes it once or leaves
  // it to the destructor.
  EXPECT_EQ(FailureOf([&] { file->Close(); }), failure::kPathFileAccessError);
  EXPECT_EQ(this->subject_.Contents({"closed.txt"}), "");
}

TYPED_TEST(FileSystemContractTest, AFileDroppedWhileOpenIsClosedWithWhatWasWritten) {
  {
    // There is no call of Close here on purpose: the end of the block destroys the file, and that
    // has to close it.
    const std::unique_ptr<File> file = this->files().OpenToWrite(Name({"dropped.txt"}));
    EXPECT_EQ(file->Write(std::string_view("kept")).count, 4u);
  }
  // Closed: it can be opened for writing again, and holds what was written.
  const std::unique_ptr<File> again = this->files().OpenToWrite(Name({"dropped.txt"}));
  again->Close();
  // The second open made no cut, so the text must still be there after its close.
  EXPECT_EQ(this->subject_.Contents({"dropped.txt"}), "kept");
}

}  // namespace
}  // namespace brindle4
