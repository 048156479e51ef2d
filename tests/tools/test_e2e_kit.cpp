// The end-to-end kit's comparison: a device that differs from its reference in one byte, in a
// factory mark, in a block's place or in a kept block fails the test; one that matches passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "E2EKit.h"

namespace {

using e2e::Bytes;

// The devices live outside the statements the failure checks run.
struct KitDevices {
  Bytes img = e2e::Image(3, {1});
  sim::SimNand dev;
  e2e::Device want;
  KitDevices() {
    // Image block 0 in block 0, image block 2 in block 5, block 3 factory bad, block 7 kept.
    want.holds = {{0, 0}, {5, 2}};
    want.bad = {3};
    want.pages[2 * e2e::kPages + 1] = Bytes(e2e::kPage, 0x11);
    Bytes kept(e2e::kPage, 0x5A);
    want.kept[7] = std::vector<Bytes>(e2e::kPages, Bytes(e2e::kPage, 0xFF));
    want.kept[7][4] = kept;
    for (uint32_t p = 0; p < e2e::kPages; ++p) {
      dev.WriteRaw(p, e2e::ImagePage(img, 0, p).data());
      dev.WriteRaw(5 * e2e::kPages + p, (p == 1 ? Bytes(e2e::kPage, 0x11) : e2e::ImagePage(img, 2, p)).data());
    }
    dev.SetFactoryBad(3);
    dev.WriteRaw(7 * e2e::kPages + 4, kept.data());
  }
};
KitDevices& Kit() {
  static KitDevices k;
  return k;
}
void Compare() { e2e::ExpectDevice(Kit().dev, Kit().want, Kit().img, "kit"); }

TEST(E2EKit, MatchingDevicePasses) { Compare(); }

TEST(E2EKit, OneWrongByteFails) {
  Bytes page = e2e::ReadPage(Kit().dev, 5 * e2e::kPages + 9);
  const Bytes good = page;
  page[100] ^= 0x01;
  Kit().want.pages[2 * e2e::kPages + 9] = page;  // the reference says otherwise for one byte
  EXPECT_FATAL_FAILURE(Compare(), "kit block 5 page 9 should be the built page of image block 2; byte 100");
  Kit().want.pages.erase(2 * e2e::kPages + 9);
  EXPECT_EQ(e2e::ReadPage(Kit().dev, 5 * e2e::kPages + 9), good);
}

TEST(E2EKit, MarkBlockPlaceAndKeptBlockAreChecked) {
  Kit().want.bad = {};
  EXPECT_FATAL_FAILURE(Compare(), "kit block 3 page 0 should be erased; byte 2048");
  Kit().want.bad = {3};
  Kit().want.holds = {{0, 0}, {6, 2}};
  EXPECT_FATAL_FAILURE(Compare(), "kit block 5 page 0 should be erased");
  Kit().want.holds = {{0, 0}, {5, 2}};
  Kit().want.kept[7][4] = Bytes(e2e::kPage, 0xFF);
  EXPECT_FATAL_FAILURE(Compare(), "kit block 7 page 4 should be kept as it was");
  Kit().want.kept[7][4] = Bytes(e2e::kPage, 0x5A);
  Compare();
}

// A placement turns into the blocks it holds; one on a bad block is the reference's mistake.
TEST(E2EKit, PlacementOnABadBlockFails) {
  std::vector<long> image_of(8, -1);
  image_of[2] = 0;
  const e2e::Device d = e2e::Placed(image_of, {5});
  EXPECT_EQ(d.holds, (std::map<uint32_t, uint32_t>{{2, 0}}));
  image_of[5] = 1;
  EXPECT_NONFATAL_FAILURE(e2e::Placed(image_of, {5}), "the reference puts data on bad block 5");
}

}  // namespace
