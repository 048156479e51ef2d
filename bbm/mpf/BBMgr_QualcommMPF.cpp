#include "bbm/mpf/BBMgr_QualcommMPF.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\mpf\\BBMgr_QualcommMPF";
}

BB_SCHEME_REGISTER(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF", 0);

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
  dbgprintf("BBMgr_QualcommMPF: dtor\n");
  FreePartitionMemory(m_flashapi_p);
}

void BBMgr_QualcommMPF::Initialize() {
  BadBlockMgr::Initialize();
  NamePartitionParams("QMP");
  ReadPartitionParams(*this, kSrc);
  // The walk below flags the blocks between consecutive partitions; refuse layouts it cannot walk.
  CheckContiguousLayout(*this, kSrc);
  FlagOutsideData(*this, true, true);
  AllocBlockMaps(*this, kSrc);
  BuildSpareMarkTable(*this, m_spare_sz * m_dev_word_size, kSrc);
}

bool BBMgr_QualcommMPF::MapBlocks() { return MapPartitions(*this, kPartitionRuleSKT, kSrc); }

bool BBMgr_QualcommMPF::BadBlocksReadNotify() { return CheckThenMap(*this, kPartitionRuleSKT, kSrc); }

void BBMgr_QualcommMPF::BlockNumTranslate(ULONG blk, ULONG phys[4]) { TranslateFromMaps(*this, blk, phys); }

ULONG BBMgr_QualcommMPF::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_QualcommMPF::HasSpecialBBmark() { return true; }

SpecialBBMarkTable* BBMgr_QualcommMPF::GetSpecialBBmark() { return m_special_bb_mark; }
