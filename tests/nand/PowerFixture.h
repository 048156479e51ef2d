// The NAND algorithm on the simulated programmer with four socket devices: built from a copy of
// the part's tables (so that a test may change option words), bound, and set up for a job with
// "Skip Bad Blocks" unless the test names another scheme.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FakeScheme.h"
#include "SimFixture.h"
#include "bbm/BadBlockMgr.h"
#include "device/STM_NAND01GW3B_VFBGA.h"
#include "nand/stdnand.h"

class PowerFixture : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    bDisable_RD = false;
    parms = _parms;
    params = alg_params;
    host().SetImage(std::vector<uint8_t>(2112 * 64 * 4, 0x5A), 2112, 64);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", 1);
  }
  void TearDown() override {
    Destroy();
    bDisable_RD = false;
    SimFixture::TearDown();
  }

  // Builds and binds the object from `parms`/`params`, then runs Initialize.
  bool Create() {
    alg = StdNand::CreateObj(&parms, &_pins, _sects, &params, 0, 0, 0, 0, 0, false);
    if (!alg) return false;
    view = alg->HostView();
    host().Call("bind", [&] { view->ProgApiPtrSet(&host()); return 0; });
    return Call("Initialize", [&] { return view->Initialize(); }) == 0;
  }
  void Destroy() {
    if (view) TWAlgorithm::AlgorithmDestruct(view);
    view = nullptr;
    alg = nullptr;
  }
  int Call(const std::string& op, const std::function<int()>& f) { return host().Call(op, f); }
  int PowerUp() { return Call("PowerUp", [&] { return view->PowerUp(); }); }
  int PowerDown() { return Call("PowerDown", [&] { return view->PowerDown(); }); }
  int IDCheck() { return Call("IDCheck", [&] { return static_cast<FlashAlg*>(view)->IDCheck(); }); }

  sim::SimNand& Dut(int dut) { return prog->nand[dut - 1]; }
  bool Logged(const std::string& line) const {
    const auto& log = prog->host.EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  bool LoggedPrefix(const std::string& prefix) const {
    for (const auto& l : prog->host.EventLog())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  const sim::HostException* LastError() {
    return host().Exceptions().empty() ? nullptr : &host().Exceptions().back();
  }
  std::string Errors() {
    std::string s;
    for (const auto& e : host().Exceptions()) s += std::string(e.what()) + "\n";
    return s;
  }
  // The scheme's stored list of one DUT (1-4).
  std::vector<ULONG> SchemeList(int dut) {
    std::vector<ULONG> out;
    BadBlockMgr* mgr = alg->m_bb_mgr_p;
    for (ULONG i = 0; i < mgr->m_bad_blk_cnt[dut - 1]; ++i) out.push_back(mgr->m_bad_blk_table[dut - 1][i].BlkNum);
    return out;
  }
  // Writes a raw spare byte of a page (the rest of the page stays as it is).
  void SetSpareByte(int dut, ULONG blk, ULONG page, ULONG offset, uint8_t value) {
    std::vector<uint8_t> raw(sim::SimNand::kPageBytes);
    ULONG p = blk * 64 + page;
    Dut(dut).ReadRaw(p, raw.data());
    raw[sim::SimNand::kPageData + offset] = value;
    Dut(dut).WriteRaw(p, raw.data());
  }
  // Failure records the host took, as (op, mask, address).
  const std::vector<sim::FailRecord>& Failures() { return host().Failures(); }

  // The job runs the engine tests' scheme, answering through these hooks.
  void UseFake(FakeHooks h) {
    hooks = std::move(h);
    host().SetValue("Bad block handling type", kFakeSchemeId);
  }
  // The scheme records what the engine tells it (Probe()) and answers as the test sets there.
  void UseProbe() { UseFake(ProbeHooks(probe)); }
  ProbeConfig& Probe() { return probe; }

  FakeHooks hooks;  // this test's, installed for its lifetime
  FakeInstall installed{hooks};
  ProbeConfig probe;
  DEVPARMS parms{};
  StdNandParamsPins params{};
  StdNand* alg = nullptr;
  TWAlgorithm* view = nullptr;
};
