// Whole jobs with the copies of the Qualcomm partition scheme (0x1a) on four sockets with different
// bad blocks, every device compared byte for byte (main and spare) with what the partitions say
// it must hold (MpfReference.h). The bad blocks are marked where each scheme's scan looks: spare
// bytes 0 and 5 (Marvell), 0, 52 and 53 (Infinion), the main area (QMP with Special BB Mark);
// marks in only some of those bytes, or elsewhere, leave a block good. The images keep the
// marked bytes 0xFF, as the power-down re-scan reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"
#include "tools/MpfReference.h"
#include "tools/SkipReference.h"

namespace {

using e2e::kBlocks;
using e2e::kMain;
using e2e::kPage;
using e2e::kPages;

const uint32_t kMaxBad = 20;  // the part's "BB: max allowed"
const ULONG kQMP = 0x1a, kMarvell = 0x69, kSpBBM = 0xdb, kBrcm = 0xe7, kInfinion = 0x88, kMlc = 0x99;

// The tests' image, with the bytes a scan reads kept erased on every page.
e2e::PageSource ImageKeeping(const std::vector<uint32_t>& erased_bytes) {
  return [erased_bytes](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = jobimage::Byte(b, p, i);
    for (uint32_t i : erased_bytes) out[i] = 0xFF;
  };
}

std::string NotEnough(const char* form, int part, int socket) {
  char line[80];
  std::snprintf(line, sizeof line, form, part, socket);
  return line;
}
const char kDutForm[] = "Not enough blocks in partition %d on DUT%d \n";
const char kSktForm[] = "Not enough blocks in partition %d on SKT %d \n";

// Writes the marks of user socket s on its device.
void WriteMarks(sim::SimProgrammer& prog, int s, const std::vector<mpfref::Mark>& marks) {
  sim::SimNand& dev = sim::DeviceOfSocket(prog, s);
  for (const mpfref::Mark& m : marks) {
    const auto pages = mpfref::MarkedBlock(m, kPage, kPages);
    for (uint32_t p : m.pages) dev.WriteRaw(m.block * kPages + p, pages[p].data());
  }
}

e2e::Case JobOf(const std::string& name, ULONG scheme, const std::vector<mpfref::Partition>& parts,
                const e2e::PageSource& source, uint32_t blocks, const std::string& prefix = "QMP") {
  e2e::Case job{name, scheme, {}, {}, {}, {}};
  for (const auto& v : mpfref::Params(parts, prefix)) job.values[v.first] = v.second;
  job.source = source;
  job.source_blocks = blocks;
  return job;
}

// One socket of a job on marked devices: its marks, and which of them the scan must find bad.
struct MarkedSocket {
  std::vector<mpfref::Mark> marks;
  std::function<bool(const mpfref::Mark&)> bad;
};

// What a marked socket's device must hold: blocks found bad kept as they were marked (a socket
// failed at power-up keeps every mark), the rest from the partitions.
e2e::Device Expected(const MarkedSocket& sk, const mpfref::Device& want, const std::set<uint32_t>& bad) {
  e2e::Device d = e2e::Placed(want.Fails() ? std::vector<long>(kBlocks, -1) : want.image_of, {});
  for (const mpfref::Mark& m : sk.marks)
    if (bad.count(m.block) || want.Fails()) {
      d.holds.erase(m.block);
      d.kept[m.block] = mpfref::MarkedBlock(m, kPage, kPages);
    }
  return d;
}

std::set<uint32_t> BadOf(const MarkedSocket& sk) {
  std::set<uint32_t> out;
  for (const mpfref::Mark& m : sk.marks)
    if (sk.bad(m)) out.insert(m.block);
  return out;
}

// Plays the job on the marked devices and checks every socket: the bad blocks its scan found,
// pass or fail, the not-enough lines (the case's known answer, which the reference must give
// too), and its device.
e2e::Outcome PlayMarked(sim::SimProgrammer& prog, const e2e::Case& job, const MarkedSocket (&sockets)[4],
                        const std::vector<mpfref::Partition>& parts, bool last_tail_used, const char* form,
                        std::vector<std::string> lines) {
  for (int s = 1; s <= 4; ++s) WriteMarks(prog, s, sockets[s - 1].marks);
  e2e::Outcome out = e2e::RunSchemeJob(job, prog);
  out.ExpectNoOperationError();
  std::vector<std::string> want_lines;
  for (int s = 1; s <= 4; ++s) {
    const std::set<uint32_t> bad = BadOf(sockets[s - 1]);
    const mpfref::Device want = mpfref::Expect(parts, bad, kBlocks, job.source_blocks, kMaxBad, last_tail_used);
    const sim::SocketResult& got = out.result.sockets[size_t(s - 1)];
    EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << job.name << " Skt" << s;
    EXPECT_EQ(got.passed, !want.Fails()) << job.name << " Skt" << s;
    for (int part : want.short_parts) want_lines.push_back(NotEnough(form, part, s));
    e2e::ExpectDevice(out.Device(s), Expected(sockets[s - 1], want, bad), job.source,
                      job.name + " Skt" + std::to_string(s));
  }
  std::sort(want_lines.begin(), want_lines.end());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(want_lines, lines) << job.name << ": the reference and the case's known answer differ";
  std::vector<std::string> logged = out.LinesStarting("Not enough blocks");
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, lines) << job.name;
  out.ExpectNoDoublePrograms();
  return out;
}

class CopyJobs : public SimFixture {};

// Sixteen partitions of 64 blocks with 60 data blocks each, partition 16 with 50 (data end 1010).
std::vector<mpfref::Partition> Sixteen() {
  std::vector<mpfref::Partition> parts;
  for (uint32_t n = 0; n < 16; ++n) parts.push_back({n * 64, n * 64 + 63, n == 15 ? 50u : 60u});
  return parts;
}
const std::vector<mpfref::Partition> kThree = {{0, 9, 8}, {10, 99, 80}, {100, 1023, 900}};

mpfref::Mark At(uint32_t block, std::vector<uint32_t> bytes, std::vector<uint32_t> pages = {0, 1}) {
  return {block, pages, bytes};
}
}  // namespace

// Marvell with all sixteen partitions: the table of spare bytes 0 and 5 makes a block bad only
// where both are marked; the blocks after partition 16's data keep the host's state, so the
// image's blocks 1010-1014 there are placed as its data are and fail a socket with too few good
// blocks before End.
TEST_F(CopyJobs, MarvellSixteenPartitions) {
  const uint32_t image_blocks = 1015;
  const e2e::Case job = JobOf("marvell16", kMarvell, Sixteen(), ImageKeeping({kMain, kMain + 5}), image_blocks);
  const std::vector<uint32_t> marks = {kMain, kMain + 5};
  auto bad = [&](const mpfref::Mark& m) { return mpfref::BadByAlternatives(m, {0, 1}, marks); };
  std::vector<mpfref::Mark> tail_short;  // ten bad blocks in partition 16: 54 good blocks for 55 used
  for (uint32_t b = 961; b <= 1000; b += 4) tail_short.push_back(At(b, marks));
  const MarkedSocket sockets[4] = {
      {{At(3, marks), At(70, marks, {1}), At(1000, marks), At(1023, marks)}, bad},
      {{At(1, marks), At(2, marks), At(3, marks), At(4, marks), At(5, marks)}, bad},  // partition 1: 4 spare
      {tail_short, bad},
      // Byte 0 alone, byte 5 alone: good blocks, erased and programmed.
      {{At(20, {kMain}), At(21, {kMain + 5}), At(1012, {kMain})}, bad}};
  PlayMarked(*prog, job, sockets, Sixteen(), true, kDutForm,
             {NotEnough(kDutForm, 0, 2), NotEnough(kDutForm, 15, 3)});
}

// Infinion with the IMP names: bytes 0, 52 and 53 are alternatives; a block marked in byte 52
// alone, or in byte 0 alone, stays good.
TEST_F(CopyJobs, InfinionMarksInSpareBytes0_52_53) {
  const std::vector<uint32_t> marks = {kMain, kMain + 52, kMain + 53};
  const e2e::Case job = JobOf("infinion", kInfinion, kThree, ImageKeeping(marks), 220, "IMP");
  auto bad = [&](const mpfref::Mark& m) { return mpfref::BadByAlternatives(m, {0, 1}, marks); };
  const MarkedSocket sockets[4] = {
      {{At(5, marks), At(11, marks, {0}), At(150, marks)}, bad},
      {{At(7, {kMain + 52}), At(8, {kMain}), At(12, {kMain + 52, kMain + 53})}, bad},
      {{At(1, marks), At(2, marks), At(3, marks)}, bad},  // partition 1: 2 spare
      {{At(99, marks, {1}), At(100, marks), At(101, {kMain + 52})}, bad}};
  PlayMarked(*prog, job, sockets, kThree, false, kDutForm, {NotEnough(kDutForm, 0, 3)});
}

// QMP with Special BB Mark and "bad block detection": main-area marks in the pages checked make
// a block bad; a spare-area mark, or a main-area mark outside the checked pages or bytes, does not.
TEST_F(CopyJobs, SpecialBBMarkFindsMainAreaMarks) {
  e2e::Case job = JobOf("spbbm_defaults", kSpBBM, kThree, ImageKeeping({0}), 220);
  job.values["bad block detection"] = 1;
  auto bad = [](const mpfref::Mark& m) { return mpfref::BadByAnyByte(m, {0, 1}, {0}); };
  const MarkedSocket sockets[4] = {
      {{At(5, {0}, {0}), At(40, {0}, {1}), At(41, {kMain}), At(42, {1}, {0, 1})}, bad},
      {{At(1, {0}), At(2, {0}, {1}), At(3, {0}, {0})}, bad},  // partition 1: 2 spare
      {{At(100, {0}, {1}), At(101, {kMain}), At(102, {0}, {2})}, bad},
      {{At(9, {kMain}), At(10, {0}, {63})}, bad}};
  PlayMarked(*prog, job, sockets, kThree, false, kSktForm, {NotEnough(kSktForm, 0, 2)});
}

TEST_F(CopyJobs, SpecialBBMarkWithItsParameters) {
  // Three mark bytes from byte 100 of pages 2 to 4.
  e2e::Case job = JobOf("spbbm_params", kSpBBM, kThree, ImageKeeping({100, 101, 102}), 220);
  job.values["bad block detection"] = 1;
  job.values["BBM location Page within Block"] = 2;
  job.values["BBM location Pages"] = 3;
  job.values["BBM location in Main Area"] = 100;
  job.values["BBM bytes in Main Area"] = 3;
  auto bad = [](const mpfref::Mark& m) { return mpfref::BadByAnyByte(m, {2, 3, 4}, {100, 101, 102}); };
  const MarkedSocket sockets[4] = {
      {{At(5, {102}, {4}), At(6, {100}, {1}), At(7, {103}, {3})}, bad},
      {{At(50, {101}, {2}), At(51, {100}, {5})}, bad},
      {{At(200, {0}, {0, 1}), At(201, {kMain}, {2})}, bad},
      {{}, bad}};
  const e2e::Outcome out = PlayMarked(*prog, job, sockets, kThree, false, kSktForm, {});
  EXPECT_EQ(out.LinesStarting("In page"), (std::vector<std::string>{"In page #2 to #4, (0 based) of each block\n"}));
}

// QMP with BRCM ECC through the runner: the devices the Qualcomm scheme leaves, and its console lines.
TEST(CopyNandjob, BrcmIsTheTemplate) {
  const std::set<uint32_t> bad[4] = {{3, 60}, {1, 2, 3}, {100, 101}, {}};
  e2e::Case job{"brcm", kBrcm, {}, jobimage::Image(130), {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : mpfref::Params(kThree)) job.values[v.first] = v.second;
  const e2e::Outcome out = e2e::RunSchemeJob(job);
  ASSERT_TRUE(out.report.is_object());
  EXPECT_EQ(out.report["scheme"]["name"], "QMP with BRCM ECC");
  out.ExpectSockets([](int s) { return s != 2; });
  out.ExpectEverySocket([&](int s) {
    const mpfref::Device want = mpfref::Expect(kThree, bad[s - 1], kBlocks, 130, kMaxBad);
    return e2e::Placed(want.Fails() ? std::vector<long>(kBlocks, -1) : want.image_of, bad[s - 1]);
  });
  const auto log = out.report["event_log"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(log.begin(), log.end(), NotEnough(kSktForm, 0, 2)), log.end());
}

TEST_F(CopyJobs, BrcmPrintsItsConsoleLines) {
  const std::set<uint32_t> bad[4] = {{3}, {}, {}, {}};
  e2e::Case job{"brcm_console", kBrcm, {}, jobimage::Image(12), {bad[0], bad[1], bad[2], bad[3]}, {}};
  for (const auto& v : mpfref::Params(kThree)) job.values[v.first] = v.second;
  prog->platform.ClearConsole();
  const e2e::Outcome out = e2e::RunSchemeJob(job, *prog);
  out.ExpectNoOperationError();
  out.ExpectSockets([](int) { return true; });
  out.ExpectEverySocket([&](int s) {
    return e2e::Placed(mpfref::Expect(kThree, bad[s - 1], kBlocks, 12, kMaxBad).image_of, bad[s - 1]);
  });
  const std::string console = prog->platform.Console();
  const size_t made = console.find("BBMgr_QMP_BRCM_ECC construct\n"),
               init = console.find("BBMgr_QMP_BRCM_ECC Initialize()\n"),
               gone = console.find("BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n");
  ASSERT_NE(made, std::string::npos);
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(gone, std::string::npos);
  EXPECT_LT(made, init);
  EXPECT_LT(init, gone);
}

// The MLC copy: blank pages in the partitions' data stay unprogrammed (a program fault on each,
// where it lands, is never met); a page blank but for one spare byte is programmed.
TEST_F(CopyJobs, MlcLeavesBlankPagesUnprogrammed) {
  const uint32_t image_blocks = 220;
  const std::set<uint32_t> blank = {5 * kPages + 0, 5 * kPages + 10, 5 * kPages + 63, 50 * kPages + 7,
                                    150 * kPages + 33, 219 * kPages + 1};
  const uint32_t one_byte = 50 * kPages + 8;
  const e2e::PageSource source = [&](uint32_t b, uint32_t p, uint8_t* out) {
    for (uint32_t i = 0; i < kPage; ++i) out[i] = jobimage::Byte(b, p, i);
    const uint32_t pg = b * kPages + p;
    if (blank.count(pg) || pg == one_byte) std::fill(out, out + kPage, 0xFF);
    if (pg == one_byte) out[kMain + 40] = 0xFE;
  };
  const std::set<uint32_t> bad[4] = {{1, 5, 51}, {2, 3, 4}, {100, 150}, {}};
  e2e::Case job = JobOf("mlc", kMlc, kThree, source, image_blocks);
  for (int s = 0; s < 4; ++s) job.bad[s] = bad[s];
  e2e::Device devices[4];
  for (int s = 1; s <= 4; ++s) {
    const mpfref::Device ref = mpfref::Expect(kThree, bad[s - 1], kBlocks, image_blocks, kMaxBad);
    devices[s - 1] = e2e::Placed(ref.Fails() ? std::vector<long>(kBlocks, -1) : ref.image_of, bad[s - 1]);
    skipref::LeaveBlankPagesErased(devices[s - 1], source);
  }
  const auto want = [&](int s) { return devices[s - 1]; };
  for (int s = 1; s <= 4; ++s)
    for (const auto& h : devices[s - 1].holds)
      for (uint32_t p = 0; p < kPages; ++p)
        if (devices[s - 1].erased_pages.count(h.second * kPages + p))
          sim::DeviceOfSocket(*prog, s).FailProgram(h.first, int(p));
  const e2e::Outcome out = e2e::RunSchemeJob(job, *prog);
  out.ExpectNoOperationError();
  out.ExpectSockets([](int s) { return s != 2; });  // partition 1 of Skt2: 3 bad, 2 spare
  ASSERT_EQ(want(1).erased_pages, blank);
  out.ExpectEverySocket(want);
  for (int s : {1, 3, 4}) skipref::ExpectLeftOutPagesUnprogrammed(out.Device(s), want(s), "Skt" + std::to_string(s));
  // Skt4 has no bad block: image block 50 lies on device block 50.
  EXPECT_TRUE(out.Device(4).PageProgrammed(one_byte));
  EXPECT_EQ(out.LinesStarting("Not enough blocks"), (std::vector<std::string>{NotEnough(kDutForm, 0, 2)}));
  const std::string console = prog->platform.Console();
  EXPECT_NE(console.find("Page Skip on Blk = 50, Page = 7\n"), std::string::npos);
  EXPECT_EQ(console.find("Page Skip on Blk = 50, Page = 8\n"), std::string::npos);
}
