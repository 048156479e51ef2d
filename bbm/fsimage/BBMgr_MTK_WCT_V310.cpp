#include "bbm/fsimage/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstring>

#include "bbm/fsimage/EccMtkV310.h"
#include "bbm/fsimage/MTKHeaderPages.h"
#include "lm/Platform.h"

BB_SCHEME_REGISTER(BBMgr_MTK_WCT_V310, 0xe8, "MTK WCT/SE2/CS5 Style V310", "..\\BBMgr_MTK_WCT_V310", 0);

namespace {
const char kSrc[] = "bbm\\fsimage\\BBMgr_MTK_WCT_V310";
const char kRemarkPattern[] = "REMARKED BLOCK";
const ULONG kFdmVer = 0x500, kEccVer = 3, kImexVer = 1;
const ULONG kMaxGroups = 8;  // the region data's last 16 bytes: one next-free row per group
const ULONG kBIOffset = 0x200;  // both indicators: the first spare byte of sector 0
const ULONG kTableWordsPerPage = 512;
const ULONG kSpaceRecords = 20;
const ULONG kSpaceSumWords = 67;

ULONG Get24(const UCHAR* p) { return GetLE16(p) | ULONG(p[2]) << 16; }
}  // namespace

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(BB_SCHEME_CTOR_ARGS),
      m_codeImageCnt(0),
      m_fsImageCnt(0),
      m_region_bytes(0),
      m_uImage(-1),
      m_codeStart{},
      m_codeEnd{},
      m_boot2First{},
      m_bootEnd{},
      m_good_bi{0xFFFF, 0x1234},
      m_scan_ok(false) {}

// ---------------------------------------------------------------- image access

void BBMgr_MTK_WCT_V310::GetImageData(ULONG offset, UCHAR* buf, ULONG size, bool main_only, bool pairs) {
  const uint64_t limit = uint64_t(m_dev_blocks) * m_pages_per_blk * m_page_bytes;
  if (offset >= limit || !buf || size == 0) {
    dbgprintf("offset %d pbuf 0x%X size %d\n", int(offset), unsigned(reinterpret_cast<uintptr_t>(buf)), int(size));
    return ReportError(ERR_PARAM, __LINE__, kSrc, "Invalid parameter for GetImageData.\n");
  }
  auto read = [&](uint64_t at, UCHAR* to, ULONG n) -> ULONG {
    if (at > 0xFFFFFFFFull) return 0;
    UCHAR* p = to;
    const ULONG got = m_flashapi_p->ImageBufGet(ULONG(at), &p, n);
    if (p != to && got) std::memmove(to, p, std::min(got, n));
    return std::min(got, n);
  };
  ULONG got = 0;
  if (!main_only) {
    got = read(offset, buf, size);
  } else {
    uint64_t at = offset;
    while (got < size) {
      const ULONG in_page = ULONG(at % m_page_bytes);
      if (in_page >= m_mainarea_sz_bytes) {
        at += m_page_bytes - in_page;
        continue;
      }
      const ULONG n = std::min(size - got, m_mainarea_sz_bytes - in_page);
      const ULONG r = read(at, buf + got, n);
      got += r;
      if (r < n) break;
      at += n;
    }
  }
  if (got < size) return ReportError(ERR_PARAM, __LINE__, kSrc, "Size unmatch.\n");
  if (pairs && m_dev_word_size == 2) BBMgr_SwapEndian(buf, size & ~1u, nullptr, 16);
}

void BBMgr_MTK_WCT_V310::DisableBlocks(ULONG first, ULONG end) {
  for (ULONG b = first; b < end; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, false);
}

void BBMgr_MTK_WCT_V310::EnableBlocks(ULONG first, ULONG end) {
  for (ULONG b = first; b < end; ++b) m_flashapi_p->ImageBlockUsedSet(1, b, true);
}

void BBMgr_MTK_WCT_V310::ConvertFormat(const UCHAR* image_page, UCHAR* device_page) const {
  const ULONG sectors = m_mainarea_sz_bytes / kSectorMain;
  const ULONG spare = sectors ? m_spare_sz_bytes / sectors : 0;
  for (ULONG i = 0; i < sectors; ++i) {
    UCHAR* to = device_page + (kSectorMain + spare) * i;
    std::memcpy(to, image_page + kSectorMain * i, kSectorMain);
    std::memcpy(to + kSectorMain, image_page + m_mainarea_sz_bytes + spare * i, spare);
  }
}

ULONG BBMgr_MTK_WCT_V310::DataBlocks(const FSRegion& r) const {
  const uint64_t block = uint64_t(m_pages_per_blk) * m_mainarea_sz_bytes;
  return ULONG((uint64_t(r.dataBytes) + block - 1) / block);
}

void BBMgr_MTK_WCT_V310::ImFileError(int line) { ReportError(ERR_PARAM, line, kSrc, "IM File Error.\n"); }

// ---------------------------------------------------------------- Initialize

std::vector<BBMgr_MTK_WCT_V310::tImage> BBMgr_MTK_WCT_V310::ReadRecords(ULONG offset, ULONG count) {
  std::vector<tImage> out(count ? count : 1, tImage{0, 0, 0, 0});
  if (!count) return out;
  std::vector<UCHAR> raw(size_t(count) * 16);
  GetImageData(offset, raw.data(), ULONG(raw.size()), true, true);
  for (ULONG i = 0; i < count; ++i) {
    const UCHAR* p = raw.data() + 16 * i;
    out[i] = tImage{GetLE32(p), GetLE32(p + 4), GetLE32(p + 8), GetLE32(p + 12)};
  }
  return out;
}

void BBMgr_MTK_WCT_V310::ReadFSImages() {
  m_regions.clear();
  m_region_bytes = 0;
  if (!m_fsImageCnt) return;
  dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
  const uint64_t block_bytes = uint64_t(m_pages_per_blk) * m_page_bytes;
  for (ULONG i = m_codeImageCnt; i < m_codeImageCnt + m_fsImageCnt; ++i) {
    const tImage& fs = m_image[i];
    const uint64_t end = uint64_t(fs.start) + fs.count;
    if (end > m_dev_blocks) return ImFileError(__LINE__);
    for (uint64_t b = fs.start; b < end;) {
      UCHAR h[kRegionHeaderBytes];
      GetImageData(ULONG(b * block_bytes), h, kRegionHeaderBytes, false, true);
      FSRegion r{ULONG(b), GetLE32(h), GetLE32(h + 4), GetLE32(h + 8), GetLE32(h + 12),
                 GetLE32(h + 20), GetLE32(h + 28), {}, 0};
      const uint64_t size = uint64_t(r.dataOffset) + DataBlocks(r) + r.mappedCount;
      // A region takes at least its header's block, its groups fit the region data's trailer and
      // its mapped blocks are entries of its map.
      if (size == 0 || b + size > end || r.groupCount == 0 || r.groupCount > kMaxGroups ||
          r.mappedCount > r.mapCount || r.mapCount > m_dev_blocks)
        return ImFileError(__LINE__);
      EnableBlocks(r.DataFirst(), ULONG(b + size));
      if (r.mapCount) {
        std::vector<UCHAR> map(size_t(r.mapCount) * 4);
        const ULONG at = ULONG(b * block_bytes + kRegionHeaderBytes);
        dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n", int(m_regions.size()),
                  unsigned(at));
        GetImageData(at, map.data(), ULONG(map.size()), false, true);
        for (ULONG e = 0; e < r.mapCount; ++e) {
          r.map.push_back(GetLE32(map.data() + 4 * e));
          if ((r.map.back() >> 8) >= m_dev_blocks) return ImFileError(__LINE__);
        }
      }
      const uint64_t pages = (uint64_t(r.dataBytes) + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
      if (uint64_t(m_region_bytes) + pages * m_page_bytes > 0xFFFFFFFFull) return ImFileError(__LINE__);
      r.data_offset = m_region_bytes;
      m_region_bytes += ULONG(pages * m_page_bytes);
      m_regions.push_back(std::move(r));
      b += size;
    }
  }
}

void BBMgr_MTK_WCT_V310::Initialize() {
  BBMgr_Qualcomm::Initialize();
  for (auto& r : m_mark_result) r.assign(m_dev_blocks, 0);
  DisableBlocks(0, NumBlocksProgGet());

  UCHAR h[kHeaderBytes];
  GetImageData(0, h, kHeaderBytes, true, true);
  const ULONG pageSize = GetLE16(h), blockSize = GetLE16(h + 2), ioWidth = h[8], featureSet = Get24(h + 9);
  const ULONG fdmVer = GetLE16(h + 12), eccVer = GetLE16(h + 14), imexVer = GetLE32(h + 16);
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", int(pageSize), int(fdmVer));
  if (featureSet != 0 || fdmVer != kFdmVer || eccVer != kEccVer || imexVer != kImexVer) {
    dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", unsigned(featureSet),
              unsigned(fdmVer), unsigned(eccVer), unsigned(imexVer));
    return ReportError(ERR_PARAM, __LINE__, kSrc, "IM File is not supported");
  }
  if (blockSize != m_pages_per_blk * m_mainarea_sz_bytes / 1024 || pageSize != m_mainarea_sz_bytes ||
      ioWidth != m_data_width) {
    dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", unsigned(blockSize),
              unsigned(pageSize), unsigned(ioWidth));
    return ReportError(ERR_PARAM, __LINE__, kSrc, "IM File is unmatch with device");
  }

  m_boot = ReadRecords(GetLE32(h + 32), GetLE16(h + 44));
  m_image = ReadRecords(GetLE32(h + 36), GetLE16(h + 46));
  const ULONG records = GetLE16(h + 46);
  m_codeImageCnt = records;
  for (ULONG i = 0; i < records; ++i)
    if (m_image[i].flags & kFlagFS) {
      m_codeImageCnt = i;
      break;
    }
  m_fsImageCnt = records - m_codeImageCnt;
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", int(m_codeImageCnt),
            int(m_fsImageCnt));
  for (const tImage& r : m_boot)
    if (uint64_t(r.start) + r.count > m_dev_blocks) return ImFileError(__LINE__);
  for (ULONG i = 0; i < m_codeImageCnt; ++i)
    if (uint64_t(m_image[i].start) + m_image[i].count > m_dev_blocks) return ImFileError(__LINE__);

  const ULONG ctrl = GetLE32(h + 40);
  UCHAR w[4];
  GetImageData(ctrl, w, 4, true, true);
  const ULONG n = GetLE32(w);
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", int(n));
  if (n > m_dev_blocks) return ImFileError(__LINE__);
  m_ctrlInfo.assign(n, 0);
  if (n) {
    std::vector<UCHAR> raw(size_t(n) * 4 + 4);
    GetImageData(ctrl, raw.data(), ULONG(raw.size()), true, true);
    for (ULONG i = 0; i < n; ++i) {
      m_ctrlInfo[i] = GetLE32(raw.data() + 4 + 4 * i);
      if (m_ctrlInfo[i] >= m_dev_blocks) return ImFileError(__LINE__);
    }
    if (n > 461)
      dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
                unsigned(m_ctrlInfo[0]), unsigned(m_ctrlInfo[461]));
    else
      dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X \n", unsigned(m_ctrlInfo[0]));
  }

  m_uImage = -1;
  for (ULONG i = 0; i < m_codeImageCnt; ++i) {
    if ((m_image[i].flags & kFlagBImage) && i + 1 < m_codeImageCnt)
      return ReportError(ERR_PARAM, __LINE__, kSrc, "B-Image is not the last code image");
    if (m_image[i].flags & kFlagUImage) {
      if (!LastCodeIs(kFlagBImage)) return ReportError(ERR_PARAM, __LINE__, kSrc, "U-Image is not the last code image");
      m_uImage = LONG(i);
    }
  }

  ReadFSImages();

  const ULONG blocks = m_dev_blocks;
  const ULONG codes = m_codeImageCnt ? m_codeImageCnt : 1;
  // Sized by this file: a set-up again gives the last file's buffers back first.
  m_phys_map.Free();
  m_list_pos.Free();
  m_blk_taken.Free();
  m_fs_len.Free();
  m_boot_remap.Free();
  m_code_remap.Free();
  m_page_buf.Free();
  m_region_data.Free();
  bool ok = true;
  for (int s = 0; s < MAX_SOCKET_NUM && ok; ++s) {
    ok = m_phys_map.Take(m_flashapi_p, s, blocks, 0xFF) && m_list_pos.Take(m_flashapi_p, s, blocks, 0xFF) &&
         m_blk_taken.Take(m_flashapi_p, s, blocks, 0) && m_fs_len.Take(m_flashapi_p, s, blocks, 0) &&
         m_boot_remap.Take(m_flashapi_p, s, m_boot.size(), 0) && m_code_remap.Take(m_flashapi_p, s, codes, 0) &&
         m_page_buf.Take(m_flashapi_p, s, m_page_bytes, 0xFF) &&
         m_region_data.Take(m_flashapi_p, s, m_region_bytes ? m_region_bytes : 1, 0xFF);
  }
  if (!ok) return ReportError(ERR_PARAM, __LINE__, kSrc, "Allocation of the socket tables Failed.");

  for (const tImage& r : m_boot) EnableBlocks(r.start, r.start + r.count);
  for (ULONG i = 0; i < m_codeImageCnt; ++i) EnableBlocks(m_image[i].start, m_image[i].start + m_image[i].count);
  if (m_flashapi_p->ImageBlockUsedGet(1, 0))
    return ReportError(ERR_PARAM, __LINE__, kSrc, "DummyBlk shouldn't be programmed!");
  EnableBlocks(0, 1);
  m_flashapi_p->ImageBlockMapUpdate();

  m_work_page.assign(m_page_bytes, 0xFF);
  m_common_page.assign(m_page_bytes, 0xFF);
  m_dummy_page.assign(m_page_bytes, 0xFF);
  char* text = nullptr;
  const char* pattern = kRemarkPattern;
  if (m_flashapi_p->SFStringGet("MTK: Rmark pattern", &text) && text) {
    dbgprintf("MTK: Rmark pattern: %s\n", text);
    pattern = text;
  }
  m_remark.assign(pattern, pattern + std::strlen(pattern));
  ULONG bi = 0;
  m_good_bi[1] = 0x1234;
  if (m_flashapi_p->SFValueGet("MTK: Rmark pattern BI", &bi)) {
    dbgprintf("MTK: Rmark pattern BI: 0x%X\n", unsigned(bi));
    m_good_bi[1] = USHORT(bi);
  }
}

// ---------------------------------------------------------------- after the scan

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
  BBMgr_Qualcomm::NewDevicesNotify();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_phys_map[s]) continue;
    std::fill(m_phys_map[s], m_phys_map[s] + m_dev_blocks, kNone);
    std::fill(m_list_pos[s], m_list_pos[s] + m_dev_blocks, kNone);
    std::fill(m_fs_len[s], m_fs_len[s] + m_dev_blocks, 0);
    std::memset(m_page_buf[s], 0xFF, m_page_bytes);
    std::memset(m_blk_taken[s], 0, m_dev_blocks);
  }
}

bool BBMgr_MTK_WCT_V310::NotEnough(int dut, bool* refused) {
  *refused |= FailSocketF(ULONG(dut), "Not enough blocks on SKT %d \n", int(SocketNumChange(ULONG(dut) + 1)));
  return false;
}

void BBMgr_MTK_WCT_V310::Give(int dut, ULONG blk, ULONG dev) {
  m_phys_map[dut][blk] = dev;
  m_blk_taken[dut][dev] = 1;
}

bool BBMgr_MTK_WCT_V310::PlaceBoot(int dut, bool* refused) {
  const ULONG pages = m_pages_per_blk, n = ULONG(m_ctrlInfo.size());
  RemapEntry* remap = m_boot_remap[dut];
  ULONG c = 0;
  for (size_t j = 0; j < m_boot.size(); ++j) {
    const tImage& r = m_boot[j];
    const ULONG first = c;
    for (ULONG k = r.start; k < r.start + r.count; ++k) {
      if (j == 0) {
        while (c < m_dev_blocks && Taken(dut, c)) ++c;
        if (c >= m_dev_blocks) return NotEnough(dut, refused);
        Give(dut, k, c);
      } else {
        while (c < n && Taken(dut, m_ctrlInfo[c])) ++c;
        if (c >= n) return NotEnough(dut, refused);
        Give(dut, k, m_ctrlInfo[c]);
      }
      m_list_pos[dut][k] = c++;
    }
    // A reservation holds the region's blocks in the positions it reserves.
    if (r.max && c - first > r.max) return NotEnough(dut, refused);
    if (j == 0 && r.count) {
      const ULONG last = m_phys_map[dut][r.start + r.count - 1];
      const auto at = std::find(m_ctrlInfo.begin(), m_ctrlInfo.end(), last);
      if (at == m_ctrlInfo.end()) return NotEnough(dut, refused);
      c = ULONG(at - m_ctrlInfo.begin()) + 1;
    }
    RemapEntry& e = remap[j];
    e.first_page = (j == 0 ? r.start : (r.count ? m_list_pos[dut][r.start] : c)) * pages;
    e.last_page = c * pages - 1;
    e.end_page = r.max ? e.first_page + r.max * pages : c * pages;
    c = e.end_page / pages;
  }
  if (m_boot.size() > 1) m_boot2First[dut] = remap[1].first_page;
  m_bootEnd[dut] = remap[m_boot.size() - 1].end_page;
  return true;
}

bool BBMgr_MTK_WCT_V310::PlaceCode(int dut, bool* refused) {
  const ULONG pages = m_pages_per_blk, n = ULONG(m_ctrlInfo.size());
  RemapEntry* remap = m_code_remap[dut];
  ULONG c = m_bootEnd[dut] / pages;
  m_codeStart[dut] = c;
  for (ULONG j = 0; j < m_codeImageCnt; ++j) {
    const tImage& im = m_image[j];
    const ULONG first = c;
    ULONG r = c + im.count;  // image 0's replacement cursor
    for (ULONG k = im.start; k < im.start + im.count; ++k) {
      if (j == 0) {
        if (c >= n) return NotEnough(dut, refused);
        if (!Taken(dut, m_ctrlInfo[c])) {
          Give(dut, k, m_ctrlInfo[c]);
        } else {
          while (r < n && Taken(dut, m_ctrlInfo[r])) ++r;
          if (r >= n) return NotEnough(dut, refused);
          Give(dut, k, m_ctrlInfo[r++]);
        }
      } else {
        while (c < n && Taken(dut, m_ctrlInfo[c])) ++c;
        if (c >= n) return NotEnough(dut, refused);
        Give(dut, k, m_ctrlInfo[c]);
      }
      m_list_pos[dut][k] = c++;
    }
    if (j == 0) c = std::max(c, r);
    if (im.max && c - first > im.max) return NotEnough(dut, refused);
    if ((im.flags & kFlagRotate) && im.count > 1) {
      // The first block is exchanged with each later one in turn: it ends in the last of the
      // image's device blocks, and every other block moves one device block down.
      const ULONG last = im.start + im.count;
      std::rotate(m_phys_map[dut] + im.start, m_phys_map[dut] + last - 1, m_phys_map[dut] + last);
      std::rotate(m_list_pos[dut] + im.start, m_list_pos[dut] + last - 1, m_list_pos[dut] + last);
    }
    RemapEntry& e = remap[j];
    e.first_page = j == 0 ? m_codeStart[dut] * pages : remap[j - 1].end_page + 1;
    e.last_page = c * pages - 1;
    e.end_page = im.max ? e.first_page + im.max * pages - 1 : c * pages - 1;
    c = (e.end_page + 1) / pages;
  }
  if (m_codeImageCnt)
    m_codeEnd[dut] = m_image[0].max ? m_codeStart[dut] + m_image[0].max - 1 : remap[0].end_page / pages;
  return true;
}

bool BBMgr_MTK_WCT_V310::PlaceFS(int dut, bool* refused) {
  const ULONG block_bytes = m_pages_per_blk * m_page_bytes;
  for (size_t ri = 0; ri < m_regions.size(); ++ri) {
    const FSRegion& r = m_regions[ri];
    const ULONG b = r.DataFirst(), data_blocks = DataBlocks(r);
    UCHAR* copy = m_region_data[dut] + r.data_offset;
    const ULONG pages = (r.dataBytes + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
    if (pages) GetImageData(b * block_bytes, copy, pages * m_page_bytes, false, false);
    ULONG g[kMaxGroups];
    std::fill(g, g + kMaxGroups, r.firstSlot);
    bool patched = false;
    for (ULONG m = 0; m < r.mappedCount; ++m) {
      const ULONG e = r.map[m], group = e & 0xFF;
      ULONG dev = e >> 8;
      if (Taken(dut, dev)) {
        if (group >= r.groupCount) return NotEnough(dut, refused);
        ULONG& slot = g[group];
        while (slot < r.mapCount && ((r.map[slot] & 0xFF) != group || Taken(dut, r.map[slot] >> 8))) ++slot;
        if (slot >= r.mapCount) return NotEnough(dut, refused);
        dev = r.map[slot] >> 8;
        const MTKRemapRecord rec = MTKRemapRecordMake(ULONG(ri), m, group, slot, r.groupCount);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(copy, pages * m_page_bytes, nullptr, 16);
        for (ULONG q = 0; q < pages; ++q)
          MTKPatchMappingTable(copy + q * m_page_bytes, m_mainarea_sz_bytes, r.dataBytes, q, ULONG(ri), &rec, 1,
                               ULONG(dut));
        if (m_dev_word_size == 2) BBMgr_SwapEndian(copy, pages * m_page_bytes, nullptr, 16);
        patched = true;
        ++slot;
      }
      Give(dut, b + data_blocks + m, dev);
    }
    if (patched) {
      const ULONG full = m_pages_per_blk * m_mainarea_sz_bytes;
      for (ULONG k = 0; k < data_blocks; ++k)
        m_fs_len[dut][b + k] = k + 1 < data_blocks ? full : r.dataBytes - full * k;
    }
    // Data blocks from the top of the map down, on group-0 blocks not given.
    LONG top = LONG(r.mapCount) - 1;
    for (ULONG k = 0; k < data_blocks; ++k) {
      while (top >= LONG(g[0]) && ((r.map[ULONG(top)] & 0xFF) != 0 || Taken(dut, r.map[ULONG(top)] >> 8))) --top;
      if (top < LONG(g[0])) return NotEnough(dut, refused);
      Give(dut, b + k, r.map[ULONG(top--)] >> 8);
    }
  }
  return true;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
  if (BBMgr_Qualcomm::BadBlocksReadNotify()) return true;
  if (!m_phys_map[0]) return false;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !refused; ++s) {
    for (ULONG i = 0; i < m_bad_blk_cnt[s]; ++i)
      if (m_bad_blk_table[s][i].BlkNum < m_dev_blocks) m_blk_taken[s][m_bad_blk_table[s][i].BlkNum] = 1;
    ULONG top = m_dev_blocks;
    while (top > 0 && Taken(s, top - 1)) --top;
    if (top == 0) {
      refused |= FailSocket(ULONG(s), nullptr);
      continue;
    }
    Give(s, 0, top - 1);
    if (PlaceBoot(s, &refused) && PlaceCode(s, &refused)) PlaceFS(s, &refused);
  }
  return refused;
}

// ---------------------------------------------------------------- translation and pages

void BBMgr_MTK_WCT_V310::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG v = m_phys_map[s] && blk < m_dev_blocks ? m_phys_map[s][blk] : kNone;
    phys[s] = v == kNone ? m_dev_blocks - 1 : v;
    if (v == kNone && s == 0) dbgprintf("unused %d blk has called\n", int(blk));
  }
}

ULONG BBMgr_MTK_WCT_V310::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

void BBMgr_MTK_WCT_V310::Put32(UCHAR* page, ULONG at, ULONG v) const {
  if (uint64_t(at) + 4 <= m_mainarea_sz_bytes) PutLE32(page + at, v);
}

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(UCHAR* page, int dut) {
  const RemapEntry* remap = m_boot_remap[dut];
  if (m_boot.size() > 1) Put32(page, 12, m_boot2First[dut]);
  Put32(page, 16, m_bootEnd[dut]);
  for (ULONG j = 1; j < m_boot.size(); ++j) {
    Put32(page, 28 + 20 * (j - 1), remap[j].first_page);
    Put32(page, 32 + 20 * (j - 1), remap[j].end_page);
  }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(UCHAR* page, int dut) { Put32(page, 64, m_codeStart[dut]); }

void BBMgr_MTK_WCT_V310::MakeListPage(UCHAR* page, int dut) {
  Put32(page, 20, m_codeStart[dut] - 1);
  Put32(page, 24, m_codeStart[dut]);
  Put32(page, 28, m_codeEnd[dut]);
  const ULONG n = m_codeImageCnt - (LastCodeIs(kFlagBImage) ? 1 : 0);
  for (ULONG u = 1; u < n; ++u) {
    if (LONG(u) == m_uImage) continue;
    Put32(page, 36 + 16 * u, m_code_remap[dut][u].first_page);
    Put32(page, 40 + 16 * u, m_code_remap[dut][u].end_page);
  }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(UCHAR* page, int dut) {
  const ULONG pages = m_pages_per_blk;
  const RemapEntry* remap = m_code_remap[dut];
  std::memset(page + 128, 0xFF, 16);
  if (m_uImage >= 0) {
    Put32(page, 128, remap[m_uImage].first_page / pages);
    Put32(page, 132, remap[m_uImage].last_page / pages);
  }
  if (LastCodeIs(kFlagBImage)) {
    const RemapEntry& b = remap[m_codeImageCnt - 1];
    Put32(page, 136, b.first_page / pages);
    Put32(page, 140, b.last_page / pages);
  }
  for (ULONG r = 0; r < kSpaceRecords; ++r) {
    const ULONG u = r + 1;
    if (u >= m_codeImageCnt || (m_image[u].flags & (kFlagBImage | kFlagUImage))) continue;
    const ULONG at = r < 10 ? 8 + 12 * r : 24 + 12 * r;
    const ULONG first = remap[u].first_page / pages, last = remap[u].last_page / pages;
    Put32(page, at, first);
    Put32(page, at + 4, last);
    Put32(page, at + 8, m_image[u].max ? first + m_image[u].max - 1 : last);
  }
  ULONG sum = 0;
  for (ULONG w = 0; w < kSpaceSumWords; ++w) sum += GetLE32(page + 4 * w);
  Put32(page, 4 * kSpaceSumWords, sum);
}

bool BBMgr_MTK_WCT_V310::MakeMappingTablePage(UCHAR* page, int dut, ULONG image, ULONG table_page) {
  const tImage& im = m_image[image];
  const uint64_t lo = uint64_t(table_page) * kTableWordsPerPage;
  if (lo >= im.count) return true;
  const uint64_t hi = std::min<uint64_t>(lo + kTableWordsPerPage, im.count);
  for (uint64_t i = lo; i < hi; ++i) {
    const uint64_t b = uint64_t(im.start) + i + 1;
    Put32(page, ULONG(4 * (i - lo)), b < m_dev_blocks ? m_list_pos[dut][b] : kNone);
  }
  return false;
}

BBMgr_MTK_WCT_V310::PageKind BBMgr_MTK_WCT_V310::KindOf(ULONG blk, ULONG page) const {
  for (ULONG u = 1; u < m_codeImageCnt; ++u) {
    const tImage& im = m_image[u];
    if (blk != im.start || !(im.flags & (kFlagMapTable | kFlagRotate))) continue;
    const bool from1 = (im.flags & kFlagTableFromPage1) != 0;
    if (from1 && page == 0) return {PAGE_IMAGE, 0, 0};
    return {PAGE_MAPPING, u, from1 ? page - 1 : page};
  }
  if (!m_boot.empty() && m_boot[0].count && blk == m_boot[0].start && page == 1) return {PAGE_BRLYT, 0, 0};
  if (m_codeImageCnt && m_image[0].count && blk == m_image[0].start) {
    if (page == 0) return {PAGE_CBR, 0, 0};
    if (page == 2) return {PAGE_LIST, 0, 0};
    if (page == 3) return {PAGE_SPACE, 0, 0};
  }
  return {PAGE_IMAGE, 0, 0};
}

const UCHAR* BBMgr_MTK_WCT_V310::FSPage(int dut, ULONG blk, ULONG page) {
  if (blk >= m_dev_blocks || !m_fs_len[dut]) return nullptr;
  const ULONG len = m_fs_len[dut][blk];
  if (!len || page >= (len + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes) return nullptr;
  for (size_t r = 0; r < m_regions.size(); ++r) {
    const FSRegion& g = m_regions[r];
    if (blk < g.DataFirst() || blk >= g.DataFirst() + DataBlocks(g)) continue;
    if (page == 0) dbgprintf("PageDataGet disk %d region %d\n", dut, int(r));
    const uint64_t pages = (uint64_t(g.dataBytes) + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
    const uint64_t at = uint64_t(blk - g.DataFirst()) * m_pages_per_blk + page;
    if (at < pages) return m_region_data[dut] + g.data_offset + at * m_page_bytes;
    break;
  }
  ReportError(ERR_PARAM, __LINE__, kSrc, "Algo logic error!.\n");
  return nullptr;
}

void BBMgr_MTK_WCT_V310::BuildDummyPage(ULONG page) {
  m_dummy_page.assign(m_page_bytes, 0xFF);
  if (page != 0) return;
  const size_t n = std::min<size_t>(m_remark.size(), kBIOffset);
  std::copy(m_remark.begin(), m_remark.begin() + long(n), m_dummy_page.begin());
  if (m_dev_word_size == 2) {
    BBMgr_SwapEndian(m_dummy_page.data(), kBIOffset, nullptr, 16);
    std::memcpy(m_dummy_page.data() + kBIOffset, &m_good_bi[1], 2);  // one bus word
  } else {
    PutLE16(m_dummy_page.data() + kBIOffset, m_good_bi[1]);
  }
}

void BBMgr_MTK_WCT_V310::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!data[0] || m_common_page.size() != m_page_bytes || !m_page_buf[0]) return;
  mode = DATA_MODE_COMMON;
  if (blk == 0) {
    BuildDummyPage(page);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_dummy_page.data();
    return;
  }
  const UCHAR* image = data[0];
  ConvertFormat(image, m_common_page.data());
  const PageKind kind = KindOf(blk, page);
  const bool wide = m_dev_word_size == 2;
  bool any = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    data[s] = m_common_page.data();
    const UCHAR* src = image;
    if (kind.kind == PAGE_IMAGE && !(src = FSPage(s, blk, page))) continue;
    UCHAR* work = m_work_page.data();
    std::memcpy(work, src, m_page_bytes);
    if (wide) BBMgr_SwapEndian(work, m_page_bytes & ~1u, nullptr, 16);
    switch (kind.kind) {
      case PAGE_BRLYT: MakeBRLYTPage(work, s); break;
      case PAGE_CBR: MakeCBRPage(work, s); break;
      case PAGE_LIST: MakeListPage(work, s); break;
      case PAGE_SPACE: MakeSpacePage(work, s); break;
      case PAGE_MAPPING:
        if (MakeMappingTablePage(work, s, kind.image, kind.table_page)) continue;
        break;
      case PAGE_IMAGE: break;  // the region copy, patched at the placement
    }
    UCHAR* out = m_page_buf[s];
    ConvertFormat(work, out);
    for (ULONG at = 0; at + MtkV310Codes::kSectorBytes <= m_page_bytes; at += MtkV310Codes::kSectorBytes)
      make_ecc_512_4bit_v31(out + at);
    if (wide) BBMgr_SwapEndian(out, m_page_bytes & ~1u, nullptr, 16);
    data[s] = out;
    any = true;
  }
  if (any) mode = DATA_MODE_PER_DUT;
}

// ---------------------------------------------------------------- re-programming scan

int BBMgr_MTK_WCT_V310::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_MTK_WCT_V310::BB_MarkGetNumPages(int) { return 2; }

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, USHORT* expected, USHORT* mask) {
  page = index / 2;
  for (ULONG w = 0; w < m_page_sz; ++w) expected[w] = mask[w] = 0xFFFF;
  const USHORT bi = m_good_bi[index % 2];
  if (m_data_width == 8) {
    expected[kBIOffset] = bi & 0xFF;
    expected[kBIOffset + 1] = bi >> 8;
    mask[kBIOffset] = mask[kBIOffset + 1] = 0xFF00;
  } else if (m_data_width == 16) {
    expected[kBIOffset / 2] = bi;
    mask[kBIOffset / 2] = 0;
  } else {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Unsupported data width");
  }
  return 0;
}

USHORT BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) {
  if (blk < 0 || ULONG(blk) >= m_dev_blocks) {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Parament Error");
    return 0;
  }
  USHORT v = 0;
  if (m_data_width == 8) {
    // A block differs when either indicator byte differs.
    v = USHORT(result[kBIOffset] | result[kBIOffset + 1]);
  } else if (m_data_width == 16) {
    v = result[kBIOffset / 2];
  } else {
    ReportError(ERR_PARAM, __LINE__, kSrc, "Unsupported data width");
    return 0;
  }
  if (m_mark_result[index % 2].size() == m_dev_blocks) m_mark_result[index % 2][ULONG(blk)] = UCHAR(v);
  return v;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(UCHAR* table) {
  m_scan_ok = false;
  if (m_mark_result[0].size() != m_dev_blocks || !m_dev_blocks) return false;
  for (int u = 0; u < MAX_SOCKET_NUM; ++u) {
    const int socket = MAX_SOCKET_NUM - u;
    if (m_flashapi_p->SocketEnabledGet(socket) != 1) {
      dbgprintf("Socket %d is not active !\n", socket);
      continue;
    }
    const UCHAR bit = UCHAR(1u << u);
    bool done = false;
    for (ULONG b = m_dev_blocks; b-- > 0 && !done;) {
      const bool first = (m_mark_result[0][b] & bit) != 0, second = (m_mark_result[1][b] & bit) != 0;
      if (!first) return false;  // an erased block above the dummy: not the last job's device
      if (second) continue;
      m_mark_result[0][b] &= UCHAR(~bit);
      done = true;
    }
    if (!done) {
      PostF("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", socket);
      return false;
    }
  }
  std::memcpy(table, m_mark_result[0].data(), m_dev_blocks);
  m_scan_ok = true;
  return true;
}
