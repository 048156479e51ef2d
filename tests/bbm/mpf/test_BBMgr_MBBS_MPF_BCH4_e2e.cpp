// Whole jobs of the multi-bad-block scheme with its bad-block table through the runner, on four
// sockets with different bad blocks: groups kept in place, data skipping bad blocks, the main table
// and its mirror pushed down by bad table blocks, a socket with one good table block and one with
// none; every device compared byte for byte with the layout worked out in Bch4TableReference.h.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Bch4TableReference.h"
#include "SimFixture.h"
#include "sim/SimJob.h"
#include "tools/E2EKit.h"

namespace {
const ULONG kBch4 = 0xf9;
const uint32_t kImageBlocks = 26;
const uint32_t kBlocks = 1024;

// Partition 0 in place on 0-5 in two groups of three, partition 1 skipping on 6-45 with 20 data
// blocks; the tables searched in 1023 down to 1020.
const std::vector<bch4ref::Partition> kParts = {{0, 6, 6}, {6, 20, 40}};
const uint32_t kGroup = 3;

// Skt1: none; Skt2: holes in both groups, a skip, the top table block bad; Skt3: three table
// blocks bad (no mirror); Skt4: no good table block, so it fails alone.
const std::set<uint32_t> kBad[4] = {
    {}, {1, 4, 5, 10, 1023}, {2, 7, 1021, 1022, 1023}, {3, 1020, 1021, 1022, 1023}};

// The table page as the device holds it.
e2e::Bytes TablePage(const std::set<uint32_t>& bad, const char* sig, uint8_t version) {
  return bch4ref::DeviceLayout(bch4ref::LogicalTable(bad, sig, version));
}

// One socket's device by the layout's rules; the table pages carry `version`. marked: the bad
// blocks the device's factory marks show (the others come from a table read back).
e2e::Device Expect(const std::set<uint32_t>& bad, bool& fails, uint8_t version = 0,
                   const std::set<uint32_t>* marked = nullptr) {
  return bch4ref::Expected(kParts, kGroup, bad, fails, version, marked);
}

e2e::Case Bch4Case() {
  e2e::Case c{"mbbs bch4", kBch4, {}, e2e::Image(kImageBlocks), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  for (size_t i = 0; i < kParts.size(); ++i) {
    const std::string pre = "ALG_MBBS: Partition " + std::to_string(i);
    c.values[pre + " Start"] = kParts[i].start;
    c.values[pre + " Length"] = kParts[i].length;
    c.values[pre + " Size"] = kParts[i].size;
  }
  return c;
}
}  // namespace

TEST(MbbsBch4Nandjob, GroupsSkipsAndTablesPushedDownEachSocketByItsBadBlocks) {
  const e2e::Case c = Bch4Case();
  for (int s = 1; s <= 4; ++s) {
    bool fails = false;
    Expect(kBad[s - 1], fails);
    EXPECT_EQ(fails, s == 4);
  }
  const e2e::Outcome out = e2e::RunSchemeJob(c);
  out.ExpectOneSocketFailedAlone(4, "Not enough blocks to store BBTable on SKT 4 \n");
  out.ExpectEverySocket([&](int s) {
    bool fails = false;
    return Expect(kBad[s - 1], fails);
  });
}

// A re-programming job with table-style detection: the bad blocks come from the tables already
// on the devices (main or mirror, wherever the search finds one first), which the job writes
// back as they were read, one version on; blocks the tables call bad get nothing though their
// marks say good.
class MbbsBch4ReadBack : public SimFixture {};

TEST_F(MbbsBch4ReadBack, TablesOnTheDevicesGiveTheBadBlocksAndComeBackOneVersionOn) {
  e2e::Case c = Bch4Case();
  for (auto& b : c.bad) b.clear();
  c.values["bad block detection"] = 1;
  const std::set<uint32_t> listed[4] = {{}, {12}, {4, 30}, {1023}};
  // Skt1 and Skt2: a main table at 1023; Skt3: only a mirror, at 1022; Skt4: a main table at
  // 1022, its top block called bad.
  const uint32_t at[4] = {1023, 1023, 1022, 1022};
  const char* sig[4] = {"Bbt0", "Bbt0", "1tbB", "Bbt0"};
  for (int s = 1; s <= 4; ++s)
    sim::DeviceOfSocket(*prog, s).WriteRaw(at[s - 1] * e2e::kPages, TablePage(listed[s - 1], sig[s - 1], 0x41).data());
  const e2e::Outcome out = e2e::RunSchemeJob(c, *prog);
  out.ExpectNoOperationError();
  for (int s = 1; s <= 4; ++s) {
    const sim::SocketResult& got = out.result.sockets[size_t(s - 1)];
    EXPECT_TRUE(got.passed) << "Skt" << s;
    EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(listed[s - 1].begin(), listed[s - 1].end())) << "Skt" << s;
  }
  const std::set<uint32_t> none;
  out.ExpectEverySocket([&](int s) {
    bool fails = false;
    e2e::Device d = Expect(listed[s - 1], fails, 0x42, &none);
    EXPECT_FALSE(fails);
    return d;
  });
}
