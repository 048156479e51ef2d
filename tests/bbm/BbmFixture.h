// A simulated programmer with the host bound, and schemes built in the binding's arena.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GeometryJob.h"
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

  // An image window over bytes, starting at image offset 0.
  static ImagePageInfo WindowOver(std::vector<UCHAR>& bytes) {
    ImagePageInfo info{};
    info.BufStart = bytes.data();
    info.BufEnd = bytes.data() + bytes.size() - 1;
    return info;
  }

  BadBlockMgr* mgr = nullptr;
};
