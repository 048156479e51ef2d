// The OTP area on a synthetic OTP record (this part has none): two sectors behind an entry
// sequence that the simulated devices know, programmed, verified, read and blank-checked.
#include <gtest/gtest.h>

#include <cstring>

#include "PowerFixture.h"

using AlgorithmTypes::DEV_OP_BLANKCHECK;
using AlgorithmTypes::DEV_OP_VERIFY;

namespace {

// Drives the OTP calls of the algorithm object against four simulated devices. The fixture appends
// two OTP sectors to the main array's sector list, fills in an OTP record and teaches the devices
// the same entry sequence; StartWithOtp then creates the object, binds the host, initializes and
// powers up, in that order. A test hands an image window to program, verify or read, and judges
// the result from the return code, the host's failure records and the raw OTP pages of each
// device.
const ULONG kPage = 2112, kBlock = 64 * kPage, kOtpBytes = 2048;
// The main array's sector list covers blocks 0 to 1023, so 1024 is the first block number free for
// OTP.
const ULONG kOtpSector0 = 1024;

class OtpTest : public PowerFixture {
 protected:
  void SetUp() override {
    PowerFixture::SetUp();
    sects.assign(_sects, _sects + 1024);
    // Sector ends are inclusive: with 135168 bytes per block, this one runs from 138412032 to
    // 138414079 and the next starts at 138414080.
    sects.push_back({kOtpSector0 * kBlock, kOtpSector0 * kBlock + kOtpBytes - 1});
    sects.push_back({kOtpSector0 * kBlock + kOtpBytes, kOtpSector0 * kBlock + 2 * kOtpBytes - 1});
    otp = NAND_OTP_Info{};
    otp.NumSectors = 2;
    otp.NumEntryCmds = 4;
    const UCHAR entry[] = {0x29, 0x17, 0x04, 0x19};
    std::memcpy(otp.EntryCmds, entry, 4);
    otp.Options = NAND_OTP_READ_CONFIRM | NAND_OTP_PROG_CONFIRM;
    otp.ReadConfirmCmd = 0x30;
    otp.ProgConfirmCmd = 0x10;
    otp.Sectors = entries;
    // The devices must know the same four bytes, in the same order, as otp.EntryCmds above.
    for (int d = 1; d <= 4; ++d) Dut(d).SetOtpEntry({0x29, 0x17, 0x04, 0x19});
    data.resize(2 * kOtpBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 5);
    host().ImageBlockUsedSet(1, kOtpSector0, true);
    host().ImageBlockUsedSet(1, kOtpSector0 + 1, true);
  }
  bool StartWithOtp() {
    alg = StdNand::CreateObj(&parms, &_pins, sects.data(), &params, &otp, 0, 0, 0, 0, 0, false);
    if (!alg) return false;
    view = alg->HostView();
    host().Call("bind", [&] { view->ProgApiPtrSet(&host()); return 0; });
    return Call("Initialize", [&] { return view->Initialize(); }) == 0 && PowerUp() == 0;
  }
  ImagePageInfo Window(UCHAR* buf) {
    ImagePageInfo w{};
    w.BufStart = buf;
    // BufEnd points at the last byte, not one past it, so the window spans exactly 4096 bytes.
    w.BufEnd = buf + 2 * kOtpBytes - 1;
    w.StartBlk = kOtpSector0;
    w.NumBlks = 2;
    w.StreamPosHi = w.StreamPosLo = 0xFFFFFFFFu;
    return w;
  }
  std::vector<uint8_t> OtpPage(int dut, uint32_t page) {
    std::vector<uint8_t> raw(kPage);
    Dut(dut).ReadOtpRaw(page, raw.data());
    return raw;
  }

  std::vector<DEVSECTOR> sects;
  NAND_OTP_Sector entries[2] = {{kOtpSector0, 0, 0, 0}, {kOtpSector0 + 1, 0, 1, 0}};
  NAND_OTP_Info otp{};
  std::vector<uint8_t> data;
};

}  // namespace

TEST_F(OtpTest, PartWithoutRecordSkipsEveryOtpOperation) {
  ASSERT_TRUE(Create()) << Errors();
  ASSERT_EQ(PowerUp(), 0) << Errors();
  ImagePageInfo w = Window(data.data());
  // A return of 0 alone could also mean a successful operation; the unchanged access count proves
  // that the bus was never touched.
  const uint64_t accesses = board().AccessCount();
  EXPECT_EQ(alg->ProgramOTP(w), 0);
  EXPECT_EQ(alg->VerifyOTP(w), 0);
  EXPECT_EQ(alg->ReadOTP(w), 0);
  EXPECT_EQ(alg->BlankCheckOTP(), 0);
  EXPECT_EQ(board().AccessCount(), accesses);
}

TEST_F(OtpTest, ProgramVerifyReadAndBlankCheckOnTheSyntheticRecord) {
  ASSERT_TRUE(StartWithOtp()) << Errors();
  ImagePageInfo w = Window(data.data());
  EXPECT_EQ(Call("BlankCheckOTP", [&] { return alg->BlankCheckOTP(); }), 0) << Errors();
  const uint64_t t0 = host().Clock().us;
  EXPECT_EQ(Call("ProgramOTP", [&] { return alg->ProgramOTP(w); }), 0) << Errors();
  // The lower bound comes to 60000 microseconds of simulated time.
  EXPECT_GE(host().Clock().us - t0, 50000u + 2 * 5000u);  // the first sector's wait, then 5 ms each
  for (int d = 1; d <= 4; ++d) {
    EXPECT_EQ(Dut(d).ProtocolErrors(), 0u) << Dut(d).LastProtocolError();
    for (uint32_t s = 0; s < 2; ++s) {
      std::vector<uint8_t> page = OtpPage(d, s);
      EXPECT_TRUE(std::equal(page.begin(), page.begin() + kOtpBytes, data.begin() + s * kOtpBytes)) << d << " " << s;
      // Byte 2048 is the first one after the sector's data; it must stay erased.
      EXPECT_EQ(page[kOtpBytes], 0xFF);
    }
    EXPECT_FALSE(Dut(d).PageProgrammed(0));  // the main array was not touched
  }
  EXPECT_EQ(Call("VerifyOTP", [&] { return alg->VerifyOTP(w); }), 0) << Errors();
  std::vector<uint8_t> back(2 * kOtpBytes, 0);
  ImagePageInfo r = Window(back.data());
  EXPECT_EQ(Call("ReadOTP", [&] { return alg->ReadOTP(r); }), 0) << Errors();
  EXPECT_EQ(back, data);
  EXPECT_TRUE(host().Failures().empty());

  // Programmed now: the blank check fails every socket on the first unit and ends with 3.
  EXPECT_EQ(Call("BlankCheckOTP", [&] { return alg->BlankCheckOTP(); }), 3);
  ASSERT_FALSE(host().Failures().empty());
  EXPECT_EQ(host().Failures()[0].op, DEV_OP_BLANKCHECK);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x0F);
  EXPECT_EQ(host().Failures()[0].address, 0u);
  EXPECT_EQ(host().Failures()[0].data, 0xFFFFu);
}

TEST_F(OtpTest, VerifyFailureFailsThatSocketWithTheUnitAddress) {
  ASSERT_TRUE(StartWithOtp()) << Errors();
  ImagePageInfo w = Window(data.data());
  ASSERT_EQ(Call("ProgramOTP", [&] { return alg->ProgramOTP(w); }), 0) << Errors();
  std::vector<uint8_t> page = OtpPage(3, 1);
  // The expected byte is 77 * 13 + 5 = 1006, or 0xEE in eight bits; the flip leaves 0xEA in the
  // device.
  page[77] ^= 0x04;
  Dut(3).WriteOtpRaw(1, page.data());
  // A mismatch on one socket does not change the return code; it shows up only as a failure
  // record.
  EXPECT_EQ(Call("VerifyOTP", [&] { return alg->VerifyOTP(w); }), 0) << Errors();
  ASSERT_EQ(host().Failures().size(), 1u);
  EXPECT_EQ(host().Failures()[0].op, DEV_OP_VERIFY);
  EXPECT_EQ(host().Failures()[0].dut_mask, 0x04);
  // The byte offset is added to the block and page fields: block 0, page 1 and byte 77 give 78.
  EXPECT_EQ(host().Failures()[0].address, 77u + ((0u << 12) | 1u));
  EXPECT_EQ(host().Failures()[0].data, data[kOtpBytes + 77]);
}

TEST_F(OtpTest, SectorsOutsideTheWindowOrUnusedAreLeftAloneUnlessForced) {
  ASSERT_TRUE(StartWithOtp()) << Errors();
  ImagePageInfo w = Window(data.data());
  w.NumBlks = 1;  // only the first OTP sector is in the window
  ASSERT_EQ(Call("ProgramOTP", [&] { return alg->ProgramOTP(w); }), 0) << Errors();
  EXPECT_EQ(OtpPage(1, 0)[0], data[0]);
  EXPECT_EQ(OtpPage(1, 1)[0], 0xFF);

  // Sector 0 is programmed but not marked used: only the forced blank check tests it.
  host().ImageBlockUsedSet(1, kOtpSector0, false);
  EXPECT_EQ(Call("BlankCheckOTP", [&] { return alg->BlankCheckOTP(); }), 0) << Errors();
  // The force flag overrides the used map, so the data programmed into sector 0 is now found and
  // the result turns to 3.
  alg->m_bForceOTPBlankCheck = true;
  EXPECT_EQ(Call("BlankCheckOTP", [&] { return alg->BlankCheckOTP(); }), 3);
}
