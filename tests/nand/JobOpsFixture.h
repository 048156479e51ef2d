// Erase, blank check and read-back through the host view on four simulated sockets, on a chosen
// walk (its controller variant), with a scheme that tests can steer.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "PowerFixture.h"
#include "Walks.h"

class JobOpsFixture : public PowerFixture {
 protected:
  // The scheme takes guided erase, blank check and read-back destinations from Steer().
  void UseSteer() { UseFake(SteerHooks(steer)); }
  SteerConfig& Steer() { return steer; }
  SteerConfig steer;
  // Builds, sets up and powers up the job on the walk's controller.
  void Start(Walk w) {
    UseWalkController(prog->fpga, w);
    ASSERT_TRUE(Create()) << Errors();
    ASSERT_EQ(PowerUp(), 0) << Errors();
    ASSERT_TRUE(host().Failures().empty());
  }
  int Erase() { return Call("Erase", [&] { return static_cast<FlashAlg*>(view)->Erase(); }); }
  int BlankCheck() { return Call("BlankCheck", [&] { return static_cast<FlashAlg*>(view)->BlankCheck(); }); }
  int Read(ImagePageInfo& info) { return Call("Read", [&] { return alg->Read(info); }); }

  static ULONG Page(ULONG blk, ULONG page) { return blk * sim::SimNand::kPagesPerBlock + page; }
  // A page of data that differs per DUT, block and page, spare included (no bad-block mark).
  static std::vector<uint8_t> Pattern(int dut, ULONG blk, ULONG page) {
    std::vector<uint8_t> raw(sim::SimNand::kPageBytes);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 + blk * 13 + page * 3 + dut * 101 + (i >> 8));
    raw[sim::SimNand::kPageData] = 0xFF;  // no bad-block mark
    return raw;
  }
  void Fill(int dut, ULONG blk, ULONG page) { Dut(dut).WriteRaw(Page(blk, page), Pattern(dut, blk, page).data()); }
  std::vector<uint8_t> Raw(int dut, ULONG blk, ULONG page) {
    std::vector<uint8_t> raw(sim::SimNand::kPageBytes);
    Dut(dut).ReadRaw(Page(blk, page), raw.data());
    return raw;
  }
  bool Erased(int dut, ULONG blk, ULONG page) { return Raw(dut, blk, page) == std::vector<uint8_t>(sim::SimNand::kPageBytes, 0xFF); }
  void SetByte(int dut, ULONG blk, ULONG page, ULONG column, uint8_t value) {
    std::vector<uint8_t> raw = Raw(dut, blk, page);
    raw[column] = value;
    Dut(dut).WriteRaw(Page(blk, page), raw.data());
  }
  uint64_t ProtocolErrors() {
    uint64_t n = 0;
    for (int d = 1; d <= 4; ++d) n += Dut(d).ProtocolErrors();
    return n;
  }
};
