// A simulated programmer with the host bound, and schemes built in the binding's arena.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

  // This part: 1,024 blocks of 64 pages of 2,048 + 64 bytes, at most 20 bad blocks.
  BadBlockMgr::BB_SCHEME_PARAMS Params() {
    return BadBlockMgr::BB_SCHEME_PARAMS{1024, 1024, 64, 20, 2048, 64, &host(), 8, 0, 0, 0, 0, 0};
  }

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

  void ExpectLastError(ULONG code, const std::string& message) {
    ASSERT_FALSE(host().Exceptions().empty());
    EXPECT_EQ(host().Exceptions().back().code, code);
    EXPECT_EQ(host().Exceptions().back().message, message);
  }

  BadBlockMgr* mgr = nullptr;
};
