// "Skip with Specail Bad Block Mark": the plain skip placement for target devices whose factory
// mark is not the single default mark. The scan compares spare words 0 and 5 and the word the
// user names in "Bad Block Marker Offset"; on x16 devices "Bad Block Mark Masks" chooses which
// byte lanes of those words count. The table is rebuilt for every job from its parameters.
#pragma once
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip_BBMark : public BBSchemeTraced<BBMgr_Skip_BBMark, SkipWithMarkTable<SkipFromStartBlock, true>> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  static const ULONG MARK_TABLE_ENTRIES = 32;

  using BBSchemeTraced::BBSchemeTraced;

 protected:
  bool MarkLayout(BBMarkTable::Layout& layout) override;
};
