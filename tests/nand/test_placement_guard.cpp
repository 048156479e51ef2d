// The placement guard: before the job's first page is programmed, a socket whose layout puts two
// image blocks on one device block, or an image block on a block the scan found bad, fails with
// one line naming it and the blocks; a block past the device is refused by the walk's own
// translation. The layout itself is never changed, and a scheme may declare a bad block intended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobOpsFixture.h"

using AlgorithmTypes::DEV_OP_PROGRAM;

namespace {

// "Skip Bad Blocks" with some image blocks placed where a test says, per DUT.
struct PlaceConfig {
  std::map<ULONG, std::array<ULONG, 4>> place;  // image block -> device block per DUT (index 0-3)
  std::set<std::pair<ULONG, ULONG>> intended;   // (image block, DUT index) declared on a bad block
};
FakeHooks PlaceHooks(PlaceConfig& c) {
  FakeHooks h;
  h.translate = [&c](FakeScheme& s, ULONG blk, ULONG phys[4]) {
    s.BBMgr_Skip::BlockNumTranslate(blk, phys);
    auto it = c.place.find(blk);
    if (it != c.place.end())
      for (int d = 0; d < 4; ++d) phys[d] = it->second[d];
  };
  h.placement_intended = [&c](FakeScheme&, ULONG blk, ULONG dut, ULONG) { return c.intended.count({blk, dut}) != 0; };
  return h;
}
const ULONG kPageBytes = sim::SimNand::kPageBytes;

struct GuardCase {
  const char* name;
  std::map<ULONG, std::array<ULONG, 4>> place;
  std::set<std::pair<ULONG, ULONG>> intended;
  std::set<std::pair<int, ULONG>> factory_bad;     // (DUT 1-4, block)
  int failing_dut;                                  // 0: every socket passes
  ULONG fail_block;                                 // the image block the failure names
  const char* line;                                 // the event-log line, "" none
  ULONG programmed_before;                          // image blocks the failing DUT still took
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

std::vector<GuardCase> GuardCases() {
  std::vector<GuardCase> cases;
  // Image blocks 0-3 used; DUT index 0 is DUT 1, socket 4.
  cases.push_back({"two_blocks_on_one", {{2, {1, 2, 2, 2}}}, {}, {}, 1, 2,
                   "Skt4: image blocks 1 and 2 both land on device block 1\n", 0});
  cases.push_back({"on_a_bad_block", {{1, {1, 5, 1, 1}}}, {}, {{2, 5}}, 2, 1,
                   "Skt3: image block 1 lands on bad device block 5\n", 0});
  cases.push_back({"past_the_device", {{2, {2, 2, 1024, 2}}}, {}, {}, 3, 2,
                   "Image block 2 translates to block 0x400 beyond the device on Skt2\n", 2});
  cases.push_back({"bad_block_declared_intended", {{1, {1, 5, 1, 1}}}, {{1, 1}}, {{2, 5}}, 0, 0, "", 0});
  cases.push_back({"plain_skip_around_bad_blocks", {}, {}, {{1, 1}, {3, 2}}, 0, 0, "", 0});
  return cases;
}

class PlacementGuardTest : public JobOpsFixture, public ::testing::WithParamInterface<GuardCase> {
 protected:
  PlaceConfig& Place() { return place; }
  PlaceConfig place;
};

TEST_P(PlacementGuardTest, RefusesTheSocketBeforeItsFirstPage) {
  const GuardCase& c = GetParam();
  Place().place = c.place;
  Place().intended = c.intended;
  for (const auto& b : c.factory_bad) Dut(b.first).SetFactoryBad(b.second);
  std::vector<uint8_t> image(4 * 64 * kPageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = i % kPageBytes == 2048 ? 0xFF : uint8_t(i * 11 + i / kPageBytes);
  host().SetImage(image, kPageBytes, 64);
  UseFake(PlaceHooks(place));
  Start(SM);
  ImagePageInfo w = host().ImageWindow();
  EXPECT_EQ(Call("Program", [&] { return alg->Program(w); }), 0) << Errors();

  const auto& log = host().EventLog();
  if (*c.line) {
    EXPECT_NE(std::find(log.begin(), log.end(), std::string(c.line)), log.end()) << c.line;
  }
  // The guard's own lines: the one of the case, or none.
  const bool guard_line = std::string(c.line).find(" land") != std::string::npos;
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find(" land") != std::string::npos; }),
            guard_line ? 1 : 0);
  for (int d = 1; d <= 4; ++d) {
    const bool fails = d == c.failing_dut;
    EXPECT_EQ(host().SocketFailed(d), fails) << "DUT " << d;
    if (fails) {
      ASSERT_EQ(host().Failures().size(), 1u);
      EXPECT_EQ(host().Failures()[0].op, DEV_OP_PROGRAM);
      EXPECT_EQ(host().Failures()[0].address >> 12, c.fail_block);
    }
    // Where the scheme put each image block, unless the socket was refused before it.
    for (ULONG b = 0; b < 4; ++b) {
      ULONG at = b;
      for (const auto& f : c.factory_bad)
        if (f.first == d && f.second <= at) ++at;
      auto it = c.place.find(b);
      if (it != c.place.end()) at = it->second[d - 1];
      if (at >= 1024) continue;
      // Page 2: pages 0 and 1 of a bad block keep their factory marks.
      const auto from = image.begin() + long((b * 64 + 2) * kPageBytes);
      if (!fails || b < c.programmed_before) {
        EXPECT_EQ(Raw(d, at, 2), std::vector<uint8_t>(from, from + kPageBytes)) << "DUT " << d << " block " << b;
      }
    }
  }
  // A refused layout leaves nothing of the image on its device (factory marks aside).
  if (c.failing_dut && c.programmed_before == 0)
    for (ULONG p = 0; p < 8 * 64; ++p) {
      const bool marked = c.factory_bad.count({c.failing_dut, p / 64}) != 0;
      if (!marked) {
        EXPECT_FALSE(Dut(c.failing_dut).PageProgrammed(p)) << "page " << p;
      }
    }
  EXPECT_EQ(ProtocolErrors(), 0u);
}

// "None" writes the image onto bad blocks as onto any other: its rule, declared to the guard.
TEST_F(PlacementGuardTest, NoneWritesBadBlocksAsItsRuleSays) {
  Dut(2).SetFactoryBad(1);
  std::vector<uint8_t> page(kPageBytes, 0x3C), image;
  page[2048] = 0xFF;  // no mark in the image
  for (int p = 0; p < 2 * 64; ++p) image.insert(image.end(), page.begin(), page.end());
  host().SetImage(image, kPageBytes, 64);
  host().SetValue("Bad block handling type", 0);
  Start(SM);
  ImagePageInfo w = host().ImageWindow();
  EXPECT_EQ(Call("Program", [&] { return alg->Program(w); }), 0) << Errors();
  EXPECT_TRUE(host().Failures().empty());
  EXPECT_EQ(Raw(2, 1, 2), page);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementGuardTest, ::testing::ValuesIn(GuardCases()),
                         [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

}  // namespace
