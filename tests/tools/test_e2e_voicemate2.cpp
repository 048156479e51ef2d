// The Voicemate2 schemes end to end: refused on this part through nandjob, and whole jobs on
// devices large enough for their groups, every socket compared with the layout's reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "E2EKit.h"
#include "GeometryJob.h"
#include "Voicemate2Reference.h"

namespace {
const ULONG k33 = 0x33, k41 = 0x41;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- this part

// Both schemes refuse this part's 1,024 blocks at set-up (the language count checked first):
// exit 2 with the report, no device file written.
TEST(Voicemate2Nandjob, RefusedOnThisPart) {
  struct Refusal {
    const char* name;
    ULONG scheme;
    std::map<std::string, ULONG> values;
    const char* message;
  } cases[] = {
      {"three_groups", k33, {}, "Device has 1024 blocks, the Voicemate2 layout needs at least 2037"},
      {"four_languages", k41, {{"Voicemate2 - language cnt", 4}},
       "Device has 1024 blocks, the Voicemate2 layout needs at least 2041"},
      {"five_languages", k41, {{"Voicemate2 - language cnt", 5}},
       "Device has 1024 blocks, the Voicemate2 layout needs at least 2439"},
      {"three_languages", k41, {{"Voicemate2 - language cnt", 3}}, "Parameter out of range: Voicemate2 - language cnt "},
      {"six_languages", k41, {{"Voicemate2 - language cnt", 6}}, "Parameter out of range: Voicemate2 - language cnt "},
      {"no_language_count", k41, {}, "Missing parameter: Voicemate2 - language cnt"},
  };
  for (const Refusal& c : cases) {
    const e2e::Case job{c.name, c.scheme, c.values, e2e::Image(2), {{}, {3}, {}, {}}, {}};
    e2e::RunSchemeJob(job).ExpectRefusedAtSetUp(553, c.message);
  }
}

// ---------------------------------------------------------------- whole jobs

struct Layout {
  const char* name;
  ULONG scheme;
  sim::NandGeometry geo;
  ULONG languages;           // 0x41's count
  std::set<uint32_t> bad[4];  // by DUT - 1
  std::vector<uint32_t> data;  // image blocks with data besides the table blocks
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class Voicemate2Job : public ::testing::TestWithParam<Layout> {
 protected:
  vm2ref::Socket Ref(const Layout& l, int dut) const {
    return vm2ref::Socket{l.scheme == k41, l.geo.blocks, l.languages, l.geo.pages_per_block, l.geo.page_data,
                          l.geo.PageBytes(), l.bad[dut]};
  }
};

// The image: data blocks with a pattern (their mark bytes FF), the group tables of the first
// two groups and the special tables filled with addresses across the layout, FF runs among them.
Bytes MakeImage(const Layout& l, const vm2ref::Socket& ref, std::set<uint32_t>& used) {
  const sim::NandGeometry& g = l.geo;
  std::vector<uint32_t> blocks = l.data;
  std::vector<uint32_t> tables;
  for (const auto& t : ref.Tables())
    if (std::get<0>(t) < ref.GroupStart(2) || std::get<0>(t) < 100) tables.push_back(std::get<0>(t));
  uint32_t top = 66;
  for (uint32_t b : blocks) top = std::max(top, b + 1);
  for (uint32_t b : tables) top = std::max(top, b + 2);
  Bytes img(size_t(top) * g.BlockBytes(), 0xFF);
  auto page_at = [&](uint32_t b, uint32_t p) { return &img[size_t(b) * g.BlockBytes() + size_t(p) * g.PageBytes()]; };
  for (uint32_t b : blocks)
    for (uint32_t p = 0; p < g.pages_per_block; ++p) {
      uint8_t* d = page_at(b, p);
      for (uint32_t i = 0; i < g.PageBytes(); ++i) d[i] = uint8_t(b * 31 + p * 7 + i);
      d[g.page_data] = d[g.page_data + 1] = 0xFF;
    }
  // Addresses of blocks all over the device, in the main area of the first pages.
  for (uint32_t t : tables) {
    for (uint32_t p = 0; p < 2; ++p)
      for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t blk = (t * 13 + p * 101 + i * 37) % (g.blocks + 20);
        if (i % 9 == 4) continue;  // FFFFFFFF
        vm2ref::PutBe(page_at(t, p) + 4 * i, blk * ref.Step() + i);
      }
    // Its check block: some pattern, its mark bytes FF.
    for (uint32_t p = 0; p < g.pages_per_block; ++p) {
      uint8_t* d = page_at(t + 1 + (t >= ref.GroupStart(0) && (t - ref.GroupStart(0)) % 398 < 2), p);
      for (uint32_t i = 0; i < g.page_data; ++i)
        if (d[i] == 0xFF) d[i] = uint8_t(0xC3 ^ i);
    }
  }
  for (uint32_t b = 0; b < top; ++b)
    for (uint32_t p = 0; p < g.pages_per_block && !used.count(b); ++p)
      for (uint32_t i = 0; i < g.PageBytes(); ++i)
        if (page_at(b, p)[i] != 0xFF) {
          used.insert(b);
          break;
        }
  used.insert(65);
  return img;
}

TEST_P(Voicemate2Job, DevicesMatchTheLayout) {
  const Layout& l = GetParam();
  const sim::NandGeometry& g = l.geo;
  geometry::Job job(g);
  sim::SimHost& host = job.prog->host;
  std::set<uint32_t> used;
  const Bytes img = MakeImage(l, Ref(l, 0), used);
  const ULONG ws_blocks = l.scheme == k33 ? 100 : 20 + 30 * l.languages;
  host.SetWorkSpaceSize(size_t(ws_blocks * g.BlockBytes()));
  if (l.scheme == k41) host.SetValue("Voicemate2 - language cnt", l.languages);
  for (int d = 0; d < 4; ++d)
    for (uint32_t b : l.bad[d]) job.prog->nand[d].SetFactoryBad(b);
  ASSERT_TRUE(job.Run(l.scheme, img, {"erase", "program", "verify"})) << job.Errors() << job.Failures();
  for (int d = 1; d <= 4; ++d) ASSERT_FALSE(host.SocketFailed(d)) << "DUT " << d << job.Failures();

  const size_t pb = g.PageBytes();
  auto image_page = [&](uint32_t b, uint32_t p) {
    const size_t at = size_t(b) * g.BlockBytes() + size_t(p) * pb;
    return at < img.size() ? Bytes(img.begin() + long(at), img.begin() + long(at + pb)) : Bytes(pb, 0xFF);
  };
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE(testing::Message() << l.name << " DUT " << d + 1);
    const vm2ref::Socket ref = Ref(l, d);
    // The socket's copies of the table blocks and their check blocks.
    std::map<uint32_t, Bytes> copies;
    auto block_of = [&](uint32_t b) {
      return Bytes(img.begin() + long(size_t(b) * g.BlockBytes()), img.begin() + long(size_t(b + 1) * g.BlockBytes()));
    };
    for (const auto& t : ref.Tables()) {
      const uint32_t tb = std::get<0>(t), cb = std::get<1>(t);
      if (size_t(cb + 1) * g.BlockBytes() > img.size()) continue;
      Bytes copy, check = copies.count(cb) ? copies[cb] : block_of(cb);
      ref.Repoint(block_of(tb), copy, check, std::get<2>(t));
      copies[tb] = copy, copies[cb] = check;
    }
    std::map<uint32_t, uint32_t> holds;  // device block -> image block
    for (uint32_t a : used) {
      const uint32_t dev = ref.Translate(a);
      ASSERT_FALSE(ref.bad.count(dev)) << "image block " << a;
      ASSERT_TRUE(holds.emplace(dev, a).second) << "image blocks " << holds[dev] << " and " << a;
    }
    const Bytes mgmt = ref.ManagementPage();
    for (uint32_t b = 0; b < g.blocks; ++b) {
      if (ref.bad.count(b)) continue;
      const auto h = holds.find(b);
      for (uint32_t p = 0; p < g.pages_per_block; ++p) {
        const uint32_t page = b * g.pages_per_block + p;
        if (h == holds.end()) {
          ASSERT_FALSE(job.prog->nand[d].PageProgrammed(page)) << "block " << b << " page " << p;
          continue;
        }
        const uint32_t a = h->second;
        Bytes want = image_page(a, p);
        if (p == 0 && (a == 0 || a == 65)) want = mgmt;
        else if (copies.count(a)) want.assign(copies[a].begin() + long(p * pb), copies[a].begin() + long((p + 1) * pb));
        if (want == Bytes(pb, 0xFF)) continue;  // an erased page may be left unprogrammed
        ASSERT_EQ(job.Raw(d + 1, b, p), want) << "image block " << a << " on block " << b << " page " << p;
      }
    }
  }
}

sim::NandGeometry Blocks2560() { return {8, 2048, 64, 64, 2560, 50}; }

// Data in every kind of region and bad blocks in them: a fixed region, the dynamic regions, the
// group pairs and areas, the region up to the first group.
const Layout kLayouts[] = {
    {"three_groups", k33, geometry::Blocks2048(), 0,
     {{}, {1, 66, 200, 525, 600}, {70, 79, 450, 520, 922, 990}, {63, 81, 150, 513, 526, 927}},
     {0, 1, 5, 64, 66, 67, 70, 78, 80, 81, 100, 193, 300, 448, 449, 512, 513, 520, 523, 530, 600, 700, 921, 925, 991}},
    {"four_languages", k41, geometry::Blocks2048(), 4,
     {{}, {65, 82, 130, 386, 456, 460}, {1, 79, 86, 450, 527, 854}, {66, 120, 449, 458, 530, 856}},
     {0, 2, 64, 65, 66, 70, 79, 83, 87, 100, 129, 384, 385, 448, 449, 455, 460, 527, 600, 853, 860}},
    {"five_languages", k41, Blocks2560(), 5,
     {{}, {65, 81, 572, 640}, {2, 80, 129, 570, 571, 968}, {88, 385, 573, 639, 969}},
     {0, 1, 65, 67, 83, 87, 129, 200, 449, 569, 574, 640, 700, 967, 970}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, Voicemate2Job, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

}  // namespace
