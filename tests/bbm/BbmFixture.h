// A simulated programmer with the host bound, and schemes built in the binding's arena.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BlockRange.h"
#include "GeometryJob.h"
#include "ScanFeed.h"
#include "SimFixture.h"
#include "bbm/BadBlockMgr.h"

class BbmFixture : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Bind();
  }
  void TearDown() override {
    Release();
    SimFixture::TearDown();
  }

  // This part's geometry, from its device tables.
  BadBlockMgr::BB_SCHEME_PARAMS Params() { return geometry::SchemeParams(sim::ProductGeometry(), &host()); }

  // Builds the scheme with this number through the registry; null when that was unwound.
  BadBlockMgr* Make(ULONG id, BadBlockMgr::BB_SCHEME_PARAMS p) {
    Release();
    host().SetValue("Bad block handling type", id);
    host().Call("construct", [&] {
      mgr = BadBlockMgr::Construct(&p, nullptr);
      return 0;
    });
    return mgr;
  }
  BadBlockMgr* Make(ULONG id) { return Make(id, Params()); }
  BadBlockMgr* MakeInitialized(ULONG id, BadBlockMgr::BB_SCHEME_PARAMS p) {
    if (Make(id, p)) Run([&] { mgr->Initialize(); });
    return mgr;
  }
  BadBlockMgr* MakeInitialized(ULONG id) { return MakeInitialized(id, Params()); }

  void Release() {
    if (mgr) mgr->DeleteObj();
    mgr = nullptr;
  }

  // Runs f at the operation boundary; false when it was unwound.
  bool Run(const std::function<void()>& f) {
    return host().Call("op", [&] {
      f();
      return 0;
    }) == 0;
  }

  // The scan's bad blocks handed to the scheme as the engine hands them over (tests/ScanFeed.h);
  // per_dut[k]: the blocks bad on DUT index k, in any order. -1 when unwound; else 0 when the
  // scheme took the devices, 1 when it refused them, 2 when a report failed.
  int Feed(const std::vector<std::vector<ULONG>>& per_dut) {
    std::vector<ULONG> bad[4];
    for (size_t k = 0; k < per_dut.size() && k < 4; ++k) bad[k] = per_dut[k];
    StdNand::HAND_OVER_E handed = StdNand::HAND_OVER_DONE;
    if (!Run([&] { handed = scanfeed::Feed(mgr, bad); })) return -1;
    return handed == StdNand::HAND_OVER_DONE ? 0 : handed == StdNand::HAND_OVER_REFUSED ? 1 : 2;
  }
  // Only for tests of a scheme's own guards: each list in its order, one DUT at a time, with no
  // new devices before and no check after, which the engine never does. False when unwound.
  bool ReportByHand(const std::vector<std::vector<ULONG>>& per_dut) {
    return Run([&] {
      for (size_t k = 0; k < per_dut.size(); ++k)
        for (ULONG b : per_dut[k]) mgr->ReportBadBlock(USHORT(1u << k), b);
    });
  }
  // The event-log lines after the bad-block lists the hand-over posts: what the check after the
  // scan posted.
  std::vector<std::string> LogAfterPostedLists() {
    const auto& log = host().EventLog();
    size_t from = 0;
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind("Skt1 bad blocks=", 0) == 0) from = i + 1;
    while (from < log.size() && log[from].rfind(" ", 0) == 0) ++from;  // the rest of a long list
    return std::vector<std::string>(log.begin() + long(from), log.end());
  }

  void ExpectLastError(ULONG code, const std::string& message) {
    ASSERT_FALSE(host().Exceptions().empty());
    EXPECT_EQ(host().Exceptions().back().code, code);
    EXPECT_EQ(host().Exceptions().back().message, message);
  }

  // The registry answers the scheme's name and file name for id, and builds it posting its name.
  void ExpectRegistered(ULONG id, const char* name, const char* file) {
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &q));
    void* v = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &v));
    EXPECT_STREQ(static_cast<const char*>(v), name);
    ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE_NAME, &v));
    EXPECT_STREQ(static_cast<const char*>(v), file);
    ASSERT_NE(Make(id), nullptr);
    EXPECT_EQ(host().EventLog().back(), std::string("Bad blocking scheme = ") + name);
  }

  // The scheme's translation of an image block, per DUT index (0xDEAD where it wrote nothing).
  std::vector<ULONG> Translate(ULONG blk) {
    ULONG phys[4] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    mgr->BlockNumTranslate(blk, phys);
    return std::vector<ULONG>(phys, phys + 4);
  }
  // The device block of an image block on DUT index dut, by the scheme's translation.
  ULONG Dev(int dut, ULONG blk) { return Translate(blk)[size_t(dut)]; }
  std::vector<ULONG> Devs(int dut, ULONG first, ULONG n) {
    std::vector<ULONG> out;
    for (ULONG b = first; b < first + n; ++b) out.push_back(Dev(dut, b));
    return out;
  }
  // The event log holds this line.
  bool Logged(const std::string& line) {
    const auto& log = host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  // An image window over bytes, starting at image offset 0.
  static ImagePageInfo WindowOver(std::vector<UCHAR>& bytes) {
    ImagePageInfo info{};
    info.BufStart = bytes.data();
    info.BufEnd = bytes.empty() ? bytes.data() : bytes.data() + bytes.size() - 1;
    return info;
  }

  BadBlockMgr* mgr = nullptr;
};
