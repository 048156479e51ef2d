// Whole jobs of the partition schemes with the single-page NFC table, with the U-Boot tables
// and with the controller's mark, on four sockets with bad blocks in the data, in the table
// partition or table area and at the top: every device compared byte for byte with what the
// partitions and the table layouts say. The devices of the two schemes that look at the
// controller's mark carry their marks at spare bytes 0 and 53, where that rule looks; their bad
// blocks come out filled with zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"
#include "tools/NfcReference.h"

namespace {

using nfcref::kBlocks;
using nfcref::kPage;
using nfcref::kPages;
using nfcref::kTop;

const ULONG kLinBBT = 0xa0, kUboot = 0xb8, kNfcMpf = 0x81;

void ImagePage(uint32_t b, uint32_t p, uint8_t* out) { nfcref::ImagePage(nfcref::IMX35, b, p, out); }

e2e::Case JobOf(const char* name, ULONG scheme, const std::vector<nfcref::Partition>& parts,
                const std::set<uint32_t>* bad) {
  e2e::Case job{name, scheme, nfcref::Params(parts), {}, {bad[0], bad[1], bad[2], bad[3]}, {}};
  job.source = ImagePage;
  job.source_blocks = kBlocks;
  return job;
}

bool Logged(const sim::JobResult& r, const std::string& line) {
  return std::find(r.event_log.begin(), r.event_log.end(), line) != r.event_log.end();
}

class NfcTableJob : public SimFixture {
 protected:
  // The controller's mark beside the factory's on every bad block, before the job.
  void MarkAtSpare53(const std::set<uint32_t>* bad) {
    std::vector<uint8_t> page(kPage);
    for (int sk = 1; sk <= 4; ++sk)
      for (uint32_t b : bad[sk - 1])
        for (uint32_t p = 0; p < 2; ++p) {
          sim::SimNand& dev = sim::DeviceOfSocket(*prog, sk);
          dev.ReadRaw(b * kPages + p, page.data());
          page[2101] = 0x00;
          dev.WriteRaw(b * kPages + p, page.data());
        }
  }
  // The job of a case through the simulated job, with the reference of each socket: the
  // scheme named, no operation error, each socket passing where its reference has no failure.
  struct Played {
    e2e::Case job;
    e2e::Outcome out;
    nfcref::Device want[4];
  };
  using Reference = nfcref::Device (*)(const std::vector<nfcref::Partition>&, const std::set<uint32_t>&, int);
  void Play(Played& p, const char* scheme_name, const std::vector<nfcref::Partition>& parts,
            const std::set<uint32_t>* bad, Reference reference) {
    p.out = e2e::RunSchemeJob(p.job, *prog);
    EXPECT_TRUE(p.out.result.bound);
    EXPECT_EQ(p.out.result.scheme_name, scheme_name);
    p.out.ExpectNoOperationError();
    for (int sk = 1; sk <= 4; ++sk) p.want[sk - 1] = reference(parts, bad[sk - 1], sk);
  }
  static void ExpectPassing(const Played& p) {
    p.out.ExpectSockets([&](int sk) { return p.want[sk - 1].fail_line.empty(); });
  }
};

using nfcref::DeviceOf;
using nfcref::WithMarkedBad;

// A failed socket's reference holds nothing.
nfcref::Device ExpectSkippingOrNothing(const std::vector<nfcref::Partition>& parts, const std::set<uint32_t>& bad,
                                       int socket) {
  nfcref::Device d = nfcref::ExpectSkipping(parts, bad, socket);
  if (!d.fail_line.empty()) d.holds.clear();
  return d;
}

}  // namespace

// The table goes into page 0 of each programmed block of the last partition. Skt1: bad blocks in
// both data partitions and in the table partition (which skips as the others do). Skt2: the top
// three blocks, outside the programmed ones. Skt3: partition 0 short by one block. Skt4: none.
TEST_F(NfcTableJob, LinBBTTablePagesInTheLastPartition) {
  const std::vector<nfcref::Partition> parts = {{0, 19, 12}, {20, 999, 30}, {1000, 1023, 4}};
  const std::set<uint32_t> bad[4] = {{3, 25, 1001}, {1021, 1022, 1023}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}};
  MarkAtSpare53(bad);
  Played p;
  p.job = JobOf("linbbt", kLinBBT, parts, bad);
  Play(p, "Multi-Partition w NFC an BBT", parts, bad, &nfcref::ExpectLinBBT);
  const e2e::Outcome& out = p.out;
  const nfcref::Device* want = p.want;
  ASSERT_EQ(want[2].fail_line, "Not enough blocks in partition 0 on DUT3 \n");
  EXPECT_TRUE(Logged(out.result, want[2].fail_line));
  ExpectPassing(p);
  out.ExpectEverySocket([&](int sk) {
    return WithMarkedBad(DeviceOf(want[sk - 1], bad[sk - 1]), want[sk - 1].fail_line.empty());
  });
  // A socket without bad blocks: the empty table's known check bytes.
  std::vector<uint8_t> page(kPage), expect(kPage, 0xFF);
  const uint8_t kHead[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
  std::copy(kHead, kHead + 16, expect.begin() + 512);
  sim::DeviceOfSocket(*prog, 4).ReadRaw(1000 * kPages, page.data());
  EXPECT_EQ(page, expect);
  // The only pages programmed twice are the zeros over the marks of the bad blocks.
  for (int sk = 1; sk <= 4; ++sk)
    for (const auto& d : sim::DeviceOfSocket(*prog, sk).DoublePrograms())
      EXPECT_TRUE(bad[sk - 1].count(d.page / kPages) && d.page % kPages < 2) << "Skt" << sk << " page " << d.page;
}

// A single partition has no table pages: the devices hold the image alone.
TEST_F(NfcTableJob, LinBBTOnePartitionHasNoTable) {
  const std::vector<nfcref::Partition> parts = {{0, 99, 90}};
  const std::set<uint32_t> bad[4] = {{7}, {}, {50, 99}, {}};
  MarkAtSpare53(bad);
  Played p;
  p.job = JobOf("linbbt_one", kLinBBT, parts, bad);
  Play(p, "Multi-Partition w NFC an BBT", parts, bad, &nfcref::ExpectLinBBT);
  ExpectPassing(p);
  p.out.ExpectEverySocket([&](int sk) {
    EXPECT_TRUE(p.want[sk - 1].pages.empty());
    return WithMarkedBad(DeviceOf(p.want[sk - 1], bad[sk - 1]), true);
  });
}

// The generic placement with the controller's mark: bad blocks found by it, skipped inside
// their partitions and filled with zeros; Skt2's partition 0 runs out of good blocks.
TEST_F(NfcTableJob, NfcMpfPlacesAsTheGenericSchemeAndZeroFillsBadBlocks) {
  const std::vector<nfcref::Partition> parts = {{0, 9, 8}, {10, 99, 80}, {100, 1023, 900}};
  const std::set<uint32_t> bad[4] = {{1, 9, 10, 55}, {1, 2, 3}, {100, 101, 640, 1023}, {}};
  MarkAtSpare53(bad);
  Played p;
  p.job = JobOf("nfc_mpf", kNfcMpf, parts, bad);
  Play(p, "NFC MPF", parts, bad, &ExpectSkippingOrNothing);
  const nfcref::Device* want = p.want;
  ASSERT_EQ(want[1].fail_line, "Not enough blocks in partition 0 on DUT2 \n");
  EXPECT_TRUE(Logged(p.out.result, want[1].fail_line));
  ExpectPassing(p);
  p.out.ExpectEverySocket([&](int sk) {
    return WithMarkedBad(DeviceOf(want[sk - 1], bad[sk - 1]), want[sk - 1].fail_line.empty());
  });
}

// The U-Boot tables: mirror in page 0 of block 1022, main in 1023, the rest of both blocks
// erased. Skt1: bad blocks in the data and just below the table area. Skt2: a bad block in the
// table area fails it in the scan's operation. Skt3: partition 0 short. Skt4: none.
TEST_F(NfcTableJob, UbootTablesOnTheLastTwoBlocks) {
  const std::vector<nfcref::Partition> parts = {{0, 19, 12}, {20, 999, 30}};
  const std::set<uint32_t> bad[4] = {{3, 25, 1019}, {1021}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}};
  Played p;
  p.job = JobOf("uboot", kUboot, parts, bad);
  Play(p, "Multiple Partition Uboot", parts, bad, &nfcref::ExpectUboot);
  const e2e::Outcome& out = p.out;
  const nfcref::Device* want = p.want;
  ASSERT_EQ(want[1].fail_line, "Device failed due to bad block in table area: skt:2 blkNum:1021");
  for (int sk = 2; sk <= 3; ++sk) EXPECT_TRUE(Logged(out.result, want[sk - 1].fail_line)) << want[sk - 1].fail_line;
  ExpectPassing(p);
  EXPECT_EQ(out.result.sockets[1].failed_op, AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE);
  EXPECT_EQ(out.result.sockets[2].failed_op, AlgorithmTypes::READ);
  out.ExpectEverySocket([&](int sk) { return DeviceOf(want[sk - 1], bad[sk - 1]); });
  // A socket without bad blocks: the known bytes of both empty tables in unit order.
  const uint8_t kMain[16] = {'B', 'b', 't', '0', 1, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
  const uint8_t kMirror[16] = {'1', 't', 'b', 'B', 1, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
  for (uint32_t blk : {kTop, kTop - 1}) {
    std::vector<uint8_t> page(kPage), expect(kPage, 0xFF);
    sim::DeviceOfSocket(*prog, 4).ReadRaw(blk * kPages, page.data());
    std::copy(blk == kTop ? kMain : kMirror, (blk == kTop ? kMain : kMirror) + 16, expect.begin() + 512);
    EXPECT_EQ(page, expect) << "block " << blk;
  }
  out.ExpectNoDoublePrograms();
}

// A re-programming job finds bad blocks by the page check: page 0 not erased at bytes 512, 517
// and 2048 all three. Skt1's block 30 has all three (bad, kept as it was); its block 31 only two
// (good: erased and programmed). Skt3's block 1021 is bad in the table area.
TEST_F(NfcTableJob, UbootPageCheckFindsTheBadBlocks) {
  const std::vector<nfcref::Partition> parts = {{0, 19, 12}, {20, 999, 30}};
  const std::set<uint32_t> none[4] = {};
  Played p;
  p.job = JobOf("uboot_detect", kUboot, parts, none);
  p.job.values["bad block detection"] = 1;
  std::vector<std::vector<uint8_t>> marked(kPages, std::vector<uint8_t>(kPage, 0xFF));
  marked[0][512] = marked[0][517] = marked[0][2048] = 0x00;
  std::vector<uint8_t> two(kPage, 0xFF);
  two[512] = two[2048] = 0x00;
  for (const auto& [sk, blk] : {std::pair{1, 30u}, std::pair{3, 1021u}})
    sim::DeviceOfSocket(*prog, sk).WriteRaw(blk * kPages, marked[0].data());
  sim::DeviceOfSocket(*prog, 1).WriteRaw(31 * kPages, two.data());
  const std::set<uint32_t> bad[4] = {{30}, {}, {1021}, {}};
  Play(p, "Multiple Partition Uboot", parts, bad, &nfcref::ExpectUboot);
  const e2e::Outcome& out = p.out;
  const nfcref::Device* want = p.want;
  EXPECT_TRUE(Logged(out.result, "BBM Use BBMARK_PAGECHECK BB mark style\n"));
  for (int sk = 1; sk <= 4; ++sk) {
    const sim::SocketResult& got = out.result.sockets[size_t(sk - 1)];
    EXPECT_EQ(got.passed, want[sk - 1].fail_line.empty()) << "Skt" << sk;
    EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(bad[sk - 1].begin(), bad[sk - 1].end())) << "Skt" << sk;
  }
  EXPECT_TRUE(Logged(out.result, "Device failed due to bad block in table area: skt:1 blkNum:1021"));
  out.ExpectEverySocket([&](int sk) {
    e2e::Device d = DeviceOf(want[sk - 1], {});
    for (uint32_t b : bad[sk - 1]) d.kept[b] = marked;
    return d;
  });
}

// The runner itself, from a data file of 40 blocks: the U-Boot tables on sockets with bad
// blocks, one failed for its table area, and the single-page NFC table on devices whose bad
// blocks carry the controller's mark at spare byte 53 beside the factory's.
TEST(NfcTableNandjob, DeviceFilesAndReport) {
  const std::vector<nfcref::Partition> parts = {{0, 19, 12}, {20, 999, 30}};
  const uint32_t image_blocks = 40;
  const std::set<uint32_t> bad[4] = {{3, 25}, {1022}, {}, {7}};
  const std::vector<std::string> args = nfcref::ParamArgs(parts);
  const e2e::Case job{"uboot", kUboot, {}, jobimage::Image(image_blocks), {bad[0], bad[1], bad[2], bad[3]}, args};
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  EXPECT_EQ(out.run->exit_code, 1) << "Skt2 fails\n" << out.run->outcome.err;
  ASSERT_TRUE(out.report.is_object());
  EXPECT_EQ(out.report["scheme"]["name"], "Multiple Partition Uboot");
  const auto log = out.report["event_log"].get<std::vector<std::string>>();
  const char* line = "Device failed due to bad block in table area: skt:2 blkNum:1022";
  EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  out.ExpectSockets([](int sk) { return sk != 2; });
  // Image blocks past the file read erased.
  const auto within = [&](int sk) {
    nfcref::Device want = nfcref::ExpectUboot(parts, bad[sk - 1], sk);
    for (auto it = want.holds.begin(); it != want.holds.end();)
      it = it->second >= image_blocks && it->second < kTop - 1 ? want.holds.erase(it) : std::next(it);
    e2e::Device d;
    d.bad = bad[sk - 1];
    d.holds = want.holds;
    d.pages = want.pages;
    d.erased_pages = want.erased_pages;
    return d;
  };
  out.ExpectEverySocket(within);

  const std::vector<nfcref::Partition> three = {{0, 19, 12}, {20, 999, 30}, {1000, 1023, 4}};
  std::vector<std::string> args3 = nfcref::ParamArgs(three);
  const std::set<uint32_t> bad3[4] = {{3, 1001}, {}, {25, 1023}, {}};
  for (int sk = 1; sk <= 4; ++sk)
    for (uint32_t b : bad3[sk - 1])
      for (int p = 0; p < 2; ++p)
        args3.insert(args3.end(), {"--mark", std::to_string(sk) + ":" + std::to_string(b) + ":" + std::to_string(p) +
                                                 ":2101:00"});
  const e2e::Case lin{"linbbt", kLinBBT, {}, jobimage::Image(image_blocks), {bad3[0], bad3[1], bad3[2], bad3[3]}, args3};
  const e2e::Outcome out3 = e2e::RunSchemeJob(lin);
  EXPECT_EQ(out3.run->exit_code, 0) << out3.run->outcome.err;
  out3.ExpectSockets([](int) { return true; });
  out3.ExpectEverySocket([&](int sk) {
    nfcref::Device want = nfcref::ExpectLinBBT(three, bad3[sk - 1], sk);
    e2e::Device d;
    for (uint32_t b : bad3[sk - 1]) d.kept[b] = nfcref::ZeroFilled();
    for (const auto& h : want.holds)
      if (h.second < image_blocks || want.pages.count(h.second * kPages)) d.holds.insert(h);
    d.pages = want.pages;
    // The table blocks past the file: page 0 the table, the rest erased.
    for (const auto& h : d.holds)
      if (h.second >= image_blocks)
        for (uint32_t p = 1; p < kPages; ++p) d.erased_pages.insert(h.second * kPages + p);
    return d;
  });
}
