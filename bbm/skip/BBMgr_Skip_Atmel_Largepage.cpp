// "Skip with Atmel BBM Largepage": a registry entry of its own for "Skip Bad Blocks"; the
// scheme built under this number is BBMgr_Skip itself.
#include "bbm/BBMgr_Skip.h"

namespace {
bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E code, void** out) {
  return BBSchemeQueryAnswer(code, out, "Skip with Atmel BBM Largepage", 0xB5, "BBMgr_Skip_Atmel_Largepage",
                             &BBMgr_Skip::Construct);
}
[[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);
}  // namespace
