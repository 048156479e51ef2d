// The byte helpers of BadBlockMgr: byte order and table copies.
#include "bbm/BadBlockMgr.h"

#include <cstring>

namespace {
const char kSrc[] = "bbm\\BadBlockMgr";
}  // namespace

// A null dst swaps in place, a zero width takes the device's word width and a zero count takes a
// whole page in bytes. Width 8 has no order to change and becomes a plain copy.
void BadBlockMgr::BBMgr_SwapEndian(UCHAR* src, ULONG count, UCHAR* dst, UCHAR width) {
  if (!dst) dst = src;
  if (!src) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "wrong parameters 1\n");
    return;
  }
  if (width == 0) width = UCHAR(m_dev_word_size * 8);
  if (count == 0) count = m_page_sz_bytes;
  switch (width) {
    case 8:
      if (dst != src) std::memmove(dst, src, count);
      return;
    case 16:
    case 32: {
      const ULONG unit = width / 8;
      // A count that is not a whole number of units would make the last pass read and write past
      // count.
      if (count % unit) {
        ReportError(ERR_PARAM, __LINE__, kSrc, "wrong parameters A\n");
        return;
      }
      for (ULONG i = 0; i < count; i += unit) {
        // The unit is saved first because dst may be src; writing straight across would overwrite
        // bytes still to be read. With width 16 the bytes 12 34 become 34 12.
        UCHAR w[4];
        std::memcpy(w, src + i, unit);
        for (ULONG b = 0; b < unit; ++b) dst[i + b] = w[unit - 1 - b];
      }
      return;
    }
    default:
      ReportError(ERR_PARAM, __LINE__, kSrc, "wrong parameters 2\n");
  }
}

void BadBlockMgr::BBTable_Flexmemcpy(UCHAR* dst, UCHAR* src, ULONG n, UCHAR width) {
  if (!CopyTableWords(dst, src, n, width)) ReportError(ERR_PARAM, __LINE__, kSrc, "BBTable_Flexmemcpy Error\n");
}

// n counts words, not bytes, and the source holds two bytes per word at either width. For n = 4,
// width 16 copies 8 bytes, while width 8 reads 8 and writes 4.
bool BadBlockMgr::CopyTableWords(UCHAR* dst, const UCHAR* src, ULONG n, UCHAR width) const {
  if (width == 0) width = UCHAR(m_dev_word_size * 8);
  if (n == 0) n = m_page_size + m_spare_sz;
  if (!dst || !src || (width != 8 && width != 16)) return false;
  if (width == 16) {
    std::memmove(dst, src, size_t(n) * 2);
  } else {
    // The value's low byte, wherever the host keeps it in memory.
    for (ULONG k = 0; k < n; ++k) {
      USHORT w;
      std::memcpy(&w, src + 2 * size_t(k), sizeof w);
      dst[k] = UCHAR(w & 0xFF);
    }
  }
  return true;
}
