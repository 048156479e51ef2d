#include "bbm/replace/XSRControlPages.h"

#include <cstring>

#include "bbm/BBBytes.h"
#include "bbm/EccHamming.h"

namespace {
void PutBytes(UCHAR* dst, ULONG room, const UCHAR* src, ULONG n) { std::memcpy(dst, src, n < room ? n : room); }

const UCHAR kMapSignature[4] = {0xFE, 0xFC, 0x01, 0x00};
const UCHAR kSmallSpareTail[13] = {0xFE, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}  // namespace

void XSRPCBHeaderBuild(UCHAR* page, const char* signature, ULONG partner_blk) {
  std::memcpy(page, signature, 8);
  PutLE16(page + 8, 1);
  PutLE16(page + 10, partner_blk);
  std::memset(page + 12, 0, 8);
}

void XSRPartInfoBuild(UCHAR* page, ULONG version, ULONG count, const XSRPartEntry* entries) {
  std::memcpy(page, "XSRPARTI", 8);
  PutLE32(page + 8, version);
  PutLE32(page + 12, count);
  const ULONG n = count < XSR_PART_ENTRIES_MAX ? count : XSR_PART_ENTRIES_MAX;
  for (ULONG i = 0; i < n && entries; ++i) {
    UCHAR* e = page + 16 + 16 * i;
    PutLE32(e, entries[i].id);
    PutLE32(e + 4, entries[i].attr);
    PutLE32(e + 8, entries[i].start);
    PutLE32(e + 12, entries[i].length);
  }
}

ULONG XSRMapBuild(UCHAR* page, ULONG main_bytes, ULONG sectors, const BadBlockMgr::BadBlkTable* list, ULONG count,
                  ULONG lo, ULONG hi, ULONG rba_start) {
  ULONG built = main_bytes / XSR_SECTOR_BYTES;
  if (built > sectors) built = sectors;
  for (ULONG j = 0; j < built; ++j) std::memcpy(page + XSR_SECTOR_BYTES * j, kMapSignature, 4);
  const ULONG looked = (sectors == 1 && count > XSR_MAP_SECTOR_ENTRIES) ? XSR_MAP_SECTOR_ENTRIES : count;
  ULONG n = 0;
  for (ULONG i = 0; i < looked && list; ++i) {
    const ULONG b = list[i].BlkNum;
    if (b < lo || b >= hi) continue;
    const ULONG sector = n / XSR_MAP_SECTOR_ENTRIES;
    if (sector >= built) break;
    UCHAR* e = page + XSR_SECTOR_BYTES * sector + 4 + 4 * (n % XSR_MAP_SECTOR_ENTRIES);
    PutLE16(e, b);
    PutLE16(e + 2, list[i].ReplBlk - rba_start);
    ++n;
  }
  return n;
}

void XSREPIAPageBuild(UCHAR* page, ULONG id, ULONG size, const UCHAR* info) {
  PutLE32(page, id);
  PutLE32(page + 4, size);
  std::memcpy(page + 8, info, XSR_EPIA_INFO_BYTES);
}

void XSRSpareSmallPage(UCHAR* spare, ULONG spare_bytes, int kind, ULONG page_addr, const UCHAR ecc[3]) {
  UCHAR tail[sizeof kSmallSpareTail];
  std::memcpy(tail, kSmallSpareTail, sizeof tail);
  std::memcpy(tail + 3, ecc, 3);
  switch (kind) {
    case XSR_UPCB_HDR:
    case XSR_LPCB_HDR:
    case XSR_UMAP: {
      const UCHAR addr[3] = {UCHAR(page_addr), UCHAR(page_addr >> 8), UCHAR(page_addr >> 16)};
      PutBytes(spare, spare_bytes, addr, 3);
      if (spare_bytes > 3) PutBytes(spare + 3, spare_bytes - 3, tail, sizeof tail);
      break;
    }
    case XSR_PARTINFO:
      break;
    default:
      PutBytes(spare, spare_bytes, tail, sizeof tail);
  }
}

void XSRSpare16BitSmallPage(UCHAR* spare, ULONG spare_bytes, bool marks) {
  std::memset(spare, 0xFF, spare_bytes);
  if (!marks) return;
  if (spare_bytes > 5) spare[5] = 0xFE;
  if (spare_bytes > 21) spare[21] = 0xFE;
}

void XSRSpareLargePage(UCHAR* spare, ULONG spare_bytes) {
  static const UCHAR head[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
  PutBytes(spare, spare_bytes, head, sizeof head);
}

void XSRComposeSector(UCHAR* compose, ULONG j, const UCHAR* sector) {
  std::memcpy(compose + XSR_SECTOR_BYTES * (j & 3), sector, XSR_SECTOR_BYTES);
}

void XSRComposeSparePiece(UCHAR* compose, ULONG j, const UCHAR* page_buf) {
  std::memcpy(compose + XSR_LARGE_MAIN_BYTES + XSR_SPARE_PIECE_BYTES * (j & 3), page_buf + XSR_LARGE_MAIN_BYTES,
              XSR_SPARE_PIECE_BYTES);
}

void XSRComposeSectorEcc(UCHAR* compose) {
  for (ULONG j = 0; j < 4; ++j) {
    EccGen3(compose + XSR_SECTOR_BYTES * j, true);
    std::memcpy(compose + XSR_LARGE_MAIN_BYTES + XSR_SPARE_PIECE_BYTES * j + 8, ecc_gen, 3);
  }
}
