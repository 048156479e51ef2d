// "Skip with Specail Bad Block Mark": the plain skip placement for target devices whose factory
// mark is not the single default mark. The scan compares spare words 0 and 5 and the word the
// user names in "Bad Block Marker Offset"; on x16 devices "Bad Block Mark Masks" chooses which
// byte lanes of those words count.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BBMarkTable.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip_BBMark : public SkipFromStartBlock {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  static const ULONG MARK_TABLE_ENTRIES = 32;

  BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS);
  // Base set-up, then the mark table from the job's current parameters.
  void Initialize() override;
  // False while the table marks nothing, so the scan keeps its default mark rule.
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_Skip_BBMark() override;

  BBMarkTable m_special_bb_mark;
};
