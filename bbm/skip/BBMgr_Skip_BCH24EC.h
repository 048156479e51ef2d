// "Skip BCH24-EC": "Skip Bad Blocks" under its own number; the image, check bytes included, is
// written as it stands.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_Skip_BCH24EC() override;
};
