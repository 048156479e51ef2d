#include "bbm/mpf/BBMgr_GenericMPF.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\mpf\\BBMgr_GenericMPF";
}

BB_SCHEME_REGISTER(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition", "BBMgr_GenericMPF", 0);

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
  dbgprintf("BBMgr_GenericMPF: dtor\n");
  FreePartitionMemory(m_flashapi_p);
}

void BBMgr_GenericMPF::Initialize() {
  BadBlockMgr::Initialize();
  NamePartitionParams("QMP");
  ReadPartitionParams(*this, kSrc);
  FlagOnlyData(*this, kSrc);
  AllocBlockMaps(*this, kSrc);
  BuildShortMarkTable(*this, kSrc);
}

bool BBMgr_GenericMPF::MapBlocks() { return MapPartitions(*this, kPartitionRuleDUT, kSrc); }

bool BBMgr_GenericMPF::BadBlocksReadNotify() { return CheckThenMap(*this, kPartitionRuleDUT, kSrc); }

void BBMgr_GenericMPF::BlockNumTranslate(ULONG blk, ULONG phys[4]) { TranslateFromMaps(*this, blk, phys); }

ULONG BBMgr_GenericMPF::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= 512; }

SpecialBBMarkTable* BBMgr_GenericMPF::GetSpecialBBmark() { return m_special_bb_mark; }
