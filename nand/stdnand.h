// The NAND algorithm object: the one object the host drives for a job. It holds the part's
// geometry and pins from the device tables, the job settings, the bad-block scheme, the FPGA
// controller driver and the per-block bad-block tables of the current devices.
#pragma once
#include <functional>
#include <new>
#include <vector>

#include "include/DevRecords.h"
#include "include/FlashAlg64.h"
#include "bbm/BadBlockMgr.h"

class BadBlockMgr;
class NANDHardwareAPI;
struct NAND_API_PARMS;
struct NAND_OTP_Info;

// Set when the streaming mode may not run for the loaded job; false at load.
extern bool bDisable_RD;

class StdNand : public FlashAlg64 {
 public:
  // Creation in the binding's arena; null when the arena refuses (no host bound yet).
  static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd,
                            ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking);
  static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParams* params, bool use8BitMarking);
  static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, ULONG dieAvailStart,
                            ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize,
                            bool use8BitMarking);
  static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
                            ULONG devAvailSize, bool use8BitMarking);
  static StdNand* CreateObj(const DEVPARMS* parms, const DEVPINS* pins, DEVSECTORGROUPS* groups,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieAvailStart,
                            uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize,
                            bool use8BitMarking);

  // Takes the arena piece and builds the object in it with `build`.
  static StdNand* PlaceObj(const std::function<StdNand*(void*)>& build);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void*, void*) {}
  // Arena objects are never freed with delete; the destroy path releases their piece.
  static void operator delete(void*) {}

  StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParams* params,
          bool use8BitMarking);
  StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* params,
          ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize,
          bool use8BitMarking);
  StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* params,
          const NAND_OTP_Info* otp, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
          ULONG devAvailSize, bool use8BitMarking);
  StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* params,
          const NAND_OTP_Info* otp, const NandDieInfo* dies, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd,
          ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking);
  StdNand(const DEVPARMS* parms, const DEVPINS* pins, DEVSECTORGROUPS* groups, const StdNandParamsPins* params,
          const NAND_OTP_Info* otp, const NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
          uint64_t dieAvailStart, uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize,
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
  // The page state machine's parameters (when the controller has one) and the pins.
  void ControllerSetUp();
  void SetChipECC(UCHAR state) { m_ChipECCState = state; }
  UCHAR QueryExpOnChipECCState(int blk);
  static ULONG GetNum512bPages(int bytes) { return ULONG((bytes + 511) / 512); }

  // Read access for the host side and tests.
  BadBlockMgr* BBMgrGet() const { return m_bb_mgr_p; }
  NANDHardwareAPI* HWApiGet() const { return m_hw_api_p; }

  // The default mark table of 16-bit small-page parts, entries 0-32.
  static const int kDefaultMarkTableLen = 33;

  // The blocks the power-up scan found bad on one DUT (1-4), in block order; none before a scan.
  std::vector<ULONG> ScannedBadBlocks(int dut) const;

 protected:
  void CtorInit();
  void CopyParams(const StdNandParamsPins* params, const DEVPARMS* parms, bool use8BitMarking);
  void SetDieWindow(const NAND_OTP_Info* otp, const NandDieInfo* dies, uint64_t availStart, uint64_t imgStart,
                    uint64_t availEnd, uint64_t imgEnd, uint64_t devAvailSize);
  void CheckAdapterSE();
  void CtorFail(int line, const char* message);
  void ReleaseModuleHeap();
  void ReadBBParams();
  void RebuildDefaultMarkTable(bool position_given, ULONG position, bool mask_given, ULONG mask);
  bool ValueGet(const char* name, ULONG* value);
  void Fail(ULONG code, int line, const char* message);
  // The same with the message formatted from format and its values; one event-log line so.
  void FailF(ULONG code, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void PostF(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ReadOnOff(const char* name, bool* flag);
  // The steps of Initialize, in their order.
  void InitBadBlockTables();
  void InitController();
  void InitScheme();
  void ReadJobSettings();
  void ReadVerifySettings();
  void InitPageSkipping();
  void ReadBadBlockDetection();
  void InitDies();
  void InitPreProgBlocks();
  void ReadSafetySettings();
  void DecideStreaming();
  void ReadExtraIds();

 public:
  BadBlockMgr* m_bb_mgr_p = nullptr;
  NANDHardwareAPI* m_hw_api_p = nullptr;

  // The state of one power cycle: set during the cycle and cleared all together when the devices
  // are powered down (ResetPowerCycle); a new object starts with it cleared.
  struct PowerCycleState {
    // Bit n set: host operation n (0x01 program, 0x02 verify) has not run yet in this cycle;
    // all set at power-up.
    UCHAR m_PowerUpFlags = 0;
    bool m_bPrimaryScanned = false;   // the power-up scan filled the primary table
    int m_MarkBadResult = 2;          // the scheme's GetBlocksToMarkBad answer at power-up
    bool m_bNewMarksWritten = false;  // marks written (or a read-back ran) since power-up
    bool m_ProgPending = false;       // the page programmed last: its status is pending until collected
    bool m_InSmWalk = false;          // page status comes from the state machine
    bool m_RdNoSocketLeft = false;    // the host said, during the streamed walk, that no socket is left
  };
  PowerCycleState m_Cycle;
  void ResetPowerCycle() { m_Cycle = PowerCycleState{}; }

  ULONG m_AleStyle = 0;
  ULONG m_DevBlocks = 0;
  ULONG m_ImgBlocks = 0;
  ULONG m_BlkBadMax = 0;
  uint64_t m_DieAvailStart = 0, m_DieImgStart = 0, m_DevAvailSize = 0, m_DieAvailEnd = 0, m_DieImgEnd = 0;
  uint64_t m_SectorOffset = 0;
  uint64_t m_StreamPos = ~uint64_t(0);
  const NAND_OTP_Info* m_pOtpInfo = nullptr;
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
  bool m_bProgramDone = false;
  UCHAR* m_PrimaryBadBlockInfo_p = nullptr;
  UCHAR* m_SecondaryBadBlockInfo_p = nullptr;
  BusAddr m_DutReadReg[4]{};
  int* m_MarkBadCount_p = nullptr;
  ULONG** m_MarkBadList_p = nullptr;
  UCHAR* m_MarkPageBuf_p = nullptr;
  int m_MarkPageCount = 0;
  UCHAR* m_ScanBadBlockInfo_p = nullptr;
  ULONG m_DisabledDuts = 0;
  const NandDieInfo* m_pDieInfo = nullptr;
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

  // ======================================================================================
  // Device addressing, dies and bus primitives (stdnand_addr.cpp), ID check (stdnand_id.cpp),
  // bad-block scan (stdnand_scan.cpp), power sequencing (stdnand_power.cpp) and the one-socket
  // page program that the scan's zero fill uses (stdnand_pagedut.cpp).
  // ======================================================================================
 public:
  // ---- host operations
  int PowerUp() override;
  int PowerDown() override;
  int IDCheck() override;
  virtual void SetUpPrePowerUp();
  virtual void SetUpPostPowerUp();

  // ---- addressing: failure addresses are block << 12 | page
  static ULONG DeviceAddrCompute(ULONG blk, ULONG page) { return blk << 12 | page; }
  // Per DUT: the device block (through the scheme when phys is given and blk is an image
  // block), its die and the block within the die. Answers 0 only when a translation beyond the
  // device failed the last socket.
  virtual int BlockNumTranslate(ULONG blk, ULONG* phys, ULONG* dieBlk, ULONG* die);
  virtual int SwitchToDie(ULONG die, ULONG* dies);
  virtual int CheckDieExist(ULONG die, ULONG* dies);
  // Keeps the DUTs of the mask in the gang; false when no socket is left.
  bool SetDutsState(ULONG mask);
  static int GetSocketEnumFromWord(USHORT socket) { return socket <= 4 ? socket : 0; }
  void DisableAllDutsExcept(int keep, bool* wasOn);
  void EnableDutsExcept(int skip, bool* wasOn);
  // Command and address cycles of a page access on every socket; 1 = failure.
  int BlkAddSet(UCHAR cmd, bool waitAndRepeat, ULONG blk, ULONG* dieBlk, ULONG page, ULONG polls, bool rowOnly);
  int BlkAddSet(UCHAR cmd, bool waitAndRepeat, ULONG blk, ULONG page, ULONG polls, bool rowOnly);
  void GenerateDevAddr(ULONG* dieBlk, ULONG page, ULONG* out);
  // 0 ready; 1 not ready (with report: the busy sockets failed and none is left).
  int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, int address, bool report);

  // ---- page operations (stdnand_page.cpp): each bus sequence once, for every walk
  // The status command, then up to polls reads until every DUT answers expected on the bits not
  // ignored; repeat: the status command again before each further poll. Answers the DUTs that
  // never did (0: all did).
  USHORT StatusPoll(USHORT expected, USHORT ignored, int64_t polls, int pause, bool repeat);
  USHORT PassedStatus() const;         // ready, not write-protected, passed
  USHORT PassedStatusIgnored() const;  // the status bits a program or erase result ignores
  // Results of the page operations; the numbers are the walks' own result codes.
  enum PAGE_RESULT_E { PAGE_DONE = 0, PAGE_STOPPED = 1, PAGE_ADDRESS_FAILED = 2, PAGE_PROGRAM_FAILED = 6 };
  // A page's data: one buffer for the gang, or one per DUT (null: that DUT takes erased units).
  struct PageSource {
    UCHAR* const* data;
    ULONG words;
    bool per_socket;
  };
  enum PROGRAM_FORM_E : unsigned {
    PROGRAM_NO_WAIT = 0,      // the status is collected later
    PROGRAM_WAIT = 1,         // the ready wait after the confirm (PAGE_PROGRAM_FAILED)
    PROGRAM_EVENT_CHECK = 2,  // a host event between address and data stops it (PAGE_STOPPED)
  };
  // Program set-up and address after the ready wait (PAGE_ADDRESS_FAILED), the data, the
  // confirm and a short pause.
  PAGE_RESULT_E ProgramPage(ULONG blk, ULONG* dieBlk, ULONG page, const PageSource& src, ULONG polls, unsigned form);
  enum READ_START_E { READ_STARTED = 0, READ_ADDRESS_FAILED = 1, READ_WAIT_FAILED = 2 };
  enum READ_FORM_E : unsigned {
    READ_PLAIN = 0,
    READ_REPEAT_CONFIRM = 1,  // the part's second read confirm after the status polls
    READ_MASK_IRQ = 2,        // the part's interrupt masking from the address cycles to the confirm
  };
  // The read command and address of one page, up to data output.
  READ_START_E PageReadStart(ULONG blk, ULONG* dieBlk, ULONG page, unsigned form);
  // Erase set-up, row address and confirm; false when the address cycles' ready wait failed
  // (confirmAnyway: the confirm is issued all the same).
  bool EraseBlockStart(ULONG blk, ULONG* dieBlk, bool confirmAnyway);
  USHORT EraseStatusPoll(ULONG polls);  // the DUTs whose erase did not pass
  // Chip enable pulse, the reset command and its ready wait: 0 ready, 1 failed (BusyWait).
  int ResetCycle();
  // Fails the DUTs of the mask at the host; 0 when no socket is left to go on with.
  virtual int MisCompare(AlgorithmTypes::DEV_OP_E op, UCHAR failMask, ULONG address, USHORT data);
  int ResetDie();
  int ResetDevice();
  int NumDies() const { return m_NumDies > 0 ? m_NumDies : 1; }

  // ---- bus cycles through the gang window
  void CommandCycle(UCHAR cmd);
  void AddressCycle(UCHAR value);
  // The address bytes of a page access, per DUT, in cycle order; answers the count.
  int AddressBytes(const ULONG* dieBlk, ULONG page, ULONG column, bool rowOnly, USHORT bytes[5][4]) const;
  void AddressCycles(const ULONG* dieBlk, ULONG page, ULONG column, bool rowOnly);
  USHORT GangRead();  // one data cycle: the mask of DUTs that differ from the compare data
  void CompareDataSet(USHORT value);
  void CompareMaskSet(USHORT value);
  USHORT CompareMaskGet();
  void ChipEnable(bool on);  // on: chip enable pin low, the devices selected
  bool TwoByteRead() const;
  static void Pause(int iterations);

  // ---- ID check
  int IDCheckLoop(int count);
  void IDReadStart();
  // The ID read of the scan (maker, then device); false when no socket is left.
  bool BlockIDCheck(ULONG blk);

  // ---- bad-block detection: table byte per block, bit n = bad on DUT n+1
  int BadBlockMemUpdate(UCHAR* table);
  virtual int GetBBMarkPages(int blk);
  virtual int GetRealBBMarkPage(int blk, int i);
  bool IsBlockBad(ULONG dut, ULONG blk);
  void AddNewBadBlocksToTable(UCHAR* table);
  // The hand-over of a scan's bad blocks to the scheme, after its NewDevicesNotify: for every
  // block with a nonzero entry of table (the DUT bits found bad), in block order, ReportBadBlock
  // (entry, block); then ReportBadBlock (0x0F, block) for each listed block; ReportBackBadBlock
  // (table) when report_back; PostBadBlockInfo; BadBlocksReadNotify. Tests feed schemes through
  // it, so that they see the engine's own order.
  enum HAND_OVER_E { HAND_OVER_DONE = 0, HAND_OVER_REPORT_FAILED = 1, HAND_OVER_REFUSED = 2 };
  static HAND_OVER_E HandOverBadBlocks(BadBlockMgr* mgr, UCHAR* table, ULONG blocks, bool report_back,
                                       const ULONG* listed = nullptr, ULONG num_listed = 0);
  USHORT SpecialBBmarkCompare(USHORT* markTable);

  // ---- one page on one socket alone, and the host's pre-programmed block flags
  int PageProgramDut(int dut, ULONG block, ULONG* dieBlocks, ULONG page, UCHAR* data, ULONG words);
  void PageProgramGang(UCHAR* data, ULONG words);
  virtual void PreProgVeriBlocksFlagRestore();

 protected:
  enum ScanResult { SCAN_GO_ON, SCAN_FAILED, SCAN_END };
  ScanResult ScanDefaultStyle(UCHAR* table, bool byteOrder, int& result);
  void ScanPageCheckStyle();
  void ScanTableStyle();
  int ScanPageRead(ULONG blk, ULONG* dieBlk, ULONG page, bool tableStyle);
  void FillMarkPagesWithZeros(ULONG blk, USHORT badDuts);
  bool RequireSetUp(int line);  // false (after the report) before Initialize has built the job
  void PostSocketList(const char* prefix, USHORT dutMask);

 public:
  // The device operation in hand, named in failures that a block translation finds.
  AlgorithmTypes::DEV_OP_E m_CurrentDevOp = AlgorithmTypes::READ;
  // Device ID that the selected die reports (the part's own on a one-die part).
  USHORT m_ExpDeviceId = 0;
  int m_BBMarkPageCount = -1;  // mark pages per block, worked out on first use
  // ======================================================================================

  // ======================================================================================
  // The OTP area (stdnand_otp.cpp) and the Rapid-Drive stream (stdnand_rd.cpp).
  // ======================================================================================
 public:
  // ---- OTP area: after a successful main walk, when the part has an OTP record
  virtual int BlankCheckOTP();
  virtual int ProgramOTP(ImagePageInfo& info);
  virtual int VerifyOTP(ImagePageInfo& info);
  virtual int ReadOTP(ImagePageInfo& info);

  // ---- Rapid-Drive: program (3), verify (5) or blank check (1) streamed from the host's mass
  // storage through the controller's ring
  int PV_RD(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
  // Positions the host's stream and the walk's counters; always answers 1.
  int RD_Seek(ULONG ignored, ULONG posHi, ULONG posLo, int& fillLevel, int& requiredLevel, int& unitsLoaded,
              ULONG& ringAddr);
  // A one-page window of 0xDE bytes for asking a per-socket scheme about one page.
  int CreatePseudoImagePageInfo(ImagePageInfo& out, int block, int page, int ignored);
  void DestroyPseudoImagePageInfo(ImagePageInfo& info);

 protected:
  enum OtpOp { OTP_BLANK, OTP_PROGRAM, OTP_VERIFY, OTP_READ };
  int OtpWalk(OtpOp op, ImagePageInfo* info);
  int OtpSector(OtpOp op, ULONG s, ImagePageInfo* info);
  // Loads whole units until the ring holds the required level.
  void RD_Load(int& fillLevel, int requiredLevel, int& unitsLoaded, const char* assertText);
  // The result of the page started last, reported with the host; answers the walk's result.
  int RD_PageResult(AlgorithmTypes::DEV_OP_E op, ULONG block, ULONG page, bool newPos, const char* format);
  // Starts one page whose data the scheme gives per socket, with software cycles.
  int RD_PerSocketPage(AlgorithmTypes::DEV_OP_E op, ULONG block, ULONG* dieBlk, ULONG page, UCHAR** data,
                       ULONG units);
  // The two halves of DestroyPseudoImagePageInfo: the check fails a page the stream cannot carry.
  void PseudoImagePageCheck(const ImagePageInfo& info);
  void PseudoImagePageFree(ImagePageInfo& info);
  // The streamed walk's state, from its start (RD_Begin) through its blocks to its end.
  struct RdWalk {
    AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::READ;
    const char* name = nullptr;
    int fail_code = 0;
    ULONG start = 0, end = 0;
    uint64_t start_pos = 0;
    bool new_pos = false;
    int fill = 0, required = 0, units = 0;  // ring levels and units loaded
    ULONG ring = 0;
    ULONG req_pages = 0, cur_page = 0;  // pages asked of the ring, and the next to start
    bool aborted = false;               // a page the stream cannot carry ended the walk at once
  };
  bool RD_Begin(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op, RdWalk& w);
  void RD_Require(RdWalk& w, const char* assertText);  // one page more into the ring
  int RD_BlockPages(ImagePageInfo& info, RdWalk& w, ULONG block, ULONG* dieBlk, ULONG reduction);
  void RD_DrainStream(RdWalk& w);
  int RD_Finish(RdWalk& w, int result);

 public:

  // ======================================================================================
  // Program (stdnand_program.cpp), bad-block marking and filling (stdnand_mark.cpp), verify
  // (stdnand_verify.cpp) with its page compares and bit-error allowances (stdnand_compare.cpp),
  // the blocks programmed before the image (stdnand_preprog.cpp), and the block walk, transport
  // and page fetch they share (stdnand_walk.cpp).
  // ======================================================================================
 public:
  // ---- program
  using FlashAlg64::Program;
  int Program(ImagePageInfo& info) override;
  int Program_Std(ImagePageInfo& info);
  int Program_SM(ImagePageInfo& info);
  virtual int ProgramBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);
  virtual int ProgramBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);
  // Status of the page programmed last, reported with that page's block and page.
  virtual int GetProgResult(ULONG block, ULONG* dieBlocks, ULONG page);
  virtual int ProgStatusCheck();
  // The sockets that take a page: 0xFF all, 0 none, else the DUT mask of those with data.
  UCHAR CheckDutlife(BadBlockMgr::DATA_MODE_E mode, UCHAR** data);
  void PageProgramSet(UCHAR* const* data, ULONG words);
  virtual int PreProgVeriBlocks();
  int CheckBlockFreePages(ImagePageInfo& info, ULONG block);
  bool SkipPageAsFree(ULONG block, ULONG page);
  int CheckPageFree(UCHAR* data, ULONG block, ULONG page, USHORT words);
  // Forgets which blocks the free-page scan has seen (a new job or a new power cycle).
  void FreePageScanReset();

  // ---- bad-block marks
  void CheckImageBadBlkmark(ULONG words, UCHAR** data, BadBlockMgr::DATA_MODE_E mode, ULONG blk, ULONG page,
                            USHORT* markTable);
  void WriteNewBadBlocks();
  void FillBadBlock();
  void MarkBadBlock();
  void SetBadBlockMarks();
  // Every factory bad block: `pages` pages from 0 written with the page, on each socket where
  // the block is bad, that socket alone.
  void OverwriteBadBlocks(UCHAR* page, ULONG pages, bool eraseFirst);

  // ---- verify
  using FlashAlg64::Verify;
  int Verify(ImagePageInfo& info) override;
  int Verify_Std(ImagePageInfo& info);
  int Verify_SM(ImagePageInfo& info);
  virtual int VerifyBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);
  virtual int VerifyBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);
  int PageVerifyGang(ULONG block, ULONG page, UCHAR* data, ULONG words);
  int PageVerifySet(ULONG block, ULONG page, UCHAR** data, ULONG words);
  // counts given: the page's bit errors per DUT; else the state machine's bit-error register
  // for the failing DUTs given. Answers the DUTs that fail the allowances.
  USHORT ProcessVerifyBitFail(ULONG block, ULONG page, USHORT failing, int* counts);
  void GetDutsValue(USHORT* out);

 protected:
  typedef int (StdNand::*BlockOp)(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);
  // How a job's walks reach the devices, decided in one place for program, verify and blank check.
  enum TRANSPORT_E { TRANSPORT_SOFTWARE, TRANSPORT_STATE_MACHINE, TRANSPORT_STREAM };
  TRANSPORT_E JobTransport(ImagePageInfo* info);  // null: a walk without an image stream
  // The one block walk: for each block from start to end that the host's map marks used (every
  // block when used_map < 0), the host's event check (answer 1), enter (false: the block is
  // skipped), the translation, translated, then perDie on each die that holds the block after
  // the die switch; a translation that leaves no socket answers translate_fail (0: the walk goes
  // on). leave ends every block entered. The walk stops at the first nonzero answer.
  typedef std::function<int(ULONG block, ULONG* dieBlocks, ULONG* physBlocks)> DieStep;
  struct BlockWalk {
    ULONG start = 0, end = 0;
    int used_map = -1;
    ULONG used_below = ~ULONG(0);  // the map is asked only below this block; the others are walked
    // Device blocks on the die the caller selected: no scheme translation, no die switch.
    bool device_blocks = false;
    int translate_fail = 0;
    bool collect_between_dies = false;  // a pending page's status is collected before each die
    std::function<bool(ULONG)> enter;
    std::function<void(ULONG)> translated;
    std::function<void(ULONG)> leave;
  };
  int WalkUsedBlocks(const BlockWalk& walk, const DieStep& perDie);
  // op on each die that dies names (every die when null), after the die switch.
  int ForEachDie(ULONG* dies, bool collectFirst, const std::function<int()>& op);
  // The image blocks from start to end that the host's map marks used, translated, on each die;
  // smPins: the state machine holds the pins between blocks.
  int WalkBlocks(ImagePageInfo& info, ULONG start, ULONG end, int failCode, bool smPins, BlockOp op);
  // Words, data mode and buffers of an image page; answers the sockets that take it.
  UCHAR PageFetch(ImagePageInfo& info, ULONG block, ULONG page, ULONG& words, BadBlockMgr::DATA_MODE_E& mode,
                  UCHAR** data);
  // The same for a page to program: free pages skipped, the image's marks checked.
  UCHAR ProgPageFetch(ImagePageInfo& info, ULONG block, ULONG page, ULONG& words, BadBlockMgr::DATA_MODE_E& mode,
                      UCHAR** data);
  ULONG ComparedWords(ULONG words, bool onChipEcc);
  bool StandardWalk();
  // The window comes from a stream the controller can read itself, and streaming may run.
  bool StreamWalk(ImagePageInfo& info);  // software bus cycles: forced by the part or no page state machine
  ULONG ProgEndBlock(const ImagePageInfo& info, bool read);
  int CollectProgStatus();  // the pending page's status, if a page is pending
  void NotePageSent(ULONG block, ULONG* dieBlocks, ULONG page);
  UCHAR PollProgStatus();  // software status polls; the DUTs still failing
  // A page's program status read by software: failing sockets get their records; 6 when none is left.
  int PageProgStatus(ULONG block, ULONG page);
  bool IsMarkPage(ULONG block, ULONG page);
  USHORT* ImageMarkTable(ULONG words);
  void PerDutCycles(UCHAR* const* data, ULONG words, ULONG k);
  // A verify's page read: the read start with the part's second confirm and interrupt masking.
  int VerifyPageRead(ULONG block, ULONG* dieBlocks, ULONG page);
  void SetPageAllowance(ULONG block);
  bool VerifyAllowsBlock(ULONG block);
  int CollectVerifyResult(ULONG block, ULONG page);

 public:
  ULONG m_LastProgBlk = 0, m_LastProgPage = 0;
  ULONG m_LastProgDieBlk[4]{};
  // One flag per image block: the free-page scan has looked at it in this power cycle.
  std::vector<UCHAR> m_FreeScanDone;
  // ======================================================================================

  // Engine-side state not in the host's records.
  NandDieInfo* m_DefaultDie_p = nullptr;  // the one die record made for single-die parts (module heap)
  int m_NumDies = 0;
  USHORT m_default_BBmark_16bitsmallpage[kDefaultMarkTableLen]{};

  // ======================================================================================
  // Erase (stdnand_erase.cpp), blank check and read-back (stdnand_read.cpp).
  // ======================================================================================
 public:
  // ---- erase: 0 done, 1 stopped by a host event, 10 failed with no socket left or a reset failed
  int Erase() override;
  int EraseFullDevice();
  int EraseUsingBBM();
  // One block on every socket in the gang; blk is the block named in reports, dieBlk the
  // die-relative block of each DUT.
  using FlashAlg64::EraseBlock;
  virtual int EraseBlock(ULONG blk, ULONG* dieBlk, ULONG* physBlk);

  // ---- blank check: 0 pass, 1 stopped, 3 failed with no socket left or an access failed,
  // 12 the final reset of the software walk failed
  int BlankCheck() override;
  int BlankCheck_Std();
  int BlankCheck_SM();

  // ---- read-back into the host's window: 0, 1, 12 an access or reset failed
  using FlashAlg64::Read;
  int Read(ImagePageInfo& info) override;

 protected:
  // Blank check of one block goes to the sockets that the scheme gives data for on its page 0.
  struct BlankWindow {
    UCHAR* buf = nullptr;
    ImagePageInfo info{};
  };
  bool BlankWindowOpen(BlankWindow& w);
  void BlankWindowClose(BlankWindow& w);
  enum BlockSockets { BLOCK_SKIP, BLOCK_ALL, BLOCK_SOME };
  BlockSockets BlankCheckSockets(BlankWindow& w, ULONG blk);
  int BlankCheckBlocks(BlankWindow& w, const std::function<int(ULONG, ULONG*)>& perDie);
  // ======================================================================================
};
