#include "bbm/SchemeReferencesNfc.h"

#include <string>
#include <vector>

#include "tools/NfcReference.h"
#include "tools/ReplaceReference.h"

namespace rowref {

namespace {
// "QMP Partition 1" on, up to the first absent one.
std::vector<nfcref::Partition> PartitionsOf(const sim::JobPlan& plan) {
  std::vector<nfcref::Partition> parts;
  for (unsigned n = 1; n <= 16; ++n) {
    const std::string pre = "QMP Partition " + std::to_string(n);
    const uint32_t start = uint32_t(plan.values.at(pre + " Start"));
    if (start == 0xFFFFFFFFu) break;
    parts.push_back({start, uint32_t(plan.values.at(pre + " End")), uint32_t(plan.values.at(pre + " Length"))});
  }
  return parts;
}

bool ValueSet(const sim::JobPlan& plan, const char* name) {
  const auto v = plan.values.find(name);
  return v != plan.values.end() && v->second != 0;
}
}  // namespace

e2e::Device NfcPartitionTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  const std::vector<nfcref::Partition> parts = PartitionsOf(plan);
  // With "BBT Enabled" the image brings the tables: the last partition skips as the others.
  const bool image_tables = ValueSet(plan, "BBT Enabled");
  nfcref::Scheme scheme = nfcref::NO_TABLE;
  if (plan.scheme == 0xad) scheme = nfcref::IMX_ECC;
  if ((plan.scheme == 0xdc || plan.scheme == 0xea) && !image_tables) scheme = nfcref::IMX35;
  if (plan.scheme == 0xfc) scheme = nfcref::IMX25;
  nfcref::Device want = nfcref::Expect(scheme, parts, bad, socket);
  const uint32_t top = nfcref::kTop * nfcref::kPages;
  if (want.fail_line.empty() && scheme == nfcref::IMX_ECC) {
    // The table is laid over the image's placeholder page: an image without the top block has
    // none, and the host programs nothing there.
    if (e2e::UsedBlocks(plan.image).count(nfcref::kTop))
      want.pages[top] = nfcref::TableD(bad, e2e::ImagePage(plan.image, nfcref::kTop, 0).data());
    else
      want.pages.erase(top);
  }
  if (want.fail_line.empty() && scheme == nfcref::IMX35 && plan.scheme == 0xea) {
    want.pages[top] = nfcref::TableAMecc(true, bad);
    want.pages[top - nfcref::kPages] = nfcref::TableAMecc(false, bad);
  }
  return nfcref::DeviceOf(want, bad);
}

e2e::Device NfcControllerMarked(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  // Bad to these schemes: the factory bad blocks with the controller's mark (spare byte 53) on
  // pages 0 and 1 as well; the others are good to them and keep their factory marks.
  std::set<uint32_t> seen;
  for (uint32_t b : bad) {
    unsigned marked = 0;
    for (const auto& m : plan.faults[size_t(socket - 1)].marks)
      marked += m.block == b && m.page < 2 && m.offset == 2048 + 53 && m.bytes == std::vector<uint8_t>{0x00};
    if (marked >= 2) seen.insert(b);
  }
  const std::vector<nfcref::Partition> parts = PartitionsOf(plan);
  nfcref::Device want =
      plan.scheme == 0xa0 ? nfcref::ExpectLinBBT(parts, seen, socket) : nfcref::ExpectSkipping(parts, seen, socket);
  const bool passed = want.fail_line.empty();
  if (!passed) want.holds.clear();
  e2e::Device d = nfcref::WithMarkedBad(nfcref::DeviceOf(want, seen), passed);
  for (uint32_t b : bad)
    if (!seen.count(b)) d.bad.insert(b);
  return d;
}

e2e::Device UbootTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int socket) {
  return nfcref::DeviceOf(nfcref::ExpectUboot(PartitionsOf(plan), bad, socket), bad);
}

e2e::Device WspTables(const sim::JobPlan& plan, const std::set<uint32_t>& bad, int) {
  return replref::Wsp(e2e::PagesOf(plan.image), e2e::UsedBlocks(plan.image), bad,
                      uint32_t(plan.values.at("Bad Block Table Size")), uint32_t(plan.values.at("Bit Mask Table Size")))
      .dev;
}

}  // namespace rowref
