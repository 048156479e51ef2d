// A whole "Samsung PocketMory Filesystem" job through nandjob on four sockets, one bank: bad
// blocks in the TOC, the pair partition, both data partitions (one above half the device) and
// the reserved area; every device byte for byte against PocketmoryReference.h (placement, the
// context page and its spare bytes, nothing else programmed), and a socket that fails the TOC
// check alone with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "PocketmoryReference.h"
#include "SimFixture.h"

namespace {

const ULONG kPocketmory = 0x6f;
// System block, TOC 1-3, pairs 4-11, data 12-17, context candidates 20-23, reserved 500-507,
// data 508-515: the image reaches just past half the device.
const pmref::Layout kLayout = {{0, 0, 1, 4, 12, 20, 500, 508}, {0, 0, 3, 11, 19, 23, 507, 1023}, {0, 1, 1, 4, 6, 1, 0, 8}};
const uint32_t kImageBlocks = 516;

std::map<std::string, ULONG> Params(const pmref::Layout& l) {
  std::map<std::string, ULONG> v;
  for (int n = 1; n <= 7; ++n) {
    const std::string pre = "PocketMory " + std::to_string(n) + " ";
    v[pre + "Start"] = l.S[n];
    v[pre + "End"] = l.E[n];
    v[pre + "Length"] = l.L[n];
    v[pre + "Option"] = 0;
  }
  return v;
}

std::string WithSocket(std::string line, int socket) {
  const size_t at = line.find("%d");
  if (at != std::string::npos) line.replace(at, 2, std::to_string(socket));
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

TEST(PocketmoryNandjob, DevicesHoldPlacementAndContextPage) {
  // Socket 2: TOC block 1, pair block 5, data blocks 14 and 512, reserved block 503. Socket 3:
  // data blocks 12, 13 and 15 (the third goes to S_6 + 2), context candidates 20 and 21, block
  // 900 past the data. Socket 4: the whole TOC.
  const e2e::Case job{"pocketmory", kPocketmory, Params(kLayout), e2e::Image(kImageBlocks),
                      {{}, {1, 5, 14, 503, 512}, {12, 13, 15, 20, 21, 900}, {1, 2, 3}}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  EXPECT_EQ(r.run->exit_code, 1) << r.run->outcome.err;  // socket 4 fails
  for (const auto& op : r.report["operations"]) EXPECT_TRUE(op["error"].is_null()) << op.dump();
  EXPECT_EQ(r.report["scheme"]["name"], "Samsung PocketMory Filesystem");

  std::set<uint32_t> holding;
  for (uint32_t b = 0; b < kImageBlocks; ++b) holding.insert(b);
  pmref::Socket placed[4];
  for (int s = 0; s < 4; ++s) placed[s] = pmref::Place(kLayout, job.bad[s]);
  r.ExpectSockets([&](int s) { return placed[s - 1].fail.empty(); });
  EXPECT_EQ(placed[3].fail, "Not enough blocks in TOC on DUT%d \n");

  // The reference's own view of the hard cases.
  EXPECT_EQ(placed[1].dev.at(1), 2u);
  EXPECT_EQ(placed[1].dev.at(14), 500u);
  EXPECT_EQ(placed[1].dev.at(512), 501u);
  EXPECT_EQ(placed[2].dev.at(15), 502u);
  EXPECT_EQ(placed[2].context_block, 22u);

  const auto& log = r.report["event_log"];
  for (int s = 1; s <= 4; ++s) {
    if (placed[s - 1].fail.empty()) continue;
    const std::string line = WithSocket(placed[s - 1].fail, s);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& l) { return l.template get<std::string>().rfind(line, 0) == 0; }))
        << line;
  }

  // A socket that fails is untouched but for its factory marks.
  r.ExpectEverySocket([&](int s) { return pmref::Expected(kLayout, job.bad[s - 1], holding); });
}

class PocketmoryGuardJob : public SimFixture {};

// A replacement that is itself bad is not moved: the placement guard fails that socket alone
// with its line, and the other sockets are served as the layout says.
TEST_F(PocketmoryGuardJob, BadReplacementFailsItsSocket) {
  const pmref::Layout l = {{0, 0, 1, 3, 7, 9, 11, 14}, {0, 0, 2, 6, 8, 10, 13, 15}, {0, 1, 1, 2, 2, 1, 0, 2}};
  // Socket 2: data block 7 takes list entry 0, reserved block 11, which is bad.
  // Without a blank check, which would stop at the bad block first.
  e2e::Case job{"pocketmory_guard", kPocketmory, Params(l), e2e::Image(16), {{}, {7, 11}, {8}, {}}, {}};
  job.ops = {"erase", "program", "verify"};
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int s) { return s != 2; });
  EXPECT_EQ(r.LinesStarting("Skt2: image block 7 lands on bad device block 11").size(), 1u);
  EXPECT_EQ(r.result.sockets[1].failed_op, int(AlgorithmTypes::DEV_OP_PROGRAM));
  EXPECT_EQ(r.result.sockets[1].fail_block, 7);
  std::set<uint32_t> holding;
  for (uint32_t b = 0; b < 16; ++b) holding.insert(b);
  r.ExpectEverySocket([&](int s) {
    if (s != 2) return pmref::Expected(l, job.bad[s - 1], holding);
    e2e::Device d;
    d.bad = job.bad[s - 1];
    return d;
  });
  r.ExpectNoDoublePrograms();
}
