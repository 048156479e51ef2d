// Whole jobs with the MLC skip schemes on four sockets whose devices carry different factory bad
// blocks: every device is compared byte by byte with the skip rule and the pages the scheme
// leaves out (SkipReference.h), and a page left out is shown never programmed: a program fault
// on it fails nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "GeometryJob.h"
#include "SimFixture.h"
#include "tools/E2EKit.h"
#include "tools/SkipReference.h"

using e2e::kBlockBytes;
using e2e::kPage;
using e2e::kPages;
using skipref::kData;

namespace {

// Spare bytes 0 to 9 stay erased: no image page carries a mark.
e2e::Bytes Image(uint32_t blocks) { return e2e::Image(blocks, {}, 10); }

const std::set<uint32_t> kBad[4] = {{1, 2}, {3}, {}, {5, 6, 1023}};

// The device the skip rule leaves for a socket, with the scheme's pages left out.
e2e::Device Placed(int s, const e2e::Bytes& image) {
  skipref::Contents before;
  for (uint32_t b : kBad[s - 1]) skipref::AddMark(before, {b, {0}});
  const std::vector<bool> program(image.size() / kBlockBytes, true);
  return skipref::Expected(before, kBad[s - 1], skipref::Placement(kBad[s - 1], program));
}

class MlcJob : public SimFixture {
 protected:
  // A program fault on every socket at device block `block`, page `page`.
  void FailProgramEverywhere(uint32_t block, uint32_t page) {
    for (int s = 1; s <= 4; ++s) sim::DeviceOfSocket(*prog, s).FailProgram(block, int(page));
  }
  void ExpectUnprogrammed(const e2e::Outcome& r, const std::function<e2e::Device(int)>& want) {
    for (int s = 1; s <= 4; ++s) skipref::ExpectLeftOutPagesUnprogrammed(r.Device(s), want(s), "Skt" + std::to_string(s));
  }
};

// ---------------------------------------------------------------- fixed pages of image block 0

struct FixedCase {
  const char* name;
  ULONG scheme;
  std::vector<uint32_t> left_out;  // pages of image block 0 on the part's 64 pages
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

const FixedCase kFixed[] = {
    {"mlc", 0x62, skipref::MlcLeftOutPages(0x62)},
    {"mlc2", 0x8A, skipref::MlcLeftOutPages(0x8A)},
    {"mlc4", 0xB0, skipref::MlcLeftOutPages(0xB0)},
    {"mlc5", 0xBA, skipref::MlcLeftOutPages(0xBA)},
};

class MlcFixedJobs : public MlcJob, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(MlcFixedJobs, LeftOutPagesOfImageBlock0StayErasedAndUnprogrammed) {
  const FixedCase& c = GetParam();
  const e2e::Case job{c.name, c.scheme, {}, Image(6), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  // Image block 0 lands on device block 0 on every socket; a fault on a page left out is never met.
  for (uint32_t p : c.left_out) FailProgramEverywhere(0, p);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  const auto want = [&](int s) {
    e2e::Device d = Placed(s, job.image);
    skipref::LeaveErased(d, 0, c.left_out);
    return d;
  };
  r.ExpectEverySocket(want);
  ExpectUnprogrammed(r, want);
  r.ExpectNoDoublePrograms();
}

INSTANTIATE_TEST_SUITE_P(Classes, MlcFixedJobs, ::testing::ValuesIn(kFixed));

// A program fault on a page the scheme does program fails that socket alone: the faults above
// are met only if the page is programmed.
TEST_F(MlcJob, AProgramFaultOnAProgrammedPageFailsItsSocket) {
  const e2e::Case job{"mlc_fault", 0x62, {}, Image(4), {}, {}};
  sim::DeviceOfSocket(*prog, 2).FailProgram(0, 6);
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectSockets([](int s) { return s != 2; });
}

// Through the runner: the same devices, file for file.
TEST(MlcNandjob, LeftOutPagesStayErased) {
  const e2e::Case job{"mlc2_nandjob", 0x8A, {}, Image(3), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  const e2e::Outcome r = e2e::RunSchemeJob(job);
  ASSERT_EQ(r.run->exit_code, 0);
  r.ExpectNoOperationError();
  r.ExpectEverySocket([&](int s) {
    e2e::Device d = Placed(s, job.image);
    skipref::LeaveErased(d, 0, {4, 5, 6, 7, 8, 9});
    return d;
  });
}

// ---------------------------------------------------------------- blank pages (MLC3)

// An image whose blocks 1 and 3 hold blank pages 0, 10 and 63, and whose block 1 page 11 is blank
// but for one spare byte.
e2e::Bytes BlankPagesImage() {
  e2e::Bytes img = Image(5);
  for (uint32_t b : {1u, 3u})
    for (uint32_t p : {0u, 10u, 63u}) std::fill_n(img.begin() + long(b * kBlockBytes + p * kPage), kPage, 0xFF);
  const size_t page11 = 1 * kBlockBytes + 11 * kPage;
  std::fill_n(img.begin() + long(page11), kPage, 0xFF);
  img[page11 + kData + 40] = 0xFE;
  return img;
}

TEST_F(MlcJob, Mlc3LeavesBlankPagesUnprogrammedAndProgramsAPageWithOneSpareByte) {
  const e2e::Case job{"mlc3", 0x8B, {}, BlankPagesImage(), {kBad[0], kBad[1], kBad[2], kBad[3]}, {}};
  const auto want = [&](int s) {
    e2e::Device d = Placed(s, job.image);
    skipref::LeaveBlankPagesErased(d, e2e::PagesOf(job.image));
    return d;
  };
  // A fault on every blank page where it lands: none is met.
  for (int s = 1; s <= 4; ++s)
    for (const auto& h : want(s).holds)
      for (uint32_t p = 0; p < kPages; ++p)
        if (want(s).erased_pages.count(h.second * kPages + p))
          sim::DeviceOfSocket(*prog, s).FailProgram(h.first, int(p));
  const e2e::Outcome r = e2e::RunSchemeJob(job, *prog);
  r.ExpectNoOperationError();
  r.ExpectSockets([](int) { return true; });
  ASSERT_EQ(want(1).erased_pages, (std::set<uint32_t>{kPages + 0, kPages + 10, kPages + 63, 3 * kPages + 0,
                                                       3 * kPages + 10, 3 * kPages + 63}));
  r.ExpectEverySocket(want);
  ExpectUnprogrammed(r, want);
  // The page with one spare byte set was programmed where image block 1 landed.
  EXPECT_TRUE(r.Device(1).PageProgrammed(3 * kPages + 11));
  EXPECT_EQ(e2e::ReadPage(r.Device(1), 3 * kPages + 11), e2e::ImagePage(job.image, 1, 11));
  const std::string console = prog->platform.Console();
  for (const char* line : {"Page Skip on Blk = 1, Page = 0\n", "Page Skip on Blk = 1, Page = 10\n",
                           "Page Skip on Blk = 3, Page = 63\n"})
    EXPECT_NE(console.find(line), std::string::npos) << line;
  EXPECT_EQ(console.find("Page Skip on Blk = 1, Page = 11\n"), std::string::npos);
}

// A read job receives every page: the blank pages read back as 0xFF into the host's image.
TEST_F(MlcJob, Mlc3ReadJobsReceiveEveryPage) {
  e2e::Case job{"mlc3_read", 0x8B, {}, BlankPagesImage(), {}, {}};
  sim::JobPlan plan = e2e::PlanOf(job);
  plan.ops = {"erase", "program", "read"};
  plan.sockets = {1};
  prog->platform.ClearConsole();
  const sim::JobResult r = sim::SimJob(*prog).Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  ASSERT_EQ(r.read_out.size(), job.image.size());
  EXPECT_TRUE(r.read_out == job.image);
}

// A read job with a fixed-page scheme receives the pages left out too: erased, they read as 0xFF.
TEST_F(MlcJob, MlcReadJobsReceiveThePagesLeftOut) {
  const e2e::Case job{"mlc_read", 0x62, {}, Image(3), {}, {}};
  sim::JobPlan plan = e2e::PlanOf(job);
  plan.sockets = {1};
  plan.ops = {"erase", "program", "read"};
  const sim::JobResult r = sim::SimJob(*prog).Run(plan);
  for (const auto& o : r.ops) EXPECT_FALSE(o.error) << o.op << ": " << o.code << " " << o.message;
  ASSERT_EQ(r.read_out.size(), job.image.size());
  e2e::Bytes want = job.image;
  std::fill_n(want.begin() + 2 * kPage, 4 * kPage, 0xFF);  // pages 2 to 5 of image block 0
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(r.read_out[i], want[i]) << "block " << i / kBlockBytes << " page " << (i % kBlockBytes) / kPage;
}

// ---------------------------------------------------------------- other geometries

struct GeometryCase {
  const char* name;
  ULONG scheme;
  sim::NandGeometry geo;
  std::vector<uint32_t> fixed;   // pages of image block 0 left out
  bool blank = false;            // blank pages left out (the image has some in block 1)
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

const sim::NandGeometry k128Pages = {8, 2048, 64, 128, 1024, 20};

const GeometryCase kGeometryCases[] = {
    {"mlc_128_pages", 0x62, k128Pages, {2, 3, 4, 5, 126, 127}},
    {"mlc2_128_pages", 0x8A, k128Pages, {4, 5, 6, 7, 8, 9, 126, 127}},
    {"mlc5_x16", 0xBA, geometry::X16(), {4, 5, 6, 7, 8, 9}},
    {"mlc3_x16", 0x8B, geometry::X16(), {}, true},
    {"mlc3_128_pages", 0x8B, k128Pages, {}, true},
};

class MlcGeometryJobs : public ::testing::TestWithParam<GeometryCase> {};

// Every device holds the image page for page (no bad blocks: image block b on device block b),
// but for the pages left out, which are erased and never programmed. On x16 the blank test
// covers the whole page: a page blank but for one byte in its second half, or in its spare
// area, is programmed.
TEST_P(MlcGeometryJobs, LeftOutPagesStayUnprogrammed) {
  const GeometryCase& c = GetParam();
  geometry::Job job(c.geo);
  const uint32_t pages = c.geo.pages_per_block, bytes = c.geo.PageBytes();
  std::vector<uint8_t> image(size_t(3) * pages * bytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / bytes);
  for (size_t pg = 0; pg < size_t(3) * pages; ++pg)  // spare bytes 0 and 1 erased: no mark
    std::fill_n(image.begin() + long(pg * bytes + c.geo.page_data), 2, 0xFF);
  const auto at = [&](uint32_t b, uint32_t p) { return image.begin() + long((size_t(b) * pages + p) * bytes); };
  std::set<uint32_t> blank = {1 * pages + 0, 1 * pages + 20, 1 * pages + pages - 1};
  for (uint32_t pg : blank) std::fill_n(at(pg / pages, pg % pages), bytes, 0xFF);
  std::fill_n(at(1, 21), bytes, 0xFF);
  *(at(1, 21) + bytes - 1) = 0xFE;  // the last spare byte
  std::fill_n(at(1, 22), bytes, 0xFF);
  *(at(1, 22) + bytes * 3 / 4) = 0x00;  // main area, second half of the page
  std::set<uint32_t> left_out = c.blank ? blank : std::set<uint32_t>(c.fixed.begin(), c.fixed.end());
  ASSERT_TRUE(job.Run(c.scheme, image)) << job.Errors() << job.Failures();
  for (int d = 1; d <= 4; ++d)
    for (uint32_t pg = 0; pg < 3 * pages; ++pg) {
      const bool out = left_out.count(pg) != 0;
      const std::vector<uint8_t> want = out ? std::vector<uint8_t>(bytes, 0xFF)
                                            : std::vector<uint8_t>(at(pg / pages, pg % pages), at(pg / pages, pg % pages) + bytes);
      ASSERT_EQ(job.prog->nand[d - 1].PageProgrammed(pg), !out) << "DUT" << d << " page " << pg;
      ASSERT_TRUE(job.Raw(d, pg / pages, pg % pages) == want) << "DUT" << d << " page " << pg;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MlcGeometryJobs, ::testing::ValuesIn(kGeometryCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

}  // namespace
