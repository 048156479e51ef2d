// Whole jobs through the runner of the Motorola map-and-table scheme and of the SG table schemes,
// on four sockets with bad blocks in the data, in the reserved area and at the top: every device
// compared byte for byte with what the layouts say (tests/tools/BbtReference.h). The SG devices
// carry their factory marks at spare byte 48, where that pair's mark rule looks.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/BbtReference.h"
#include "tools/E2EKit.h"

namespace {

using bbtref::kBlocks;
using bbtref::kMain;
using bbtref::kPages;

std::set<uint32_t> Blocks(uint32_t first, uint32_t n) {
  std::set<uint32_t> s;
  for (uint32_t b = first; b < first + n; ++b) s.insert(b);
  return s;
}

// Factory marks at spare byte 48 of pages 0 and 1 of each bad block, on new device files.
void MarkAt48(e2e::Case& job, const std::set<uint32_t> (&bad)[4]) {
  for (int s = 1; s <= 4; ++s)
    for (uint32_t b : bad[s - 1])
      for (uint32_t p = 0; p < 2; ++p)
        job.args.insert(job.args.end(), {"--mark", std::to_string(s) + ":" + std::to_string(b) + ":" +
                                                       std::to_string(p) + ":" + std::to_string(kMain + 48) + ":00"});
}

// An image whose pages read FF at spare byte 48, the mark position of the SG pair.
e2e::Bytes SgImage(uint32_t blocks, const std::set<uint32_t>& empty) {
  e2e::Bytes img = jobimage::Image(blocks, empty);
  for (size_t page = 0; page < img.size() / bbtref::kPage; ++page) img[page * bbtref::kPage + kMain + 48] = 0xFF;
  return img;
}

void ExpectFound(const e2e::Outcome& r, const std::set<uint32_t> (&bad)[4], const std::set<int>& failing = {}) {
  for (int s = 1; s <= 4; ++s) {
    const nlohmann::json& j = r.report["sockets"][size_t(s - 1)];
    EXPECT_EQ(j["passed"], !failing.count(s)) << j.dump();
    EXPECT_EQ(j["bad_blocks"], nlohmann::json(std::vector<uint32_t>(bad[s - 1].begin(), bad[s - 1].end()))) << s;
  }
}

TEST(MotorolaNandjob, ReplacementsMapsTablesAndMarkers) {
  // Socket 2: a data block and a reserved block bad; socket 3: data and the top block; socket 4:
  // the reserved area's first block (its replacement moves up) and one among the top five.
  const std::set<uint32_t> empty = {4, 8};
  e2e::Case job{"motorola", 0xae, {}, jobimage::Image(12, empty), {{}, {5, 1000}, {3, 1023}, {7, 999, 1019}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  ExpectFound(r, job.bad);
  std::set<uint32_t> used = Blocks(0, 12);
  for (uint32_t b : empty) used.erase(b);
  const bbtref::Motorola ref;
  r.ExpectEverySocket([&](int s) { return ref.Expect(used, job.bad[s - 1]); });
}

TEST(SgBbtNandjob, HeadersAndTablesOnTheTwoHighestGoodBlocks) {
  // A file short of the reserve; socket 2 with data bad blocks, 3 with the top block bad, 4 with
  // both top blocks and one in the reserve.
  const std::set<uint32_t> empty = {6};
  e2e::Case job{"sg_bbt", 0xe3, {}, SgImage(10, empty), {}, {}};
  const std::set<uint32_t> bad[4] = {{}, {2, 3, 7}, {1023}, {1010, 1022, 1023}};
  MarkAt48(job, bad);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  r.ExpectNoOperationError();
  ExpectFound(r, bad);
  std::set<uint32_t> used = Blocks(0, 10);
  used.erase(6);
  r.ExpectEverySocket([&](int s) { return bbtref::SgExpect(bbtref::Skipped(used, bad[s - 1]), bad[s - 1]); });
}

// Partition 1 on blocks 0 to 9 holding 8, partition 2 on 10 to 19 holding 4: socket 2 has three
// bad blocks in partition 1 and fails alone, the others skip theirs inside each partition.
TEST(SgBbtMpfNandjob, PartitionsSkipInsideAndASocketOutOfSpareBlocksFailsAlone) {
  e2e::Case job{"sg_bbt_mpf", 0xf4, {}, SgImage(20, Blocks(8, 2)), {}, {}};
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    job.values[pre + " Start"] = n == 1 ? 0 : n == 2 ? 10 : 0xFFFFFFFFu;
    job.values[pre + " End"] = n == 1 ? 9 : n == 2 ? 19 : 0xFFFFFFFFu;
    job.values[pre + " Length"] = n == 1 ? 8 : n == 2 ? 4 : 0;
    job.values[pre + " Attribute"] = n;  // read and without effect
  }
  const std::set<uint32_t> bad[4] = {{}, {1, 4, 6}, {9, 11, 1023}, {2, 12, 13, 1022}};
  MarkAt48(job, bad);
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  ExpectFound(r, bad, {2});
  // The line names the user socket (4 - DUT index) and the partition counted from 0.
  size_t lines = 0;
  for (const auto& line : r.report["event_log"])
    lines += line.get<std::string>().rfind("Not enough blocks in partition 0 on DUT2", 0) == 0;
  EXPECT_EQ(lines, 1u) << r.report["event_log"].dump();
  r.ExpectEverySocket([&](int s) {
    if (s == 2) {  // failed at power-up: left as it came
      e2e::Device d;
      for (uint32_t b : bad[1]) d.kept[b] = bbtref::MarkedAt48();
      return d;
    }
    std::map<uint32_t, uint32_t> holds = bbtref::Skipped(Blocks(0, 8), bad[s - 1]);
    for (const auto& h : bbtref::Skipped(Blocks(10, 4), bad[s - 1], 10, 10)) holds.insert(h);
    return bbtref::SgExpect(holds, bad[s - 1]);
  });
}

// A data block that would land on a table block: partition 1 on blocks 1010 to 1021 holding
// 12; on socket 3 the last block is bad, so the second table copy goes to block 1021, where
// image block 1021 lies. The placement guard fails that socket before anything is programmed.
class SgBbtMpfJob : public SimFixture {};

TEST_F(SgBbtMpfJob, DataBlockOnATableBlockFailsItsSocketBeforeProgramming) {
  e2e::Case job{"sg_bbt_mpf_guard", 0xf4, {}, {}, {}, {}};
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    job.values[pre + " Start"] = n == 1 ? 1010 : 0xFFFFFFFFu;
    job.values[pre + " End"] = n == 1 ? 1021 : 0xFFFFFFFFu;
    job.values[pre + " Length"] = n == 1 ? 12 : 0;
    job.values[pre + " Attribute"] = 0;
  }
  job.source = [](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < bbtref::kPage; ++i) out[i] = b >= 1010 && b <= 1021 ? jobimage::Byte(b, p, i) : 0xFF;
    out[kMain + 48] = 0xFF;
  };
  job.source_blocks = kBlocks;
  std::vector<uint8_t> page(bbtref::kPage);
  sim::SimNand& dev = sim::DeviceOfSocket(*prog, 3);
  for (uint32_t p = 0; p < 2; ++p) {
    dev.ReadRaw(1023 * kPages + p, page.data());
    page[kMain + 48] = 0x00;
    dev.WriteRaw(1023 * kPages + p, page.data());
  }
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  const auto& log = r.result.event_log;
  EXPECT_NE(std::find(log.begin(), log.end(), "Skt3: image blocks 1021 and 1022 both land on device block 1021\n"),
            log.end());
  for (const sim::SocketResult& s : r.result.sockets) EXPECT_EQ(s.passed, s.socket != 3) << s.socket;
  // Nothing programmed on the failed socket: its device as it came.
  e2e::Device want;
  want.kept[1023] = bbtref::MarkedAt48();
  e2e::ExpectDevice(dev, want, e2e::PagesOf({}), "Skt3");
}

}  // namespace
