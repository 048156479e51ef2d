#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "SimFixture.h"
#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"

namespace {

DEVPARMS MakeParms() {
  DEVPARMS p{};
  p.NumSectors = 1024;
  p.Vcc1 = 330;
  p.Vcc2 = 800;
  p.Vcc3 = 300;
  return p;
}

// A NAND-kind object of the chain that leaves every operation to the defaults.
class ChainAlg : public FlashAlg64 {
 public:
  ChainAlg(DEVPARMS* p, bool* destroyed) : FlashAlg64(p, nullptr, nullptr), m_destroyed(destroyed) {}
  ~ChainAlg() override { *m_destroyed = true; }
  void SetType(ULONG t) { m_AlgoType = t; }
  void SetAPIType(PROG_API_TYPE_E t) { m_APIType = t; }

 private:
  bool* m_destroyed;
};

}  // namespace

class AlgChainTest : public SimFixture {
 protected:
  DEVPARMS parms = MakeParms();
  bool destroyed = false;
};

struct DefaultCase {
  const char* name;
  std::function<int(FlashAlg64&)> op;
  const char* source;
};

TEST_F(AlgChainTest, UnimplementedOperationsReportError33) {
  const DefaultCase cases[] = {
      {"PowerUp", [](FlashAlg64& a) { return a.PowerUp(); }, "include\\FlashAlg64"},
      {"PowerDown", [](FlashAlg64& a) { return a.PowerDown(); }, "include\\FlashAlg64"},
      {"IDCheck", [](FlashAlg64& a) { return a.IDCheck(); }, "include\\FlashAlg64"},
      {"BlankCheck", [](FlashAlg64& a) { return a.BlankCheck(); }, "include\\FlashAlg64"},
      {"Erase", [](FlashAlg64& a) { return a.Erase(); }, "include\\FlashAlg64"},
      {"Protect", [](FlashAlg64& a) { return a.Protect(); }, "include\\FlashAlg64"},
      {"Program()", [](FlashAlg64& a) { return a.Program(); }, "include\\FlashAlg"},
      {"Verify()", [](FlashAlg64& a) { return a.Verify(); }, "include\\FlashAlg"},
      {"Read()", [](FlashAlg64& a) { return a.Read(); }, "include\\FlashAlg"},
      {"Program(info)", [](FlashAlg64& a) { ImagePageInfo i{}; return a.Program(i); }, "include\\FlashAlg64"},
      {"Verify(info)", [](FlashAlg64& a) { ImagePageInfo i{}; return a.Verify(i); }, "include\\FlashAlg64"},
      {"Read(info)", [](FlashAlg64& a) { ImagePageInfo i{}; return a.Read(i); }, "include\\FlashAlg64"},
      {"VerifySecProt", [](FlashAlg64& a) { return a.VerifySecProt(); }, "include\\FlashAlg64"},
      {"ReadSecProt", [](FlashAlg64& a) { return a.ReadSecProt(); }, "include\\FlashAlg64"},
      {"Function1", [](FlashAlg64& a) { return a.Function1(nullptr, 0); }, "include\\FlashAlg64"},
      {"Op3", [](FlashAlg64& a) { return a.Op3(nullptr, 0); }, "include\\FlashAlg64"},
      {"EraseBlock", [](FlashAlg64& a) { return a.EraseBlock(1); }, "include\\FlashAlg64"},
      {"ProtectBlock", [](FlashAlg64& a) { return a.ProtectBlock(1); }, "include\\FlashAlg64"},
  };
  ChainAlg alg(&parms, &destroyed);
  alg.ProgApiPtrSet(&host());
  for (const auto& c : cases) {
    host().ClearLogs();
    EXPECT_EQ(host().Call(c.name, [&] { return c.op(alg); }), -1) << c.name;
    ASSERT_EQ(host().Exceptions().size(), 1u) << c.name;
    EXPECT_EQ(host().Exceptions()[0].code, 33u) << c.name;
    EXPECT_FALSE(host().Exceptions()[0].has_message) << c.name;
    EXPECT_EQ(host().Exceptions()[0].source, c.source) << c.name;
  }
}

TEST_F(AlgChainTest, FlashAlgDefaultsUseTheirOwnSourceName) {
  struct Plain : FlashAlg {
    explicit Plain(DEVPARMS* p) : FlashAlg(p, nullptr, nullptr) {}
  } alg(&parms);
  alg.ProgApiPtrSet(&host());
  host().Call("PowerUp", [&] { return alg.PowerUp(); });
  host().Call("Erase", [&] { return alg.Erase(); });
  ASSERT_EQ(host().Exceptions().size(), 2u);
  EXPECT_EQ(host().Exceptions()[0].source, "include\\FlashAlg");
  EXPECT_EQ(host().Exceptions()[1].code, 33u);
  EXPECT_EQ(alg.GetNumSectors(), 1024u);
  EXPECT_EQ(alg.AlgoTypeGet(), ULONG(AlgorithmTypes::ALGO_TYPE_FLASH));
  EXPECT_EQ(alg.APITypeGet(), PROG_API_TYPE_FLASH);
}

TEST_F(AlgChainTest, TWAlgorithmPowerAndWindows) {
  struct Base : TWAlgorithm {
    explicit Base(DEVPARMS* p) : TWAlgorithm(p, nullptr) {}
  } alg(&parms);
  EXPECT_NE(platform().Console().find("TWAlgorithm Constructed\n"), std::string::npos);
  EXPECT_EQ(alg.AlgoTypeGet(), 1u);
  EXPECT_EQ(alg.APITypeGet(), PROG_API_TYPE_DEFAULT);
  for (int i = 0; i < TWAlgorithm::WIN_COUNT; ++i) EXPECT_EQ(alg.WindowAddrGet(i), 0u);

  alg.ProgApiPtrSet(&host());
  EXPECT_FALSE(LM_Phapi::m_initialized);  // interface type 1 does not register
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);

  alg.Initialize();
  const BusAddr expect[] = {sim::kDUTBase, sim::kGangWindow, sim::kDUTBase, sim::kGangWindow,
                            sim::kDUTBase, sim::kGangWindow, sim::kCompareData, sim::kCompareMask};
  for (int i = 0; i < TWAlgorithm::WIN_COUNT; ++i) EXPECT_EQ(alg.WindowAddrGet(i), expect[i]) << i;
  EXPECT_NE(platform().Console().find("TWAlgorithm Initialized\n"), std::string::npos);

  host().ClearLogs();
  alg.PowerUp();
  alg.PowerDown();
  const std::vector<std::string> calls = {"PowerSupply1Set 330 1", "PowerSupply2Set 800 1", "PowerSupply3Set 300 1",
                                          "PowerSupply1Set 0 1",   "PowerSupply2Set 0 1",   "PowerSupply3Set 0 1"};
  EXPECT_EQ(host().Calls(), calls);
}

TEST_F(AlgChainTest, FlashProgrammingInterfaceRegistersWithBinding) {
  ChainAlg alg(&parms, &destroyed);
  alg.ProgApiPtrSet(&host());
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host());
}

TEST_F(AlgChainTest, IsSupportedAnswersImagePagingOnly) {
  ChainAlg alg(&parms, &destroyed);
  void* out = &alg;
  EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
  EXPECT_EQ(out, nullptr);
  out = &alg;
  EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_RD_STREAMING, &out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(AlgChainTest, DestructArenaObjectRunsDestructorAndReleasesPiece) {
  void* mem = LM_Phapi::AlignedBufGet(sizeof(ChainAlg));
  ASSERT_NE(mem, nullptr);
  ChainAlg* alg = new (mem) ChainAlg(&parms, &destroyed);
  alg->SetType(AlgorithmTypes::ALGO_TYPE_NAND | TWAlgorithm::ALGO_TYPE_IN_ARENA);
  TWAlgorithm* view = alg->HostView();
  EXPECT_EQ(static_cast<void*>(view), static_cast<void*>(static_cast<FlashAlg*>(alg)));
  EXPECT_NE(static_cast<void*>(view), mem);  // the image-paging part comes first
  TWAlgorithm::AlgorithmDestruct(view);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(LM_Phapi::AlignedBufLiveCount(), 0);
  EXPECT_NE(platform().Console().find("TWAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
}

TEST_F(AlgChainTest, DestructHeapObjectAndUnknownKinds) {
  ChainAlg* alg = new ChainAlg(&parms, &destroyed);
  alg->SetType(AlgorithmTypes::ALGO_TYPE_NAND);
  TWAlgorithm::AlgorithmDestruct(alg->HostView());  // freed with delete (ASan checks the match)
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(platform().Console().find("manual delete"), std::string::npos);

  bool kept_destroyed = false;
  ChainAlg kept(&parms, &kept_destroyed);
  kept.SetType(7);
  TWAlgorithm::AlgorithmDestruct(kept.HostView());
  EXPECT_FALSE(kept_destroyed);
  TWAlgorithm::AlgorithmDestruct(nullptr);
}
