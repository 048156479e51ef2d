// "AMAX GBBM v2.2": the GBBM v2.2 scheme that rebuilds every control page when a walk starts
// (image block 0, page 0), so a socket over the map limit is posted and failed again there.
#include "bbm/replace/BBMgr_GBBM22_SMDImageFormat.h"
#include "lm/Platform.h"

class BBMgr_GBBM22_AMAX final : public BBSchemeTraced<BBMgr_GBBM22_AMAX, BBMgr_GBBM22Core> {
 public:
  BB_SCHEME_DECLARE();
  BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS, true) {
    dbgprintf("BBMgr_GBBM22_AMAX::ctor\n");
  }
};

BB_SCHEME_REGISTER(BBMgr_GBBM22_AMAX, 0x70, "AMAX GBBM v2.2", "BBMgr_GBBM22_AMAX", 0);
