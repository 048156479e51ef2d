#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <typeinfo>

#include "BbmFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "lm/LM_Phapi.h"

class RegistryTest : public BbmFixture {};

namespace {
ULONG IdOf(BadBlockMgr::BB_QUERY_FUNC q) {
  void* v = nullptr;
  EXPECT_TRUE(q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &v));
  return ULONG(reinterpret_cast<uintptr_t>(v));
}
}  // namespace

// Holds for every scheme that registers, however many there are.
TEST_F(RegistryTest, EveryIdIsUniqueAndBuildsItsOwnClass) {
  const int n = BadBlockMgr::NumBBSchemes();
  ASSERT_GE(n, 2);
  std::set<ULONG> ids;
  for (int i = 0; i < n; ++i) {
    BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBSchemeAt(i);
    ASSERT_NE(q, nullptr);
    const ULONG id = IdOf(q);
    SCOPED_TRACE("scheme ID 0x" + std::to_string(id));
    EXPECT_TRUE(ids.insert(id).second) << "duplicate ID";

    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    void* file = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    EXPECT_NE(std::string(static_cast<const char*>(file)), "");

    // The scheme's own Construct, for the class to compare with.
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* direct = nullptr;
    ASSERT_TRUE(Run([&] { ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &direct)); }));
    ASSERT_NE(direct, nullptr);
    const std::type_info& cls = typeid(*direct);
    direct->DeleteObj();

    const int live = LM_Phapi::AlignedBufLiveCount();
    host().ClearLogs();
    ASSERT_NE(Make(id), nullptr) << (host().Exceptions().empty() ? "" : host().Exceptions().back().message);
    EXPECT_TRUE(typeid(*mgr) == cls);
    ASSERT_FALSE(host().EventLog().empty());
    EXPECT_EQ(host().EventLog().back(), std::string("Bad blocking scheme = ") + name);
    Release();
    EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
  }
}

TEST_F(RegistryTest, NoneAndSkipAreRegisteredByNumber) {
  struct Case {
    ULONG id;
    const char* name;
    const char* file;
    const std::type_info& cls;
  } cases[] = {{0x0, "None", "BBMgr_None", typeid(BBMgr_None)},
               {0x1, "Skip Bad Blocks", "BBMgr_Skip", typeid(BBMgr_Skip)}};
  for (const Case& c : cases) {
    ExpectRegistered(c.id, c.name, c.file);
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(typeid(*mgr) == c.cls);
  }
}

TEST_F(RegistryTest, UnknownQuestionLeavesTheSlotAlone) {
  BadBlockMgr::BB_QUERY_FUNC q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
  void* v = &q;
  EXPECT_FALSE(q(BadBlockMgr::BB_SUPPORT_QUERY_E(4), &v));
  EXPECT_EQ(v, static_cast<void*>(&q));
  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7FFFFFFF, &q));
  EXPECT_EQ(q, nullptr);
}

// The 13 values land in the members of the same name; the five die/area values are distinct
// because the members hold them in another order than the arguments.
TEST_F(RegistryTest, ConstructionPassesEveryValueToItsMember) {
  BadBlockMgr::BB_SCHEME_PARAMS p{1000, 900, 32, 17, 1024, 32, &host(), 16, 111, 222, 333, 444, 555};
  ASSERT_NE(Make(1, p), nullptr);
  EXPECT_EQ(mgr->m_dev_blocks, 1000u);
  EXPECT_EQ(mgr->m_img_blocks, 900u);
  EXPECT_EQ(mgr->m_pages_per_blk, 32u);
  EXPECT_EQ(mgr->m_blk_bad_max, 17u);
  EXPECT_EQ(mgr->m_page_size, 1024u);
  EXPECT_EQ(mgr->m_spare_sz, 32u);
  EXPECT_EQ(mgr->m_flashapi_p, &host());
  EXPECT_EQ(mgr->m_data_width, 16u);
  EXPECT_EQ(mgr->m_die_avail_start, 111u);
  EXPECT_EQ(mgr->m_die_img_start, 222u);
  EXPECT_EQ(mgr->m_die_avail_end, 333u);
  EXPECT_EQ(mgr->m_die_img_end, 444u);
  EXPECT_EQ(mgr->m_dev_avail_size, 555u);
  EXPECT_EQ(mgr->m_bad_blk_mark_offset, 0u);
  EXPECT_FALSE(mgr->m_initialized);
  EXPECT_EQ(mgr->m_spare_area_used, 0u);
}

struct ConstructErrorCase {
  const char* param;        // parameter name given to Construct (null: the default)
  const char* set_name;     // parameter the host holds (null: none)
  ULONG value;
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const ConstructErrorCase& c) { return os << c.message; }

class ConstructErrors : public RegistryTest, public ::testing::WithParamInterface<ConstructErrorCase> {};

TEST_P(ConstructErrors, ReportedThroughTheHost) {
  const ConstructErrorCase& c = GetParam();
  if (c.set_name) host().SetValue(c.set_name, c.value);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  BadBlockMgr* got = nullptr;
  EXPECT_FALSE(Run([&] { got = BadBlockMgr::Construct(&p, c.param); }));
  EXPECT_EQ(got, nullptr);
  ExpectLastError(553, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConstructErrors,
    ::testing::Values(
        ConstructErrorCase{nullptr, nullptr, 0, "Missing parameter: Bad block handling type"},
        ConstructErrorCase{nullptr, "Bad block handling type", 2, "Unsupported Bad block handling type ID=0x 2"},
        ConstructErrorCase{nullptr, "Bad block handling type", 0x1ab, "Unsupported Bad block handling type ID=0x1AB"},
        ConstructErrorCase{"My BB type", "My BB type", 0x34, "Unsupported My BB type ID=0x34"},
        ConstructErrorCase{"My BB type", "Bad block handling type", 1, "Missing parameter: My BB type"}));

TEST_F(RegistryTest, ParameterNameLongerThanItsBufferIsCut) {
  const std::string longname(150, 'n');
  host().SetValue(longname.substr(0, 99), 1);
  BadBlockMgr::BB_SCHEME_PARAMS p = Params();
  ASSERT_TRUE(Run([&] { mgr = BadBlockMgr::Construct(&p, longname.c_str()); }));
  ASSERT_NE(mgr, nullptr);
  EXPECT_TRUE(typeid(*mgr) == typeid(BBMgr_Skip));
}

TEST_F(RegistryTest, ListingPrintsEveryScheme) {
  platform().ClearConsole();
  EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::NumBBSchemes());
  const std::string& out = platform().Console();
  EXPECT_EQ(out.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
  EXPECT_NE(out.find("    None                          \tID=0x 0  FileName=BBMgr_None          \n"), std::string::npos);
  EXPECT_NE(out.find("    Skip Bad Blocks               \tID=0x 1  FileName=BBMgr_Skip          \n"), std::string::npos);
  EXPECT_EQ(out.find("Error querying"), std::string::npos);
}

TEST_F(RegistryTest, DeleteObjRunsEveryDestructorAndFreesTheArenaPiece) {
  const int live = LM_Phapi::AlignedBufLiveCount();
  ASSERT_NE(MakeInitialized(1), nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live + 1);
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, mgr);
  platform().ClearConsole();
  Release();
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), live);
  EXPECT_EQ(platform().Console(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}
