// "Magellan Navigation large blocks": the plain skip placement, with the factory mark of x8
// target devices in spare byte 5 (compared on its low byte) instead of the default mark.
#pragma once
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Magellan_Nav_Skip
    : public BBSchemeTraced<BBMgr_Magellan_Nav_Skip, SkipWithMarkTable<SkipFromBlock0, false>> {
 public:
  BB_SCHEME_DECLARE();

  static const ULONG MARK_TABLE_ENTRIES = 64;

  using BBSchemeTraced::BBSchemeTraced;

 protected:
  bool MarkLayout(BBMarkTable::Layout& layout) override;
};
