#include <gtest/gtest.h>

#include "PowerFixture.h"
#include "lm/LM_Phapi.h"

class PowerUpTest : public PowerFixture {};

TEST_F(PowerUpTest, CleanDevicesPass) {
  ASSERT_TRUE(Create()) << Errors();
  EXPECT_EQ(PowerUp(), 0) << Errors();
  EXPECT_EQ(LastError(), nullptr) << Errors();
  for (auto& c : host().Calls()) printf("%s\n", c.c_str());
  for (auto& f : Failures()) printf("fail op %d mask %x addr %x\n", f.op, f.dut_mask, f.address);
}
#include "lm/Bus.h"
#include "nand/NANDAPI.h"
TEST_F(PowerUpTest, Debug) {
  ASSERT_TRUE(Create()) << Errors();
  Call("x", [&] {
    alg->m_hw_api_p->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
    alg->ChipEnable(true);
    printf("active %x mode %x pinctrl %x\n", LM_Phapi::ActiveDUTMaskGet(), DUTModeReg(), BusRead32(sim::RegisterAddr(4)));
    alg->CommandCycle(0xFF);
    alg->CompareDataSet(0x40);
    alg->CompareMaskSet(0xFFBF);
    alg->CommandCycle(0x70);
    USHORT m = BusRead16(alg->m_hw_api_p->m_GANG_SKT_p);
    printf("m %x rb %x %x cmpmask %x at %lx cd %lx\n", m, BusRead16(sim::RegisterAddr(13)), BusRead16(sim::RegisterAddr(14)), alg->CompareMaskGet(), (unsigned long)alg->WindowAddrGet(7), (unsigned long)alg->m_hw_api_p->m_COMP_DATA_REG);
    printf("proto %lu %s\n", (unsigned long)Dut(1).ProtocolErrors(), Dut(1).LastProtocolError().c_str());
    return 0; });
}
