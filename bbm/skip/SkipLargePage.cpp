#include "bbm/skip/SkipToolkit.h"
#include "lm/Platform.h"

bool SkipLargePageOnly::InitializeLargePage(const char* console_line, const char* source) {
  dbgprintf("%s", console_line);
  BadBlockMgr::Initialize();
  if (m_spare_sz == 64) return true;
  ReportError(ERR_PARAM, __LINE__, source, "Only Large page devices supportted by this BBM now");
  return false;
}
