#include "bbm/mpf/BBMgr_MPFCore.h"

#include <map>
#include <string>
#include <vector>


BBParamList BBMgr_MPFCore::StyleParams(const MpfStyle& style) {
  // Built once per style; the names live as long as the program.
  struct List {
    std::vector<std::string> names;
    std::vector<BBParamDecl> decls;
  };
  static std::map<const MpfStyle*, List> lists;
  List& list = lists[&style];
  if (list.decls.empty()) {
    for (ULONG i = 1; i <= QMP_MAX_PARTITIONS; ++i)
      for (const char* what : {"Start", "End", "Length"})
        list.names.push_back(std::string(style.m_prefix) + " Partition " + std::to_string(i) + " " + what);
    for (const std::string& name : list.names)
      list.decls.push_back(BBParamDecl{name.c_str(), true, nullptr, BB_PARAM_ANY, false, nullptr, nullptr});
    list.decls.insert(list.decls.end(), style.m_extra, style.m_extra + style.m_extra_count);
  }
  return {list.decls.data(), list.decls.size(), &BBMgr_Qualcomm::DeclaredParams};
}

BBMgr_MPFCore::BBMgr_MPFCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_style(style) {}

BBMgr_MPFCore::~BBMgr_MPFCore() { FreePartitionMemory(m_flashapi_p); }

void BBMgr_MPFCore::Initialize() {
  BadBlockMgr::Initialize();
  NamePartitionParams(m_style.m_prefix);
  ReadPartitionParams(*this, m_style.m_source);
  m_style.m_setup(*this, m_style.m_source);
}

void BBMgr_MPFCore::SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source) {
  // The walk below flags the blocks between consecutive partitions; refuse layouts it cannot walk.
  mgr.CheckContiguousLayout(mgr, source);
  mgr.FlagOutsideData(mgr, true, true);
  mgr.AllocBlockMaps(mgr, source);
  mgr.BuildSpareMarkTable(mgr, mgr.m_spare_sz * mgr.m_dev_word_size, source);
}

void BBMgr_MPFCore::SetUpDataOnly(BBMgr_MPFCore& mgr, const char* source) {
  mgr.FlagOnlyData(mgr, source);
  mgr.AllocBlockMaps(mgr, source);
  mgr.BuildShortMarkTable(mgr, source);
}

bool BBMgr_MPFCore::MapBlocks() { return MapPartitions(*this, *m_style.m_rule, m_style.m_source); }

bool BBMgr_MPFCore::BadBlocksReadNotify() { return CheckThenMap(*this, *m_style.m_rule, m_style.m_source); }

void BBMgr_MPFCore::BlockNumTranslate(ULONG blk, ULONG phys[4]) { TranslateFromMaps(*this, blk, phys); }

ULONG BBMgr_MPFCore::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_MPFCore::HasSpecialBBmark() { return !m_style.m_mark_small_page_only || m_page_size <= 512; }

SpecialBBMarkTable* BBMgr_MPFCore::GetSpecialBBmark() { return m_special_bb_mark; }
