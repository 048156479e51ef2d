/*
 * Replaces the check-byte hooks of the ICERA layout with a recomputed 4-bit code and fills in the
 * header field that layout keeps from the image.
 */
#include "bbm/fsimage/BBMgr_ICERA_4bitECC.h"

#include <cstring>

#include "bbm/fsimage/EccIcera.h"

BB_SCHEME_REGISTER(BBMgr_ICERA_4bitECC, 0xf0, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC", 0);

void BBMgr_ICERA_4bitECC::CheckBytesWrite(UCHAR* page) { Calculate4bitECC(page); }

// The codes recomputed on a copy; the whole spare area must read back as written.
bool BBMgr_ICERA_4bitECC::CheckBytesVerify(int, int, const UCHAR* page) {
  std::memcpy(m_read_words_p, page, m_page_buf_bytes);
  Calculate4bitECC(m_read_words_p);
  return std::memcmp(m_read_words_p + m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes) == 0;
}

void BBMgr_ICERA_4bitECC::HeaderTailPut(UCHAR* page, int dut) {
  ULONG phys[MAX_SOCKET_NUM];
  // With H = 2 and B = 3 this is image block 2 + 4 x 3 - 1 = 13.
  BlockNumTranslate(m_dwNumHeaderCpy + ICERAHeaderPage::BOOT_COPIES_NAMED * m_dwBootCodeBlocks - 1, phys);
  PutLE32(page + ICERAHeaderPage::LAST_BOOT_BLOCK, phys[dut]);
}
