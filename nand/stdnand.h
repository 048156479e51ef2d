// The NAND algorithm object: the one object the host drives for a job. It holds the part's
// geometry and pins from the device tables, the job settings, the bad-block scheme, the FPGA
// controller driver and the per-block bad-block tables of the current devices.
#pragma once
#include <new>

#include "include/DevRecords.h"
#include "include/FlashAlg64.h"

class BadBlockMgr;
class NANDHardwareAPI;
struct NAND_API_PARMS;
struct NAND_OTP_Info;

// Mark styles a scheme may ask the bad-block scan for.
enum BBMARK_STYLE_E { BBMARK_DEFAULT = 0, BBMARK_PAGECHECK = 1, BBMARK_TABLE = 2 };

// Set when the streaming mode may not run for the loaded job; false at load.
extern bool bDisable_RD;

class StdNand : public FlashAlg64 {
 public:
  // Creation in the binding's arena; null when the arena refuses (no host bound yet).
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
                            ULONG devAvailSize, bool use8BitMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd,
                            ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, ULONG dieAvailStart, ULONG dieImgStart,
                            ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieAvailStart, uint64_t dieImgStart,
                            uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize, bool use8BitMarking);

  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void*, void*) {}
  // Arena objects are never freed with delete; the destroy path releases their piece.
  static void operator delete(void*) {}

  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, ULONG dieAvailStart,
          ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
          ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize,
          bool use8BitMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
          NandDieInfo* dies, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
          ULONG devAvailSize, bool use8BitMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
          NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieAvailStart,
          uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize,
          bool use8BitMarking);
  ~StdNand() override;

  // Host operations of the job.
  int Initialize() override;
  ULONG AlgoTypeGet() override;
  int Protect() override;
  int VerifySecProt() override;
  int ReadSecProt() override;
  bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;

  void InitAPIParams(NAND_API_PARMS* parms);
  void SetChipECC(UCHAR state) { m_ChipECCState = state; }
  UCHAR QueryExpOnChipECCState(int blk);
  static ULONG GetNum512bPages(int bytes) { return ULONG((bytes + 511) / 512); }
  virtual int SwitchToDie(int die, ULONG* block);

  // Read access for the host side and tests.
  BadBlockMgr* BBMgrGet() const { return m_bb_mgr_p; }
  NANDHardwareAPI* HWApiGet() const { return m_hw_api_p; }

  // The default mark table of 16-bit small-page parts, entries 0-32.
  static const int kDefaultMarkTableLen = 33;

 protected:
  void CtorInit();
  void CopyParams(StdNandParamsPins* params, DEVPARMS* parms, bool use8BitMarking);
  void SetDieWindow(NAND_OTP_Info* otp, NandDieInfo* dies, uint64_t availStart, uint64_t imgStart, uint64_t availEnd,
                    uint64_t imgEnd, uint64_t devAvailSize);
  void CheckAdapterSE();
  void ReadBBParams();
  void RebuildDefaultMarkTable(bool position_given, ULONG position, bool mask_given, ULONG mask);
  bool ValueGet(const char* name, ULONG* value);
  void Fail(ULONG code, int line, const char* message);
  void ReadOnOff(const char* name, bool* flag);

 public:
  BadBlockMgr* m_bb_mgr_p = nullptr;
  NANDHardwareAPI* m_hw_api_p = nullptr;
  ULONG m_AleStyle = 0;
  ULONG m_DevBlocks = 0;
  ULONG m_ImgBlocks = 0;
  ULONG m_BlkBadMax = 0;
  uint64_t m_DieAvailStart = 0, m_DieImgStart = 0, m_DevAvailSize = 0, m_DieAvailEnd = 0, m_DieImgEnd = 0;
  uint64_t m_SectorOffset = 0;
  uint64_t m_StreamPos = ~uint64_t(0);
  NAND_OTP_Info* m_pOtpInfo = nullptr;
  ULONG m_PagesPerBlk = 0;
  ULONG m_MainWords = 0;
  ULONG m_SpareWords = 0;
  ULONG m_PageWords = 0;
  ULONG m_PageBytes = 0;
  ULONG m_read_timeout = 0;
  ULONG m_reset_timeout = 0;
  ULONG m_WaitStates = 0;
  ULONG m_ErrBitsPerPage[2]{};
  ULONG m_BlockErrBitsLeft[4]{};
  ULONG m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0;
  ULONG m_pinSE = 0;
  char* m_BBTypeParamName = nullptr;
  USHORT m_DefBBMarkCompMask = 0;
  USHORT m_ReadyMask = 0x40;
  UCHAR m_DataWidth = 8;
  ULONG m_BadBlkmarkOffset = 0;
  USHORT m_BBMarkCompMask = 0;
  UCHAR m_VerifyLevel = 1;
  bool m_bUse8BitBadBlockMarking = false;
  bool m_bDutSpecificCE = false;
  bool m_bCheckBBMarkInData = false;
  bool m_bInitialized = false;
  bool m_bVerifyAfterProg = false;
  bool m_bResetBeforeProg = false;
  bool m_bResetBeforeRead = false;
  bool m_bForceOTPBlankCheck = false;
  bool m_bSMFlag = false;
  bool m_bNewMarksWritten = false;
  bool m_bProgramDone = false;
  UCHAR* m_PrimaryBadBlockInfo_p = nullptr;
  UCHAR* m_SecondaryBadBlockInfo_p = nullptr;
  BusAddr m_DutReadReg[4]{};
  int m_MarkBadResult = 2;
  int* m_MarkBadCount_p = nullptr;
  ULONG** m_MarkBadList_p = nullptr;
  UCHAR* m_MarkPageBuf_p = nullptr;
  int m_MarkPageCount = 0;
  UCHAR* m_ScanBadBlockInfo_p = nullptr;
  ULONG m_DisabledDuts = 0;
  NandDieInfo* m_pDieInfo = nullptr;
  UCHAR m_PowerUpFlags = 0;
  ULONG m_BBHandlingType = 0;
  bool m_bFill00InitialBB = false;
  UCHAR* m_pPageFreeStatus = nullptr;
  USHORT* m_pBlockLastFreeSpaceBgnPage = nullptr;
  bool m_bSkipFreePages = false, m_bSkipLastFreeSpace = false;
  ULONG m_uSdelayBusyPoll = 0;
  ULONG m_BBMarkStyle = 0;
  ULONG m_BBDetection = 0;
  ULONG m_Reserved1 = 0, m_Reserved2 = 0;
  UCHAR* m_PreProgBuf_p = nullptr;
  UCHAR m_ChipECCState = 0xF0;
  bool m_bHardwareECC = false;
  bool m_bCloseSafetyIDCheck = false;
  int m_ExtraIDCount = 0;
  USHORT m_ExtraID[10]{};

  // Engine-side state not in the host's records.
  NandDieInfo* m_DefaultDie_p = nullptr;  // the one die record made for single-die parts (module heap)
  int m_NumDies = 0;
  USHORT m_default_BBmark_16bitsmallpage[kDefaultMarkTableLen]{};
};
