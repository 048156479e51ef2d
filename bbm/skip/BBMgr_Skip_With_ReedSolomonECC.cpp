#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_Skip_With_ReedSolomonECC";
}

BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, 0xF2, "Skip With ReedSolomonECC",
                   "BBMgr_Skip_With_ReedSolomonECC", 0);

BBMgr_Skip_With_ReedSolomonECC::BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

// The trace lines keep the names the target's tools look for.
BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() { dbgprintf("BBMgr_MTK6516: dtor\n"); }

void BBMgr_Skip_With_ReedSolomonECC::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify() {
  const bool no_socket_left = BadBlockMgr::BadBlocksReadNotify();
  dbgprintf("m_bSetBBTable = %d\n", 1);
  return no_socket_left;
}

ULONG BBMgr_Skip_With_ReedSolomonECC::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }

void BBMgr_Skip_With_ReedSolomonECC::BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start) {
  SkipTranslate(blk, phys, start, false, true);
}

void BBMgr_Skip_With_ReedSolomonECC::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4],
                                                 ImagePageInfo& info) {
  if (blk >= m_img_blocks) {
    ReportErrorF(ERR_OUT_OF_RANGE, __LINE__, kSrc, "Image block %u lies beyond the image of %u blocks", unsigned(blk),
                 unsigned(m_img_blocks));
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

void BBMgr_Skip_With_ReedSolomonECC::SwapBuff(UCHAR* buffer, ULONG count) { SwapWordBytes(buffer, count); }
