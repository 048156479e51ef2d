/*
 * Places image block n on device block n in all sockets and lets bad blocks have no influence on
 * the job. The constructor may move the bad-block mark offset from a job setting;
 * BadBlocksReadNotify answers false without running the base's limit checks.
 */
#include "bbm/BBMgr_None.h"

#include "lm/Platform.h"

namespace {
const char kSrc[] = "bbm\\BBMgr_None";

const BBParamDecl kParams[] = {BB_OPTIONAL("Bad Block Marker Offset")};
}

BBParamList BBMgr_None::DeclaredParams() { return {kParams, 1, &BadBlockMgr::DeclaredParams}; }

BB_SCHEME_REGISTER(BBMgr_None, 0x0, "None", "BBMgr_None", 0);

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS) {
  // Setting 1 asks for the mark of large-page parts at spare offset 48.
  ULONG v = 0;
  // ReadParams uses the API pointer unchecked, so it is tested first. An absent setting still
  // reads as success and leaves v at 0.
  if (m_flashapi_p && ReadParams(kParams, kSrc, &v) && v == 1) {
    if (m_page_size == 2048)
      m_bad_blk_mark_offset = 48;
    else
      ReportError(ERR_PARAM, __LINE__, kSrc, "Invalid setting for \"BB Marker Offset\"");
  }
}

void BBMgr_None::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int k = 0; k < MAX_SOCKET_NUM; ++k) phys[k] = blk;
}

// Programming stops at the smaller count: 1000 image blocks on 1024 device blocks give 1000.
ULONG BBMgr_None::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

ULONG BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
