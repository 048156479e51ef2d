// "Skip Bad Blocks": the image blocks go in order onto each socket's good blocks, passing over
// every bad one, with room kept for the maximum number of bad blocks. The base of the skip
// family: children that override one BlockNumTranslate form bring the other in with a
// using-declaration.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/skip/SkipToolkit.h"

class BBMgr_Skip : public BBSchemeTraced<BBMgr_Skip, SkipFromStartBlock> {
 public:
  BB_SCHEME_DECLARE();

  using BBSchemeTraced::BBSchemeTraced;
};
