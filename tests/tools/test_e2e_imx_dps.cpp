// Whole jobs through the runner with the i.MX boot-table schemes, four sockets with different bad
// blocks, some at the top of the device: every device byte for byte against an expectation worked
// out in DpsImage.h from the placement rules, the boot-table patching and the table-page layout.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "bbm/bbt/DpsImage.h"
#include "bbm/bbt/EccImx51.h"

using e2e::Bytes;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPage;
using e2e::kPages;

namespace {

const uint32_t kM = 20;  // this part's bad-block maximum

// Skip_MX31 on a whole-device image: data in the data area (some blocks empty, programmed all
// the same), in the reserve (left erased) and in the boot area; the boot table at block D - 4
// with entries on both sides of byte 512 and unused ones.
TEST(ImxDpsNandjob, Mx31WholeDeviceImageGivesExactDevices) {
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < kBlocks; ++b)
    if (!(b < 6 || b == 17 || b == 640 || b >= 995)) empty.insert(b);
  Bytes img = e2e::Image(kBlocks, empty);
  const sim::NandGeometry g = sim::ProductGeometry();
  std::vector<dpsimage::Entry> entries(16, dpsimage::Entry{255, 7});
  const uint32_t blocks[] = {0, 2, 5, 17, 300, 640, 700, 998, 999, 4, 1023, 1021};
  for (uint32_t i = 0; i < 12; ++i) entries[i] = dpsimage::Entry{i + 1, blocks[i]};
  entries[6].flag = 255;  // unused, below byte 512
  // The table over the image's own pages of block D - 4.
  Bytes table(img.begin() + long((kBlocks - 4) * kBlockBytes), img.begin() + long((kBlocks - 4) * kBlockBytes + 8 * kPage));
  const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
  std::copy(sig, sig + 4, table.begin());
  for (uint32_t i = 0; i < 16; ++i) {
    dpsimage::PutLe32(&table[dpsimage::EntryAt(i, 4, 16)], entries[i].flag);
    dpsimage::PutLe32(&table[dpsimage::EntryAt(i, 8, 16)], entries[i].block);
  }
  std::copy(table.begin(), table.end(), img.begin() + long((kBlocks - 4) * kBlockBytes));

  const e2e::Case job{"mx31", 0x86, {}, img, {{}, {3, 1023}, {1, 2, 600, 1021, 1022}, {10, 999, 1019, 1020}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  const auto& bad = job.bad;
  r.ExpectEverySocket([&](int s) { return dpsref::Mx31Device(g, table, entries, kM, bad[s - 1]); });
}

// Skip_MX51 needs 4,096 + 224-byte pages: on this part the job is refused at set-up.
TEST(ImxDpsNandjob, Mx51IsRefusedOnThisPart) {
  const Bytes img = e2e::Image(2);
  const std::set<uint32_t> bad[4];
  const e2e::NandjobRun run({"--scheme", "0xb1"}, img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.outcome.err.find("error 40"), std::string::npos) << run.outcome.err;
}

// Skip_iMX51_2Kpage with two byte-addressed partitions and data between them that the host flags
// (kept), data in the partitions' spare blocks and after them (left out), and each socket's
// table pages on its two highest good blocks.
TEST(ImxDpsNandjob, Imx51TwoPartitionsAndTablesGiveExactDevices) {
  const uint32_t B = 64 * 2048;
  std::set<uint32_t> empty;
  for (uint32_t b = 0; b < kBlocks; ++b)
    if (!(b < 6 || (b >= 8 && b < 18) || b == 30)) empty.insert(b);
  const e2e::Case job{"imx51_two_partitions",
                      0xc5,
                      {{"SMP Partition Number", 2},
                       {"SMP Partition 1 Start", 0},
                       {"SMP Partition 1 End", 8 * B - 1},
                       {"SMP Partition 1 Length", 2 * B + 100},
                       {"SMP Partition 2 Start", 12 * B},
                       {"SMP Partition 2 End", 20 * B - 1},
                       {"SMP Partition 2 Length", 4 * B}},
                      e2e::Image(kBlocks, empty),
                      {{}, {1023}, {5, 1022}, {2, 9, 1021, 1023}},
                      {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 0) << r.run->outcome.err;
  const std::set<uint32_t> used = {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 15};
  r.ExpectEverySocket([&](int s) { return dpsref::Imx51Device(used, job.bad[s - 1]); });
}

}  // namespace

namespace {

// Skip_iMX51_2Kpage places by the skip rule over the whole device: a partition whose data reaches
// image block D - M = 1004 has no device block there, and the engine refuses every socket at it.
TEST(ImxDpsNandjob, Imx51DataPastTheDataAreaIsRefusedPerSocket) {
  const uint32_t B = 64 * 2048;
  const Bytes img = e2e::Image(2);
  const std::set<uint32_t> bad[4] = {{}, {7}, {}, {1023}};
  const e2e::NandjobRun run({"--scheme", "0xc5", "--param", "SMP Partition Number=1", "--param",
                                 "SMP Partition 1 Start=0", "--param", "SMP Partition 1 End=" + std::to_string(1024 * B - 1),
                                 "--param", "SMP Partition 1 Length=" + std::to_string(1005 * B)},
                                img, bad);
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EQ(run.exit_code, 1);
  for (int s = 1; s <= 4; ++s)
    EXPECT_NE(run.outcome.out.find("Skt" + std::to_string(s) + ": FAIL in blank check (operation 1) at block 1004 page 0"),
              std::string::npos)
        << run.outcome.out;
}

}  // namespace
