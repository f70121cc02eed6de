// What the channels and the texts do when the machine has no memory left:
// this test program's operator new refuses allocations of one chosen size,
// as an exhausted heap would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/fake_platform.h"
#include "testing/test_support.h"
#include "textio/channels.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace {

// The size of allocation that operator new refuses; 0 refuses none.
std::size_t g_refused_size = 0;

void* Allocate(std::size_t size) {
  if (size != 0 && size == g_refused_size) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace brindle4 {
namespace {

// Refuses every allocation of `size` bytes while it lives.
class RefusedAllocations {
 public:
  explicit RefusedAllocations(std::size_t size) { g_refused_size = size; }
  ~RefusedAllocations() { g_refused_size = 0; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

class MemoryTest : public ::testing::Test {
 protected:
  Text T(std::string_view bytes) { return Text(space_, bytes); }

  FakePlatform fake_;
  TextSpace space_;
  ChannelTable table_{fake_, space_};
};

TEST_F(MemoryTest, AChannelWithoutMemoryRaises7AndGivesItsFileBack) {
  fake_.files["scan.out"] = "A\r\n";
  fake_.files["load.txt"] = "old";
  {
    RefusedAllocations refused(sizeof(TextInputChannel));
    EXPECT_EQ(FailureOf([&] { table_.OpenForReading(T("scan.out"), 1); }), 7);
  }
  {
    RefusedAllocations refused(sizeof(TextOutputChannel));
    EXPECT_EQ(FailureOf([&] { table_.OpenForWriting(T("load.txt"), 2); }), 7);
  }
  EXPECT_FALSE(table_.IsOpen(1));
  EXPECT_FALSE(table_.IsOpen(2));
  EXPECT_EQ(fake_.open_files(), 0u);
  EXPECT_EQ(fake_.files["load.txt"], "old");
  // With memory again both open as usual.
  table_.OpenForReading(T("scan.out"), 1);
  table_.OpenForWriting(T("load.txt"), 2);
  EXPECT_EQ(table_.ReadLine(1).view(), "A");
}

TEST_F(MemoryTest, ATextWithoutMemoryRaises14AndHoldsNothing) {
  const std::string bytes(777, 'x');
  Text kept = T("kept");
  {
    RefusedAllocations refused(bytes.size());
    EXPECT_EQ(FailureOf([&] { kept = T(bytes); }), 14);
  }
  EXPECT_EQ(kept.view(), "kept");
  EXPECT_EQ(space_.used(), 4u);

  // A line read whose text cannot be had: the destination keeps its value.
  fake_.files["f"] = bytes + "\r\nnext\r\n";
  table_.OpenForReading(T("f"), 1);
  {
    RefusedAllocations refused(bytes.size());
    EXPECT_EQ(FailureOf([&] { kept = table_.ReadLine(1); }), 14);
  }
  EXPECT_EQ(kept.view(), "kept");
  EXPECT_EQ(space_.used(), 4u);
  EXPECT_EQ(table_.ReadLine(1).view(), "next");
}

}  // namespace
}  // namespace brindle4
