// Whole read jobs with the read-back scheme over part of a device, in place and moved, with a
// bad block inside the range: the image the job brings back holds exactly the device blocks of
// the range, at their own positions or from image block 0 on, a block bad on any socket left
// erased, and no socket fails.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace {

using e2e::kBlockBytes;
using e2e::kMain;
using e2e::kPage;
using e2e::kPages;

const ULONG kReadBack = 0x8C;
// Device contents: spare bytes 0 to 9 erased, so no block carries a factory mark.
const uint32_t kErasedSpare = 10;
// Device block d holds what image block d of the test pattern holds, on every socket.
const uint32_t kFilled = 160;

struct ReadCase {
  const char* what;
  std::map<std::string, ULONG> values;
  std::set<uint32_t> bad[4];  // by user socket - 1
  uint32_t image_blocks;      // the size of the image brought back
  // Per image block, the device block it must hold (-1: erased).
  std::vector<long> holds;
  // Device blocks whose pages 0 and 1 carry 0x00 in spare byte 5, on user socket 1.
  std::set<uint32_t> marked_at_5 = {};
};
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.what; }

// Image blocks first .. first + n - 1 from device blocks dev .. dev + n - 1, except `missing`.
std::vector<long> Holds(uint32_t image_blocks, uint32_t first, uint32_t n, uint32_t dev,
                        const std::set<uint32_t>& missing) {
  std::vector<long> h(image_blocks, -1);
  for (uint32_t k = 0; k < n; ++k)
    if (!missing.count(first + k)) h[first + k] = long(dev + k);
  return h;
}

class ReadBackJob : public SimFixture, public ::testing::WithParamInterface<ReadCase> {
 protected:
  void FillDevices() {
    std::vector<uint8_t> page(kPage);
    for (int s = 1; s <= 4; ++s)
      for (uint32_t b = 0; b < kFilled; ++b)
        for (uint32_t p = 0; p < kPages; ++p) {
          for (uint32_t i = 0; i < kPage; ++i) page[i] = jobimage::Byte(b, p, i, kErasedSpare);
          if (s == 1 && p < 2 && GetParam().marked_at_5.count(b)) page[kMain + 5] = 0x00;
          sim::DeviceOfSocket(*prog, s).WriteRaw(b * kPages + p, page.data());
        }
  }
};

TEST_P(ReadBackJob, BringsBackTheRange) {
  const ReadCase& c = GetParam();
  FillDevices();
  e2e::Case job;
  job.name = c.what;
  job.scheme = kReadBack;
  job.values = c.values;
  job.image = e2e::Bytes(size_t(c.image_blocks) * kBlockBytes, 0xFF);
  for (int s = 0; s < 4; ++s) job.bad[s] = c.bad[s];
  job.ops = {"read"};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  // No socket fails; the scan finds the factory bad blocks, and on socket 1 those of the job's mark.
  ASSERT_EQ(r.result.sockets.size(), 4u);
  for (const sim::SocketResult& got : r.result.sockets) {
    EXPECT_TRUE(got.passed) << c.what << ": socket " << got.socket;
    std::set<uint32_t> want = c.bad[got.socket - 1];
    if (got.socket == 1 && c.values.count("BBM RB: BB Mark Style")) want.insert(c.marked_at_5.begin(), c.marked_at_5.end());
    EXPECT_EQ(std::set<uint32_t>(got.bad_blocks.begin(), got.bad_blocks.end()), want) << c.what << ": socket " << got.socket;
  }
  // A read job leaves every device as it was.
  for (int s = 1; s <= 4; ++s)
    EXPECT_EQ(r.Device(s).Programs() + r.Device(s).Erases(), 0u) << c.what << ": socket " << s;
  ASSERT_EQ(r.result.read_out.size(), job.image.size());
  for (uint32_t b = 0; b < c.image_blocks; ++b)
    for (uint32_t p = 0; p < kPages; ++p) {
      const e2e::Bytes got = e2e::ImagePage(r.result.read_out, b, p);
      e2e::Bytes want(kPage, 0xFF);
      if (c.holds[b] >= 0)
        for (uint32_t i = 0; i < kPage; ++i) want[i] = jobimage::Byte(uint32_t(c.holds[b]), p, i, kErasedSpare);
      ASSERT_EQ(got, want) << c.what << ": image block " << b << " page " << p << ": "
                           << e2e::FirstDifference(got, want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackJob,
    ::testing::Values(
        ReadCase{"in place, blocks 10 to 29, block 15 bad on socket 2",
                 {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 20}},
                 {{40}, {15}, {}, {}},
                 36,
                 Holds(36, 10, 20, 10, {15})},
        ReadCase{"in place, bad blocks read too",
                 {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 20},
                  {"BBM RB: Read Bad Blocks", 1}},
                 {{}, {15}, {}, {}},
                 32,
                 Holds(32, 10, 20, 10, {})},
        ReadCase{"moved, device blocks 100 to 119, block 105 bad on socket 3",
                 {{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100},
                  {"BBM RB: Total Read Blocks", 20}},
                 {{7}, {}, {105}, {}},
                 24,
                 Holds(24, 0, 20, 100, {5})},
        // The scan takes the one mark word of the job: a 0x00 in spare byte 5 makes block 12 bad.
        ReadCase{"in place, the job's mark word",
                 {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 8},
                  {"BBM RB: BB Mark Style", 1}, {"BBM RB: BB Mark Location", 5}},
                 {{}, {}, {}, {}},
                 20,
                 Holds(20, 10, 8, 10, {12}),
                 {12}},
        ReadCase{"in place, the default mark does not look at spare byte 5",
                 {{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 8}},
                 {{}, {}, {}, {}},
                 20,
                 Holds(20, 10, 8, 10, {}),
                 {12}}));

}  // namespace
