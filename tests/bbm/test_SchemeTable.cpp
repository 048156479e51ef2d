// The tests every registered scheme passes, one row of tests/bbm/SchemeTable.cpp each.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BbmFixture.h"
#include "SchemeTable.h"
#include "lm/LM_Phapi.h"
#include "nand/PowerFixture.h"

namespace {
std::string FileOf(BadBlockMgr::BB_QUERY_FUNC q) {
  void* v = nullptr;
  return q && q(BadBlockMgr::BB_QUERY_FILE_NAME, &v) && v ? static_cast<const char*>(v) : "";
}
ULONG IdOf(BadBlockMgr::BB_QUERY_FUNC q) {
  void* v = nullptr;
  EXPECT_TRUE(q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &v));
  return ULONG(reinterpret_cast<uintptr_t>(v));
}
std::string RowName(const ::testing::TestParamInfo<SchemeRow>& info) {
  char id[8];
  std::snprintf(id, sizeof id, "%02X", unsigned(info.param.id));
  return std::string("id") + id;
}
}  // namespace

// The table and the registry hold the same schemes (the test schemes of other suites aside).
TEST(SchemeTable, EverySchemeOfTheSystemHasARow) {
  std::set<ULONG> rows;
  for (const SchemeRow& r : SchemeTable()) EXPECT_TRUE(rows.insert(r.id).second) << "two rows for " << r.id;
  std::set<ULONG> registered;
  for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
    BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBSchemeAt(i);
    // Some registry file names carry the target's relative path ("..\\BBMgr_ICERA").
    std::string file = FileOf(q);
    if (file.rfind("..\\", 0) == 0) file.erase(0, 3);
    if (file.rfind("BBMgr_", 0) == 0) registered.insert(IdOf(q));
  }
  EXPECT_EQ(rows, registered);
}

class EveryScheme : public BbmFixture, public ::testing::WithParamInterface<SchemeRow> {
 protected:
  void SetParams() {
    for (const auto& p : GetParam().params) host().SetValue(p.first, p.second);
    if (GetParam().host_setup) GetParam().host_setup(host());
  }
  BadBlockMgr::BB_SCHEME_PARAMS RowParams() {
    return GetParam().geometry ? geometry::SchemeParams(GetParam().geometry(), &host()) : Params();
  }
};

TEST_P(EveryScheme, IsRegisteredUnderItsNumberNameFileAndClass) {
  const SchemeRow& r = GetParam();
  ExpectRegistered(r.id, r.name, r.file);
  ASSERT_NE(mgr, nullptr);
  EXPECT_STREQ(mgr->m_scheme_class, r.cls);
}

TEST_P(EveryScheme, DestructorLinesAndNothingLeftBehind) {
  SetParams();
  const int live = LM_Phapi::AlignedBufLiveCount();
  const size_t mem = host().MemLiveBlocks();
  ASSERT_NE(MakeInitialized(GetParam().id, RowParams()), nullptr);
  ASSERT_TRUE(host().Exceptions().empty()) << host().Exceptions().back().message;
  platform().ClearConsole();
  Release();
  EXPECT_EQ(platform().Console(), GetParam().dtor);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
  EXPECT_EQ(host().MemLiveBlocks(), mem);
}

// Every parameter a scheme declares mandatory, dropped in turn from a job that otherwise sets
// up: the set-up stops with error 553 naming it, before any device is touched.
class MandatoryParameters : public PowerFixture, public ::testing::WithParamInterface<SchemeRow> {};

TEST_P(MandatoryParameters, EachMissingOneStopsTheJobByName) {
  const SchemeRow& r = GetParam();
  BadBlockMgr::BB_QUERY_FUNC q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(r.id), &q));
  const std::vector<const BBParamDecl*> decls = BadBlockMgr::SchemeParams(q);
  ASSERT_FALSE(decls.empty());
  auto set_all = [&] {
    host().SetValue("Bad block handling type", r.id);
    for (const auto& p : r.params) host().SetValue(p.first, p.second);
    if (r.host_setup) r.host_setup(host());
  };
  if (r.geometry && !r.refused_on_part) {
    // Set up only on its own geometry, not on this part: a scheme without mandatory parameters.
    for (const BBParamDecl* d : decls) EXPECT_FALSE(d->m_mandatory) << d->m_name;
    return;
  }
  set_all();
  if (r.refused_on_part) {
    EXPECT_FALSE(Create());
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->code, r.refused_code);
    EXPECT_EQ(LastError()->message, r.refused_on_part);
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(Dut(k).Reads() + Dut(k).Programs() + Dut(k).Erases(), 0u) << "DUT " << k;
  } else {
    ASSERT_TRUE(Create()) << (LastError() ? LastError()->message : "");
  }
  Destroy();
  for (const BBParamDecl* d : decls) {
    if (!d->m_mandatory) continue;
    SCOPED_TRACE(d->m_name);
    set_all();
    host().ClearValue(d->m_name);
    EXPECT_FALSE(Create());
    ASSERT_NE(LastError(), nullptr);
    EXPECT_EQ(LastError()->code, 553u);
    EXPECT_EQ(LastError()->message,
              d->m_missing_text ? std::string(d->m_missing_text) : "Missing parameter: " + std::string(d->m_name));
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(Dut(k).Reads() + Dut(k).Programs() + Dut(k).Erases(), 0u) << "DUT " << k;
    Destroy();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryScheme, ::testing::ValuesIn(SchemeTable()), RowName);
INSTANTIATE_TEST_SUITE_P(Rows, MandatoryParameters, ::testing::ValuesIn(SchemeTable()), RowName);
