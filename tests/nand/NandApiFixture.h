// The driver on a simulated programmer, with the bus sequences the engine sends built from the
// driver's cycles.
#pragma once
#include <vector>

#include "SimFixture.h"
#include "lm/Bus.h"
#include "nand/NANDAPI.h"

class NandApiTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    Bind();
  }
  void TearDown() override {
    prog->fpga.ClearStuckBits();
    if (api) host().Call("delete", [&] { api->DeleteObj(); return 0; });
    api = nullptr;
    SimFixture::TearDown();
  }

  // Creates and initialises the driver on the given variant; -1 when an error ended it.
  int Init(uint16_t version, uint8_t revision, bool per_dut_ce = true) {
    prog->fpga.SetVersion(version, revision);
    return host().Call("init", [&] {
      api = NANDHardwareAPI::CreateObj();
      return api->Initialize(&host(), per_dut_ce);
    });
  }
  // The set-up before power-up, for this part (x8, 2,112-byte pages, 4 address cycles, 0x30).
  void Ready(uint16_t version, uint8_t revision) {
    ASSERT_EQ(Init(version, revision), 0);
    ASSERT_EQ(Run([&] {
      if (api->SpeedUpInstalled()) {
        api->SetFPGADefaults();
        NAND_API_PARMS parms = {kPage, 4, 8, 0, 1, 0};
        api->SM_InitNandParameters(&parms);
      }
      api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
      api->PinSet(PIN_CE, PIN_LOW);
    }), 0);
  }
  template <typename F>
  int Run(F f) {
    return host().Call("op", [&] { f(); return 0; });
  }

  void Cmd(UCHAR c) {
    api->SetCLE(true);
    BusWrite16(api->m_GANG_SKT_p, c);
    api->SetCLE(false);
  }
  // Column and row cycles, each DUT its own row.
  void PageAddr(const ULONG rows[4], ULONG col = 0) {
    const ULONG bytes[4] = {col & 0xFF, (col >> 8) & 0xFF, 0, 0};
    for (int k = 0; k < 4; ++k) {
      USHORT v[4];
      for (int d = 0; d < 4; ++d) v[d] = USHORT(k < 2 ? bytes[k] : (rows[d] >> (8 * (k - 2))) & 0xFF);
      api->AddrWriteSet(v);
    }
  }
  void Compare(USHORT data, USHORT ignored) {
    BusWrite16(api->m_COMP_DATA_REG, data);
    BusWrite16(host().CompareMaskAddrGet(), ignored);
  }
  // Status poll: mismatch mask of the DUTs whose status differs from `expected` on `bits`.
  USHORT Status(USHORT expected, USHORT bits, int polls = 10) {
    Compare(expected, USHORT(~bits));
    Cmd(0x70);
    USHORT m = 0;
    for (int i = 0; i < polls; ++i)
      if ((m = BusRead16(api->m_GANG_SKT_p)) == 0) break;
    return m;
  }
  USHORT WaitReady() { return Status(0x40, 0x40); }
  void ProgramPageGang(const ULONG rows[4], const std::vector<UCHAR>& data) {
    Cmd(0x80);
    PageAddr(rows);
    api->DataWriteBuff8(data.data(), ULONG(data.size()));
    Cmd(0x10);
  }
  void ReadPageGang(const ULONG rows[4]) {
    Cmd(0x00);
    PageAddr(rows);
    Cmd(0x30);
    WaitReady();
    Cmd(0x00);
  }
  // The address-RAM words of a page access: one cycle per word, DUT n's byte in bits 8n to 8n+7.
  static void SmAddr(const ULONG rows[4], ULONG out[5]) {
    out[0] = out[1] = 0;
    for (int k = 0; k < 3; ++k) {
      out[2 + k] = 0;
      for (int d = 0; d < 4; ++d) out[2 + k] |= ((rows[d] >> (8 * k)) & 0xFF) << (8 * d);
    }
  }
  static std::vector<UCHAR> Pattern(int seed) {
    std::vector<UCHAR> p(kPage);
    for (size_t i = 0; i < p.size(); ++i) p[i] = UCHAR((i * 31 + seed * 17) ^ (i >> 8));
    return p;
  }
  std::vector<UCHAR> Raw(int dut, ULONG row) {
    std::vector<UCHAR> r(kPage);
    prog->nand[dut].ReadRaw(row, r.data());
    return r;
  }
  const std::string& Console() { return platform().Console(); }
  const sim::HostException& LastError() { return host().Exceptions().back(); }

  static const ULONG kPage = 2112;
  NANDHardwareAPI* api = nullptr;
};
