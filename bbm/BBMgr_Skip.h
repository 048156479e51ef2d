// "Skip Bad Blocks": the image blocks go in order onto each socket's good blocks, passing over
// every bad one, with room kept for the maximum number of bad blocks. The base of the skip
// family: children that override one BlockNumTranslate form bring the other in with a
// using-declaration.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Skip(BB_SCHEME_CTOR_PARAMS);

  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  ~BBMgr_Skip() override;
  // Skip translation from start; a result past the device is error 40 on any socket.
  virtual void BlockNumTranslate(ULONG blk, ULONG phys[4], ULONG start);
};
