// "Magellan Navigation large blocks": the plain skip placement, with the factory mark of x8
// target devices in spare byte 5 (compared on its low byte) instead of the default mark.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BBMarkTable.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Magellan_Nav_Skip : public SkipFromBlock0 {
 public:
  BB_SCHEME_DECLARE();

  static const ULONG MARK_TABLE_ENTRIES = 64;

  BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS);
  // Builds the mark table once, then the base set-up.
  void Initialize() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_Magellan_Nav_Skip() override;

  BBMarkTable m_special_bb_mark;
};
