/*
 * Builds the NAND programming object in the host's arena and sets it up for a job. The CreateObj
 * overloads go through PlaceObj to constructors that copy the part's geometry, timing and pins,
 * then let CtorInit derive page sizes and bad-block mark defaults. Initialize later reads the
 * job's settings in a fixed order: controller, bad-block scheme, verify and skip options, dies,
 * and last the decision on streaming, which draws on nearly all of them. The controller driver and
 * the scheme are created on the first Initialize and reused by later ones, while bDisable_RD is
 * global and is cleared at each job start. Errors leave through Fail as exceptions, so each step
 * may rely on the steps before it.
 */
#include "nand/NandOptions.h"
#include "nand/stdnand.h"

#include <functional>

#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BBMarkTable.h"
#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"
#include "nand/NANDAPI.h"

// True when this job must not stream. DecideStreaming only ever sets it, so it has to be false
// again before the next job's decision; IsSupported reads it together with the controller's own
// capability.
bool bDisable_RD = false;

namespace {
const char kSrc[] = "nand\\stdnand";

// The streaming decision belongs to one job: a module that runs a second job decides afresh.
void ResetStreamingDecision() { bDisable_RD = false; }
// Constructing this object hands the function to the job reset hooks, which Initialize runs before
// it reads any setting. Without it, one job with page skipping would turn streaming off for every
// later job of the module.
const LmJobResetHook kResetStreamingDecision(&ResetStreamingDecision);

// Socket adapters whose sockets each have their own chip enable (device support data).
const ULONG kDutSpecificCEAdapters[] = {426};
// The adapter on which the SE pin must be 0xA9.
const ULONG kAdapterK781 = 781;

// Name of the host setting that holds the bad-block scheme type, used when the part's record names
// none. InitScheme and ReadJobSettings must use the same choice, or the scheme built and
// m_BBHandlingType could disagree.
const char kDefaultBBTypeParam[] = "Bad block handling type";
}  // namespace

// ---------------------------------------------------------------- creation

StdNand* StdNand::PlaceObj(const std::function<StdNand*(void*)>& build) {
  // The memory is raw and sized for StdNand itself; build constructs the object in it with
  // placement new. The object must therefore not be released with a plain delete. A null answer
  // means that the arena had no room.
  void* place = LM_Phapi::AlignedBufGet(sizeof(StdNand));
  if (!place) return nullptr;
  try {
    return build(place);
  } catch (...) {
    // A constructor check the host unwound: the piece goes back, the arena stays in order.
    LM_Phapi::AlignedBufFree(place);
    // The exception goes on to the caller after the piece is returned, so a failed construction is
    // seen as an error and not as a null object.
    throw;
  }
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd,
                            ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking) {
  // The lambda captures by reference, which is sound because PlaceObj calls it before this
  // function returns and does not keep it.
  return PlaceObj([&](void* place) {
    return new (place) StdNand(parms, pins, sects, params, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd,
                               devAvailSize, use8BitMarking);
  });
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParams* params, bool use8BitMarking) {
  return PlaceObj([&](void* place) { return new (place) StdNand(parms, pins, sects, params, use8BitMarking); });
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, ULONG dieAvailStart,
                            ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize,
                            bool use8BitMarking) {
  return PlaceObj([&](void* place) {
    return new (place) StdNand(parms, pins, sects, params, otp, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd,
                               devAvailSize, use8BitMarking);
  });
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
                            ULONG devAvailSize, bool use8BitMarking) {
  return PlaceObj([&](void* place) {
    return new (place) StdNand(parms, pins, sects, params, otp, dies, dieAvailStart, dieImgStart, dieAvailEnd,
                               dieImgEnd, devAvailSize, use8BitMarking);
  });
}

StdNand* StdNand::CreateObj(const DEVPARMS* parms, const DEVPINS* pins, DEVSECTORGROUPS* groups,
                            const StdNandParamsPins* params, const NAND_OTP_Info* otp, const NandDieInfo* dies,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieAvailStart,
                            uint64_t dieImgStart, uint64_t dieAvailEnd, uint64_t dieImgEnd, uint64_t devAvailSize,
                            bool use8BitMarking) {
  return PlaceObj([&](void* place) {
    return new (place) StdNand(parms, pins, groups, params, otp, dies, parms64, type, dieAvailStart, dieImgStart,
                               dieAvailEnd, dieImgEnd, devAvailSize, use8BitMarking);
  });
}

// ---------------------------------------------------------------- construction

void StdNand::CopyParams(const StdNandParamsPins* p, const DEVPARMS* parms, bool use8BitMarking) {
  // Has to run before CtorInit, which computes page sizes and mark offsets from the widths and
  // word counts copied here. The record's strings are not copied: BBTypeParamName stays a pointer
  // into the caller's data and must outlive the object.
  m_AleStyle = p->AddrCycleCode;
  m_DevBlocks = p->DevBlocks;
  m_ImgBlocks = p->ImgBlocks;
  m_BlkBadMax = p->MaxBadBlocks;
  m_SectorOffset = p->ImageSectorOffset;
  m_PagesPerBlk = p->PagesPerBlock;
  m_MainWords = p->MainWords;
  m_SpareWords = p->SpareWords;
  m_read_timeout = p->ReadTimeout;
  m_reset_timeout = p->ResetTimeout;
  m_WaitStates = p->WaitStates;
  m_pinCE = p->PinCE;
  m_pinWE = p->PinWE;
  m_pinOE = p->PinOE;
  m_pinALE = p->PinALE;
  m_pinCLE = p->PinCLE;
  m_pinSE = p->PinSE;
  m_BBTypeParamName = const_cast<char*>(p->BBTypeParamName);
  // Without a part record the bus counts as 8 bits wide, which also selects the 8-bit mark
  // defaults in CtorInit.
  m_DataWidth = parms ? parms->DataWidth : 8;
  m_bUse8BitBadBlockMarking = use8BitMarking;
  // Overwrites the whole type word, so any flag or other type must be set after this call.
  m_AlgoType = AlgorithmTypes::ALGO_TYPE_NAND;
  m_APIType = PROG_API_TYPE_FLASH;
}

// Takes a parameter set without pins, and so works only on adapters whose sockets have their own
// chip enable. The set is widened to the pin form with zeros for what it lacks: no wait states, no
// image sector offset and the default scheme setting name. No die window is set on this path.
StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParams* p,
                 bool use8BitMarking)
    : FlashAlg64(parms, pins, sects) {
  StdNandParamsPins full{};
  full.DevBlocks = p->DevBlocks;
  full.ImgBlocks = p->ImgBlocks;
  full.PagesPerBlock = p->PagesPerBlock;
  full.MaxBadBlocks = p->MaxBadBlocks;
  full.MainWords = p->MainWords;
  full.SpareWords = p->SpareWords;
  full.AddrCycleCode = p->AddrCycleCode;
  full.ReadTimeout = p->ReadTimeout;
  full.ResetTimeout = p->ResetTimeout;
  full.PinCE = PIN_CE;
  CopyParams(&full, parms, use8BitMarking);
  CtorInit();
  // m_bDutSpecificCE is known only after CtorInit has looked up the adapter, so the pins are
  // filled in here and not through CopyParams. On any other adapter the constructor fails, since
  // the wiring cannot be assumed.
  if (m_bDutSpecificCE) {
    m_pinWE = PIN_WE, m_pinOE = PIN_OE, m_pinALE = PIN_ALE, m_pinCLE = PIN_CLE, m_pinSE = PIN_SE;
  } else {
    CtorFail(__LINE__, "Obsolete ctor used; please use Parameterset with Pins");
  }
}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* p,
                 ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize,
                 bool use8BitMarking)
    : StdNand(parms, pins, sects, p, nullptr, nullptr, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
              use8BitMarking) {}

StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* p,
                 const NAND_OTP_Info* otp, ULONG dieAvailStart, ULONG dieImgStart, ULONG dieAvailEnd, ULONG dieImgEnd,
                 ULONG devAvailSize, bool use8BitMarking)
    : StdNand(parms, pins, sects, p, otp, nullptr, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize,
              use8BitMarking) {}

// The two shorter pin constructors delegate here with null OTP or die records. The order matters:
// CopyParams feeds CtorInit, and CheckAdapterSE comes last because its failure path frees the
// arrays that CtorInit allocates.
StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sects, const StdNandParamsPins* p,
                 const NAND_OTP_Info* otp, const NandDieInfo* dies, ULONG dieAvailStart, ULONG dieImgStart,
                 ULONG dieAvailEnd, ULONG dieImgEnd, ULONG devAvailSize, bool use8BitMarking)
    : FlashAlg64(parms, pins, sects) {
  CopyParams(p, parms, use8BitMarking);
  SetDieWindow(otp, dies, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize);
  CtorInit();
  CheckAdapterSE();
}

// Variant for parts described by sector groups and a 64-bit record, so the base class gets no
// sector table.
StdNand::StdNand(const DEVPARMS* parms, const DEVPINS* pins, DEVSECTORGROUPS* groups, const StdNandParamsPins* p,
                 const NAND_OTP_Info* otp, const NandDieInfo* dies, DEVPARMS_64* parms64,
                 AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieAvailStart, uint64_t dieImgStart, uint64_t dieAvailEnd,
                 uint64_t dieImgEnd, uint64_t devAvailSize, bool use8BitMarking)
    : FlashAlg64(parms, pins, nullptr) {
  CopyParams(p, parms, use8BitMarking);
  // Replaces the plain NAND type from CopyParams. It has to stand before CtorInit, which adds the
  // arena flag to m_AlgoType; assigned later it would wipe that flag.
  m_AlgoType = type;
  m_DevSectorGroups_p = groups;
  m_DevParms64_p = parms64;
  SetDieWindow(otp, dies, dieAvailStart, dieImgStart, dieAvailEnd, dieImgEnd, devAvailSize);
  CtorInit();
  CheckAdapterSE();
}

// Only the pointers to the OTP and die records are stored, so the caller's records must live as
// long as the object. A null die record is legal for a single-die part: InitDies then makes one.
void StdNand::SetDieWindow(const NAND_OTP_Info* otp, const NandDieInfo* dies, uint64_t availStart, uint64_t imgStart,
                           uint64_t availEnd, uint64_t imgEnd, uint64_t devAvailSize) {
  m_pOtpInfo = otp;
  m_pDieInfo = dies;
  m_DieAvailStart = availStart;
  m_DieImgStart = imgStart;
  m_DieAvailEnd = availEnd;
  m_DieImgEnd = imgEnd;
  m_DevAvailSize = devAvailSize;
}

// Raises the error only when a part record names that adapter; without a record there is nothing
// to check.
void StdNand::CheckAdapterSE() {
  if (m_DevParms_p && m_DevParms_p->AdapterId == kAdapterK781 && m_pinSE != PIN_SE)
    CtorFail(__LINE__, "m_pinSE must be A9 on adapter K781");
}

void StdNand::CtorInit() {
  dbgprintf("StdNand CtorInit\n");
  // Set with OR so that the algorithm type assigned before survives. It is set whatever the
  // constructor, which matches objects made through CreateObj.
  m_AlgoType |= ALGO_TYPE_IN_ARENA;
  m_BBHandlingType = 0;
  m_bFill00InitialBB = false;
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_bSkipFreePages = m_bSkipLastFreeSpace = false;
  m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
  m_BBDetection = 0;
  m_PreProgBuf_p = nullptr;
  m_bCloseSafetyIDCheck = false;
  m_ExtraIDCount = 0;
  m_ChipECCState = 0xF0;

  ULONG mark = m_DevParms_p ? m_DevParms_p->BadBlockMark : 0;
  // Bit 15 says that the record gives an offset, and the lower 15 bits are the offset. The flag
  // tells an explicit 0 from no entry: 0x8000 means offset 0, 0x8005 means offset 5, and 0 falls
  // through to the defaults by bus width.
  if (mark & 0x8000u) {
    m_BadBlkmarkOffset = mark & 0x7FFFu;
    m_DefBBMarkCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
  } else if (m_DataWidth == 8) {
    m_BadBlkmarkOffset = 5;
    m_DefBBMarkCompMask = 0xFF00;
  } else if (m_bUse8BitBadBlockMarking) {
    m_BadBlkmarkOffset = 2;
    m_DefBBMarkCompMask = 0;
  } else {
    m_BadBlkmarkOffset = 0;
    m_DefBBMarkCompMask = 0;
  }
  const ULONG reset_opts = NandOpt::Reset(m_DevParms_p);
  m_bResetBeforeProg = (reset_opts & NandOpt::kResetBeforeProgram) != 0;
  m_bResetBeforeRead = (reset_opts & NandOpt::kResetBeforeRead) != 0;
  m_bDutSpecificCE = false;
  if (m_DevParms_p)
    for (ULONG id : kDutSpecificCEAdapters)
      if (m_DevParms_p->AdapterId == id) m_bDutSpecificCE = true;

  // One entry per socket, zeroed by the parentheses. The null list pointers let ReleaseModuleHeap
  // delete all four even if no scheme ever filled them.
  m_MarkBadCount_p = new int[4]();
  m_MarkBadList_p = new ULONG*[4]();
  // Page sizes count bus words, spare area included. A 16-bit part with 1024 + 32 words has 1056
  // words and 2112 bytes; an 8-bit part with 2048 + 64 words has 2112 of both.
  m_PageWords = m_MainWords + m_SpareWords;
  m_PageBytes = m_PageWords * (m_DataWidth / 8);
  m_ScanBadBlockInfo_p = nullptr;
  m_uSdelayBusyPoll = 0;
  m_ExtraIDCount = 0;
  m_ExpDeviceId = m_DevParms_p ? m_DevParms_p->DeviceId : 0;
  // The default mark table: the first spare word must read all ones.
  BBMarkTable::Layout layout{};
  // Seven entries describe a short table with one required word at position 0. The loop below
  // first sets the whole array to CODE_NONE, so entries that Write leaves alone hold no mark.
  // RebuildDefaultMarkTable may replace this layout for 16-bit small-page parts.
  layout.entries = 7;
  layout.code = BBMarkTable::CODE_WORD_REQUIRED;
  layout.words[0] = 0;
  layout.num_words = 1;
  for (int i = 0; i < kDefaultMarkTableLen; ++i) m_default_BBmark_16bitsmallpage[i] = BBMarkTable::CODE_NONE;
  BBMarkTable::Write(m_default_BBmark_16bitsmallpage, layout);
}

// Gives back three kinds of storage, each through its own allocator: arena objects through
// DeleteObj, host buffers through MemFree, and module arrays through delete. Mixing them would
// corrupt the heap concerned.
StdNand::~StdNand() {
  dbgprintf("StdNand dtor\n");
  // The arena releases its newest piece first: the scheme was built after the driver.
  if (m_bb_mgr_p) m_bb_mgr_p->DeleteObj();
  m_bb_mgr_p = nullptr;
  if (m_hw_api_p) m_hw_api_p->DeleteObj();
  m_hw_api_p = nullptr;
  FlashProgAPI* host = m_FlashProgAPI_p;
  UCHAR** host_bufs[] = {&m_PrimaryBadBlockInfo_p, &m_SecondaryBadBlockInfo_p, &m_MarkPageBuf_p, &m_pPageFreeStatus,
                         &m_PreProgBuf_p};
  // Buffers that were never allocated are null and are skipped. The pointers are cleared even when
  // there is no host to free them through.
  for (UCHAR** b : host_bufs) {
    if (*b && host) host->MemFree(*b);
    *b = nullptr;
  }
  if (m_pBlockLastFreeSpaceBgnPage && host) host->MemFree(m_pBlockLastFreeSpaceBgnPage);
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  ReleaseModuleHeap();
  // The OTP record belongs to the caller and is only forgotten, not freed.
  m_pOtpInfo = nullptr;
}

void StdNand::ReleaseModuleHeap() {
  // The scheme fills the per-socket lists and releases them at power-down (setting them to null);
  // what a job left without a power-down goes with the object.
  if (m_MarkBadList_p)
    for (int d = 0; d < 4; ++d) delete[] m_MarkBadList_p[d];
  // Deleting a null pointer does nothing, and each pointer is cleared afterwards, so the function
  // can run from a failed constructor or the destructor, whatever part of the heap was in use.
  delete[] m_MarkBadCount_p;
  delete[] m_MarkBadList_p;
  delete[] m_ScanBadBlockInfo_p;
  delete m_DefaultDie_p;
  m_MarkBadCount_p = nullptr;
  m_MarkBadList_p = nullptr;
  m_ScanBadBlockInfo_p = nullptr;
  m_DefaultDie_p = nullptr;
}

// For use in constructor bodies after CtorInit has set the heap pointers. Fail is expected to
// throw; the catch frees the module arrays and passes the same exception on to PlaceObj, which
// returns the memory of the object itself.
void StdNand::CtorFail(int line, const char* message) {
  // Unwound, the constructor never finishes and no destructor runs: give back what it took.
  try {
    Fail(ERR_CANNOT_RUN, line, message);
  } catch (...) {
    ReleaseModuleHeap();
    throw;
  }
}

// ---------------------------------------------------------------- small operations

void StdNand::Fail(ULONG code, int line, const char* message) {
  // With a host attached the error goes to it first. The second call raises the error when there
  // is no host yet, as in a constructor, or when the host's call comes back.
  if (m_FlashProgAPI_p) m_FlashProgAPI_p->ExceptionThrow(code, line, kSrc, message);
  LM_Phapi::ExceptionThrow(code, line, kSrc, message);
}

void StdNand::FailF(ULONG code, int line, const char* format, ...) {
  FORMATTED_TEXT(message, format);
  Fail(code, line, message.c_str());
}

// Needs the host interface, so it may be used only after Initialize has checked m_FlashProgAPI_p.
void StdNand::PostF(const char* format, ...) {
  FORMATTED_TEXT(text, format);
  m_FlashProgAPI_p->Post2EvtLog(text.c_str());
}

// Only the low 16 bits are reported; whatever m_AlgoType carries above them stays internal.
ULONG StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFF; }

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
  if (out) *out = nullptr;
  if (query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING) return true;
  if (query == AlgorithmTypes::ALG_SUPPORT_RD_STREAMING) {
    // The controller object exists only once Initialize has reached InitController. Asking about
    // streaming earlier is an error and not a plain no, because the variant of the controller is
    // not known yet.
    if (!m_hw_api_p) {
      Fail(ERR_CANNOT_RUN, __LINE__, nullptr);
      return false;
    }
    // Streaming needs both the job's consent and a controller that offers it. The answer is final
    // only after DecideStreaming, the last but one step of Initialize.
    return !bDisable_RD && m_hw_api_p->IsRDSupported();
  }
  return false;
}

// Sends no protection command: it selects die 0 and answers 0. VerifySecProt and ReadSecProt do
// the same without the log line.
int StdNand::Protect() {
  if (m_FlashProgAPI_p) m_FlashProgAPI_p->Post2EvtLog("StdNand::Protect()\n");
  SwitchToDie(0, nullptr);
  return 0;
}

int StdNand::VerifySecProt() {
  SwitchToDie(0, nullptr);
  return 0;
}

int StdNand::ReadSecProt() {
  SwitchToDie(0, nullptr);
  return 0;
}

// Nonzero means that block blk is expected to run with on-chip ECC. The hardware ECC setting
// contributes 0x0F for every block, and the scheme may add bits for single blocks, so either
// source alone is enough for DecideStreaming to rule out streaming.
UCHAR StdNand::QueryExpOnChipECCState(int blk) {
  UCHAR state = m_bHardwareECC ? 0x0F : 0;
  if (m_bb_mgr_p) state |= UCHAR(m_bb_mgr_p->QueryExpOnChipECCState(blk));
  return state;
}

void StdNand::ControllerSetUp() {
  // Only a controller with the page state machine takes the geometry and timing record. The pins
  // are set up on every variant, because the software bus cycles need them too.
  if (m_hw_api_p->SpeedUpInstalled()) {
    NAND_API_PARMS parms;
    InitAPIParams(&parms);
    m_hw_api_p->SetFPGADefaults();
    m_hw_api_p->SM_InitNandParameters(&parms);
  }
  m_hw_api_p->InitPins(PIN_NAME_E(m_pinCE), PIN_NAME_E(m_pinWE), PIN_NAME_E(m_pinOE), PIN_NAME_E(m_pinALE),
                       PIN_NAME_E(m_pinCLE));
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
  std::memset(p, 0, sizeof *p);
  p->PageSize = m_MainWords + m_SpareWords;
  // Translates the part's address code into address cycles: code 0 gives 3, codes 1, 2 and 4 give
  // 4, and codes 3, 5, 6 and 7 give 5. The codes do not rise with the cycle count, so they cannot
  // be compared by size.
  switch (m_AleStyle) {
    case 0: p->NumAddrBytes = 3; break;
    case 1: case 2: case 4: p->NumAddrBytes = 4; break;
    case 3: case 5: case 6: case 7: p->NumAddrBytes = 5; break;
    default: Fail(ERR_CANNOT_RUN, __LINE__, "m_AleStyle invalid"); return;
  }
  p->DataWidth = m_DataWidth;
  p->WaitStates = m_WaitStates;
  p->TwoByteReadCmd = TwoByteRead() ? 1 : 0;
  // Zero unless InitController has computed the delay beforehand, which is why it does so before
  // calling ControllerSetUp.
  p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// ---------------------------------------------------------------- job set-up

bool StdNand::ValueGet(const char* name, ULONG* value) { return m_FlashProgAPI_p->SFValueGet(name, value); }

// Adapts the small-page mark table to the job's mark position and mask. Each is optional: without
// a position the constructor's layout stays, and the mask is then applied to whichever table is in
// place.
void StdNand::RebuildDefaultMarkTable(bool position_given, ULONG position, bool mask_given, ULONG mask) {
  USHORT* t = m_default_BBmark_16bitsmallpage;
  if (position_given) {
    // Thirty-two words, the mark (a requirement) at the given one.
    BBMarkTable::Layout layout{};
    layout.entries = 33;
    layout.code = BBMarkTable::CODE_WORD_REQUIRED;
    layout.words[0] = position;
    layout.num_words = 1;
    BBMarkTable::Write(t, layout);
  }
  // A mask that does not fit 16 bits or has no table code leaves the marks as they are. Otherwise
  // every mark takes the new mask's code and keeps its kind, so a requirement stays a requirement.
  if (!mask_given || mask > 0xFFFF || BBMarkTable::CodeForMask(USHORT(mask), false) == BBMarkTable::CODE_NONE) return;
  for (int i = 0; i < 32; ++i)
    if (BBMarkTable::IsMark(t[i])) t[i] = BBMarkTable::CodeForMask(USHORT(mask), BBMarkTable::IsRequirement(t[i]));
}

void StdNand::ReadBBParams() {
  ULONG v = 0;
  // A limit equal to or above the number of device blocks is ignored, and the part's own limit
  // stays. InitScheme passes the result to the scheme, so this has to run before it.
  if (ValueGet("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;
  bool small16 = m_DataWidth == 16 && m_MainWords < 1024;
  // The position counts words in the spare area and must lie inside it. With 8 spare words, 7 is
  // accepted, while 8 is ignored and the default offset stays.
  bool pos_given = ValueGet("BB: mark position", &v) && v < m_SpareWords;
  // Saved now because v is reused for the mask below. It has a meaning only when pos_given is
  // true, and the table is rebuilt from it only then.
  ULONG position = v;
  if (pos_given) m_BadBlkmarkOffset = position;
  m_BBMarkCompMask = m_DefBBMarkCompMask;
  // The setting counts only on 16-bit parts without 8-bit marking, and 0xFFFF is treated as no
  // mask given. In the other cases the default mask from the constructor is used.
  bool mask_given = ValueGet("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking;
  if (mask_given) m_BBMarkCompMask = USHORT(v);
  if (small16) RebuildDefaultMarkTable(pos_given, position, mask_given, v);
  dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", int(m_BlkBadMax),
            int(m_BadBlkmarkOffset), unsigned(m_BBMarkCompMask));
}

// Reads a switch that may only be 0 or 1. An absent setting is logged as 0 but leaves *flag
// unchanged, so the caller's earlier value decides; a value above 1 ends the job with an error.
void StdNand::ReadOnOff(const char* name, bool* flag) {
  ULONG v = 0;
  bool found = ValueGet(name, &v);
  PostF("%s=%d", name, found ? int(v) : 0);
  if (!found) return;
  if (v > 1) FailF(ERR_PARAM, __LINE__, "Unexpected setting for %s", name);
  *flag = v == 1;
}

// The primary and secondary bad-block tables, one byte per device block.
void StdNand::InitBadBlockTables() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  if (!m_PrimaryBadBlockInfo_p) {
    // Allocated once and kept for later jobs of the same object; the destructor gives it back.
    m_PrimaryBadBlockInfo_p = static_cast<UCHAR*>(host->MemAlloc(m_DevBlocks));
    if (!m_PrimaryBadBlockInfo_p) Fail(ERR_PARAM, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
  }
  if (!m_SecondaryBadBlockInfo_p) {
    m_SecondaryBadBlockInfo_p = static_cast<UCHAR*>(host->MemAlloc(m_DevBlocks));
    if (!m_SecondaryBadBlockInfo_p) Fail(ERR_PARAM, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
  }
}

// The controller driver, the bad-block settings, the busy-poll delay and the page state machine.
void StdNand::InitController() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  // The driver object is made once, but its Initialize runs for every job and must succeed before
  // any register is touched.
  if (!m_hw_api_p) m_hw_api_p = NANDHardwareAPI::CreateObj();
  if (m_hw_api_p->Initialize(host, m_bDutSpecificCE) != 0) Fail(ERR_CANNOT_RUN, __LINE__, "NandAPI initialize failed");

  ReadBBParams();

  // The delay code sits in bits 8 to 11 of the reset options. Code 3 gives 50 x (8 - 1) = 350
  // microseconds, code 0 gives no delay, and the largest code, 15, gives 1638350 microseconds.
  const ULONG n = (NandOpt::Reset(m_DevParms_p) >> NandOpt::kResetPollDelayShift) & NandOpt::kResetPollDelayMask;
  m_uSdelayBusyPoll = n ? 50u * ((1u << n) - 1) : 0;
  dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", int(m_uSdelayBusyPoll));

  // Every address cycle rests on the code, with or without the page state machine.
  if (m_AleStyle > 7) Fail(ERR_CANNOT_RUN, __LINE__, "m_AleStyle invalid");
  ControllerSetUp();
}

// The bad-block scheme of the job, built once and told of the new image.
void StdNand::InitScheme() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  BadBlockMgr::GetAllBBSchemes();

  if (!m_bb_mgr_p) {
    // Collected only when the scheme is first built. The bad-block limit is the one ReadBBParams
    // left, which may come from the job and not from the part's record.
    BadBlockMgr::BB_SCHEME_PARAMS sp;
    sp.dev_blocks = m_DevBlocks;
    sp.img_blocks = m_ImgBlocks;
    sp.pages_per_blk = m_PagesPerBlk;
    sp.blk_bad_max = m_BlkBadMax;
    sp.page_size = m_MainWords;
    sp.spare_size = m_SpareWords;
    sp.flash_api_p = host;
    sp.data_width = m_DevParms_p ? m_DevParms_p->DataWidth : m_DataWidth;
    sp.die_avail_start = ULONG(m_DieAvailStart);
    sp.die_img_start = ULONG(m_DieImgStart);
    sp.die_avail_end = ULONG(m_DieAvailEnd);
    sp.die_img_end = ULONG(m_DieImgEnd);
    sp.dev_avail_size = ULONG(m_DevAvailSize);
    m_bb_mgr_p = BadBlockMgr::Construct(&sp, m_BBTypeParamName ? m_BBTypeParamName : const_cast<char*>(kDefaultBBTypeParam));
  }
  if (m_bb_mgr_p) {
    // A nonzero offset from the scheme overrides both the part's default and the job's mark
    // position, so this has to follow ReadBBParams. Zero means that the scheme has no wish of its
    // own.
    ULONG off = m_bb_mgr_p->GetBadBlockMarkOffset();
    if (off) m_BadBlkmarkOffset = off & 0xFF;
    m_bb_mgr_p->Initialize();
    m_bb_mgr_p->NewImageDataNotify();
    m_bInitialized = true;
  }
  // Reached with the flag clear when no scheme could be constructed. The steps after this one use
  // m_bb_mgr_p without a test and depend on this stop.
  if (!m_bInitialized) Fail(ERR_PARAM, __LINE__, "Initialization failed");

  host->DevParmStringGet(19);
}

// The job's settings of mark checks, bit errors, OTP, the scheme type and initial bad blocks.
void StdNand::ReadJobSettings() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  // The check is on by default; only an explicit 0 switches it off.
  m_bCheckBBMarkInData = true;
  if (ValueGet("Check BB Marker In DataFile", &v) && v == 0) m_bCheckBBMarkInData = false;

  v = 0;
  ValueGet("Error bits allowed in one page", &v);
  PostF("Error bits allowed in one page=%d", int(v));
  if (v > 14) Fail(ERR_PARAM, __LINE__, "Error bits allowed in one page exceeds maximum of 16");
  m_ErrBitsPerPage[0] = m_ErrBitsPerPage[1] = v;

  if (ValueGet("Force OTP Blank Check", &v) && v) {
    m_bForceOTPBlankCheck = true;
    dbgprintf("Force OTP Blank Check Enabled \n");
  }
  // Type 1 applies when the job says nothing. Type 0, no bad-block management, must therefore be
  // asked for, and it is the value that lets a full erase include bad blocks.
  m_BBHandlingType = 1;
  if (ValueGet(m_BBTypeParamName ? m_BBTypeParamName : kDefaultBBTypeParam, &v)) m_BBHandlingType = v;
  if (m_BBHandlingType == 0)
    dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
  if (ValueGet("Fill00 to Initial BB", &v) && v) {
    // Writing zeros into pages of bad blocks is a program operation, so the option is refused in
    // any job type other than 1.
    if (host->JobTypeGet() != 1) Fail(ERR_PARAM, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
    m_bFill00InitialBB = true;
    dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
  }
}

// The read-back registers, the status byte's ready bit and the verify settings.
void StdNand::ReadVerifySettings() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  // The four sockets' read-back registers have consecutive host register numbers, 13 to 16.
  for (int d = 0; d < 4; ++d) m_DutReadReg[d] = host->RegisterAddrGet(13 + d);

  m_ReadyMask = 0x40;
  if (NandOpt::Bus(m_DevParms_p) & NandOpt::kBusReadyBitGiven) {
    // Bit 23 says that a position is given, and bits 20 to 22 hold it. Bus options of 0xD00000
    // give position 5 and so the mask 0x20; without bit 23 the mask stays 0x40, even if the
    // position bits are set.
    const ULONG bit = (m_DevParms_p->BusOptions >> NandOpt::kBusReadyBitShift) & NandOpt::kBusReadyBitMask;
    m_ReadyMask = USHORT(1u << bit);
    dbgprintf("Ready Bit status is 0x%X\n", unsigned(m_ReadyMask));
  }

  ReadOnOff("Verify After Programming", &m_bVerifyAfterProg);
  {
    const char name[] = "Verify Level";
    ULONG level = 100;
    ValueGet(name, &level);
    PostF("%s=%d", name, int(level));
    // The percentage is stored as its divisor, 100 / level: 100 becomes 1, 50 becomes 2, 25
    // becomes 4 and 10 stays 10. Other percentages are refused rather than rounded.
    switch (level) {
      case 100: m_VerifyLevel = 1; break;
      case 50: m_VerifyLevel = 2; break;
      case 25: m_VerifyLevel = 4; break;
      case 10: m_VerifyLevel = 10; break;
      default:
        FailF(ERR_PARAM, __LINE__, "Unexpected setting for %s", name);
    }
  }
}

// The mark page buffer and the free-page skipping tables.
void StdNand::InitPageSkipping() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  if (!m_MarkPageBuf_p) {
    m_MarkPageBuf_p = static_cast<UCHAR*>(host->MemAlloc(m_PageBytes));
    if (!m_MarkPageBuf_p) Fail(ERR_PARAM, __LINE__, "No enough memory m_MarkPageBuf_p");
  }
  // Refilled on each Initialize, because the buffer outlives the job and would otherwise still
  // hold the previous job's mark page.
  std::memset(m_MarkPageBuf_p, 0xFF, m_PageBytes);

  if (ValueGet("Skip Free Pages", &v) && v) {
    m_bSkipFreePages = true;
    dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
  }
  if (ValueGet("Skip Last Free Space", &v) && v) {
    m_bSkipLastFreeSpace = true;
    dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
  }
  if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
    // One status bit per image page: 1024 blocks of 64 pages need 65536 / 8 = 8192 bytes. The
    // second table holds one 16-bit page number per image block, hence the factor of 2.
    ULONG status_bytes = (m_ImgBlocks * m_PagesPerBlk) / 8;
    if (!m_pPageFreeStatus) {
      m_pPageFreeStatus = static_cast<UCHAR*>(host->MemAlloc(status_bytes));
      if (!m_pPageFreeStatus) Fail(ERR_PARAM, __LINE__, "No enough space for m_pPageFreeStatus");
    }
    if (!m_pBlockLastFreeSpaceBgnPage) {
      m_pBlockLastFreeSpaceBgnPage = static_cast<USHORT*>(host->MemAlloc(m_ImgBlocks * 2));
      if (!m_pBlockLastFreeSpaceBgnPage) Fail(ERR_PARAM, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    std::memset(m_pPageFreeStatus, 0, status_bytes);
    // Filling the bytes with 0xFF sets every 16-bit entry to 0xFFFF. Both tables are reset for
    // each job, since their contents describe one image.
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImgBlocks * 2);
    FreePageScanReset();
  }
}

// The bad-block detection the job asks for and the scheme's mark style.
void StdNand::ReadBadBlockDetection() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  m_BBMarkStyle = BadBlockMgr::BBMARK_DEFAULT;
  m_BBDetection = 0;
  // Only a nonzero setting makes the scheme's own mark style count; otherwise the style stays
  // BBMARK_DEFAULT. The scheme must exist by now, and a style outside the three known ones ends
  // the job.
  if (ValueGet("bad block detection", &v) && v) {
    m_BBDetection = v;
    m_BBMarkStyle = ULONG(m_bb_mgr_p->BB_QueryStyle());
    host->Post2EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    host->Post2EvtLog("Please NOT put on programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
      case BadBlockMgr::BBMARK_DEFAULT: host->Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
      case BadBlockMgr::BBMARK_PAGECHECK: host->Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
      case BadBlockMgr::BBMARK_TABLE: host->Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
      default: Fail(ERR_PARAM, __LINE__, "Error: Unknown BB MARK STYLE");
    }
  }
}

// The die records (one made for a single-die part) and the set-up's debug lines.
void StdNand::InitDies() {
  const ULONG die_opts = NandOpt::Die(m_DevParms_p);
  // Bits 8 to 11 hold the number of dies less one: options of 0x100 mean two dies, and zero means
  // one.
  int dies = int((die_opts >> NandOpt::kDieCountShift) & NandOpt::kDieCountMask) + 1;
  if (!m_pDieInfo) {
    // The substitute record below describes one die only, so a multi-die part must bring its own
    // records.
    if (dies > 1) Fail(ERR_PARAM, __LINE__, "Error: No die info while die numbers > 1");
    if (!m_DefaultDie_p) m_DefaultDie_p = new NandDieInfo();
    *m_DefaultDie_p = NandDieInfo{};
    m_DefaultDie_p->DieDevId = m_DevParms_p ? m_DevParms_p->DeviceId : 0;
    m_DefaultDie_p->DieCePin = m_pinCE;
    m_DefaultDie_p->DieFirstBlk = 0;
    // The last block is inclusive: a part with 1024 blocks gets a die from 0 to 1023.
    m_DefaultDie_p->DieLastBlk = m_DevBlocks - 1;
    // From here on m_pDieInfo points to a record the object owns, and a later Initialize finds it
    // set and keeps it. ReleaseModuleHeap frees it through m_DefaultDie_p, never through
    // m_pDieInfo, which may be the caller's.
    m_pDieInfo = m_DefaultDie_p;
  }
  m_NumDies = dies;

  dbgprintf("bad block detection is #%d\n", int(m_BBDetection));
  dbgprintf("StdNand::Initialize DieNumber = #%d\n", dies);
  if (die_opts & NandOpt::kDieSubtractStartBlk) dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
  if (die_opts & NandOpt::kDieForceStandardWalk) dbgprintf("Force KXII to use std mode\n");
  if (m_PageBytes % 4) dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", int(m_PageBytes));
  if (m_bb_mgr_p->BBMDisturbBlankCheck())
    dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die supportted!\n");
}

// The flags of the blocks the scheme programs before the image.
void StdNand::InitPreProgBlocks() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  int preprog = m_bb_mgr_p->GetNumBlocksPreProg();
  if (preprog > 0) {
    // The number of blocks may differ from job to job, so the old buffer is freed and one of the
    // new size taken, unlike the tables that are kept.
    if (m_PreProgBuf_p) host->MemFree(m_PreProgBuf_p);
    m_PreProgBuf_p = static_cast<UCHAR*>(host->MemAlloc(ULONG(preprog) + 5));
    if (m_PreProgBuf_p) std::memset(m_PreProgBuf_p, 0, ULONG(preprog) + 5);
    dbgprintf("#%d blocks needs to be pre-programmed!\n", preprog);
  }
}

// The address format note, the safety ID check and the hardware ECC setting.
void StdNand::ReadSafetySettings() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  host->Post2EvtLog("While an addressed error report, The address is formatted as:\n");
  // Block 18, page 3 is thus reported as 18 x 4096 + 3 = 0x12003.
  host->Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

  if (ValueGet("forcely close safety ID check", &v) && v) {
    m_bCloseSafetyIDCheck = true;
    host->Post2EvtLog(
        "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been forcely "
        "closed, NOT recommend!\n");
  }
  // QueryExpOnChipECCState reads this flag, so it must be set before DecideStreaming asks for the
  // ECC state of the blocks.
  if (ValueGet("Hardware ECC", &v) && v == 1) m_bHardwareECC = true;
}

// Streaming cannot skip pages, switch on-chip ECC per block or walk several dies.
void StdNand::DecideStreaming() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  // Every test in this function can only turn streaming off, so their order affects the log and
  // not the result. They need the skip flags, the scheme, the die count and the hardware ECC flag
  // from the earlier steps.
  if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
    bDisable_RD = true;
    host->Post2EvtLog("Disable RD as Skip Free Pages enabled.\n");
  }
  ULONG prog_blocks = m_bb_mgr_p->NumBlocksProgGet();
  for (ULONG b = 0; b < prog_blocks; ++b) {
    // Only blocks that the image uses count: one with on-chip ECC but no data does not stand in
    // the way. The scheme counts blocks from 0, while the host's image index is shifted by
    // m_SectorOffset. One hit settles the question, so the loop ends there.
    if (!host->ImageBlockUsedGet(1, ULONG(b + m_SectorOffset)) || !QueryExpOnChipECCState(int(b))) continue;
    bDisable_RD = true;
    host->Post2EvtLog("Disable RD as On-Chip ECC enabled.\n");
    break;
  }
  if (m_NumDies > 1) {
    bDisable_RD = true;
    host->Post2EvtLog("Disable RD as Multi-Dies not supported yet\n");
  }
  if (ValueGet("Disable Rapid-Drive", &v) && v) {
    bDisable_RD = true;
    host->Post2EvtLog("Disable RD as special feature disabled it\n");
  }
  if (!bDisable_RD) {
    host->Post2EvtLog("WARNNING: Rapid-Drive can't fully support checking BB mark within data file\n");
    host->Post2EvtLog("Rapid-Drive can be disabled via speical feature [Disable Rapid-Drive]\n");
  }
}

// The extra IDs the ID check compares.
void StdNand::ReadExtraIds() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  ULONG v = 0;
  m_ExtraIDCount = 0;
  // A count outside 1 to 10 is treated as none, which also keeps the index into m_ExtraID within
  // ten entries.
  if (ValueGet("extra ID: check extra IDs", &v) && v >= 1 && v <= 10) m_ExtraIDCount = int(v);
  std::string ids = "check #" + std::to_string(m_ExtraIDCount) + " extra IDs: ";
  for (int i = 1; i <= m_ExtraIDCount; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "extra ID: %dth ID value", i);
    // An ID that the job counts but does not give is compared as 0xFFFF. With a count of 2 and
    // only the first ID given as 0x2C, the logged list ends in _0x2C_0xFFFF.
    ULONG id = 0xFFFF;
    ValueGet(name, &id);
    m_ExtraID[i - 1] = USHORT(id & 0xFFFF);
    char part[16];
    std::snprintf(part, sizeof part, "_0x%X", unsigned(m_ExtraID[i - 1]));
    ids += part;
  }
  if (m_ExtraIDCount > 0) host->Post2EvtLog(ids.c_str());
}

// Entry point of the set-up for each job. The steps depend on one another: InitController settles
// the bad-block limit for InitScheme, the steps from ReadBadBlockDetection on use the scheme, and
// DecideStreaming needs the results of InitPageSkipping, InitDies and ReadSafetySettings. Moving a
// step can make a later one read stale or default values without any error.
int StdNand::Initialize() {
  FlashProgAPI* host = m_FlashProgAPI_p;
  if (!host) {
    Fail(ERR_CANNOT_RUN, __LINE__, "not intialized");
    return 0;
  }
  dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
  // Nothing of the previous job carries over.
  LM_Phapi::RunJobResetHooks();

  InitBadBlockTables();

  TWAlgorithm::Initialize();

  InitController();
  InitScheme();
  ReadJobSettings();
  ReadVerifySettings();
  InitPageSkipping();
  ReadBadBlockDetection();
  InitDies();
  InitPreProgBlocks();
  ReadSafetySettings();
  DecideStreaming();
  ReadExtraIds();
  return 0;
}
