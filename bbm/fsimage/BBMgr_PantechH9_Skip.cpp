#include "bbm/fsimage/BBMgr_PantechH9_Skip.h"

#include <cstring>

#include "bbm/fsimage/EccPantechH9.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

namespace {
constexpr BBSourceNames kNames{"..\\", __FILE__};

typedef BBMgr_PantechH9_Skip H9;
// Each drive's size is bounded by its area; none has a default, so all three are mandatory.
const BBParamDecl kParams[] = {
    BB_MANDATORY("Pantech_Skip: Boot and DMSS Size (in blocks)", .m_max = 384,
                 .m_range_text = "Too many bytes in Boot and DMSS Code"),
    BB_MANDATORY("Pantech_Skip: Data 1 Size (in blocks)", .m_max = 640, .m_range_text = "Data 1 Size too large"),
    BB_MANDATORY("Pantech_Skip: Data 2 Size (in blocks)", .m_max = 1023, .m_range_text = "Data 2 Size too large"),
};

void PutLE32(UCHAR* p, ULONG v) {
  for (int i = 0; i < 4; ++i) p[i] = UCHAR(v >> (8 * i));
}
}  // namespace

BB_SCHEME_REGISTER(BBMgr_PantechH9_Skip, 0x76, "Pantech Bad Block Management", kNames.m_file, 0);

BBParamList BBMgr_PantechH9_Skip::DeclaredParams() {
  return {kParams, sizeof kParams / sizeof kParams[0], &BadBlockMgr::DeclaredParams};
}

BBMgr_PantechH9_Skip::BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_PARAMS) : BBSchemeTraced(BB_SCHEME_CTOR_ARGS), m_size{} {}

void BBMgr_PantechH9_Skip::Initialize() {
  // The system pages are four 528-byte sectors each: exactly one 2,048 + 64-byte page.
  if (m_page_sz_bytes != kDevicePageBytes) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "Pantech H9 pages must be %u bytes (main + spare), the device has %u",
                 unsigned(kDevicePageBytes), unsigned(m_page_sz_bytes));
    return;
  }
  if (!ReadParams(kParams, kNames.m_source, m_size)) return;
  // Every stored bad block may land in one drive's table.
  if (m_blk_bad_max > H9SystemBlock::kTableRoom) {
    ReportErrorF(ERR_PARAM, __LINE__, kNames.m_source, "Bad block maximum %u is above a drive table's %u entries",
                 unsigned(m_blk_bad_max), unsigned(H9SystemBlock::kTableRoom));
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (!m_blk_map.Take(m_flashapi_p, s, m_dev_blocks, 0xFF)) {
      ReportError(ERR_ALLOC, __LINE__, kNames.m_source, "Allocation of the block maps failed.");
      return;
    }
  // Blocks past each drive's size carry no image data; the host's map ends at the device.
  for (int d = 0; d < kDrives; ++d)
    for (ULONG b = kDriveFirst[d] + m_size[d]; b < kDriveEnd[d] && b < m_dev_blocks; ++b)
      m_flashapi_p->ImageBlockUsedSet(1, b, false);
  m_flashapi_p->ImageBlockUsedSet(1, 0, true);  // the system block
  m_flashapi_p->ImageBlockMapUpdate();
  BadBlockMgr::Initialize();
  dbgprintf("Initialize Function Out\n");
}

ULONG BBMgr_PantechH9_Skip::NumBlocksProgGet() {
  const ULONG room = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
  return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  const USHORT active = LM_Phapi::ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = m_blk_map[s] && blk < m_dev_blocks ? m_blk_map[s][blk] : kNoBlock;
    // A failed socket's unplaced blocks stop nothing.
    if (phys[s] == kNoBlock && (active & (1u << s))) {
      ReportError(ERR_PARAM, __LINE__, kNames.m_source, "A bad block (unused) padding sector is being translated.");
      return;
    }
  }
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool refused = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (m_bad_blk_cnt[s] > m_blk_bad_max &&
        FailSocketF(ULONG(s), "Reserved block array too small, need:%d blocks on DUT%d \n", int(m_bad_blk_cnt[s]),
                    int(SocketNumChange(ULONG(s + 1)))))
      refused = true;
  if (refused) return true;
  for (int s = 0; s < MAX_SOCKET_NUM && !refused; ++s) refused = BMPBufferGenerate(s);
  return refused;
}

bool BBMgr_PantechH9_Skip::BMPBufferGenerate(int dut) {
  if (!m_blk_map.Take(m_flashapi_p, dut, m_dev_blocks, -1) ||
      !m_sys_block.Take(m_flashapi_p, dut, H9SystemBlock::kBytes, -1) ||
      !m_dev_pages.Take(m_flashapi_p, dut, H9SystemBlock::kPages * kDevicePageBytes, -1)) {
    ReportError(ERR_ALLOC, __LINE__, kNames.m_source, "Allocation of the system block buffers failed.");
    return false;
  }
  for (ULONG b = 0; b < m_dev_blocks; ++b) m_blk_map[dut][b] = kNoBlock;
  SystemBlockFill(m_sys_block[dut]);
  dbgprintf("MapBlocks Function In Socket Count = %d\n", dut);
  bool refused = false;
  for (int d = 0; d < kDrives; ++d)
    if (!MapDrive(dut, d, refused)) break;
  DevicePagesBuild(m_sys_block[dut], m_dev_pages[dut]);
  return refused;
}

void BBMgr_PantechH9_Skip::SystemBlockFill(UCHAR* sys) {
  typedef H9SystemBlock S;
  std::memset(sys, 0xFF, S::kBytes);
  std::memcpy(sys + S::NAME, S::kName, sizeof S::kName);
  std::memcpy(sys + S::NAME_AGAIN, S::kName, sizeof S::kName);
  for (const S::Word& w : S::kWords) PutLE32(sys + w.offset, w.value);
  for (int d = 0; d < kDrives; ++d) {
    UCHAR* table = sys + S::DRIVE_TABLE + ULONG(d) * S::DRIVE_TABLE_BYTES;
    std::memcpy(table, S::kTableTag, 8);
    std::memcpy(table + S::TABLE_TAG_AGAIN, S::kTableTag, 8);
    PutLE32(table + S::TABLE_COUNT, 0);
  }
}

ULONG BBMgr_PantechH9_Skip::DriveBlocks(int d) const {
  const ULONG first = kDriveFirst[d];
  if (first >= m_dev_blocks) return 0;
  return m_size[d] < m_dev_blocks - first ? m_size[d] : m_dev_blocks - first;
}

bool BBMgr_PantechH9_Skip::MapDrive(int dut, int d, bool& refused) {
  typedef H9SystemBlock S;
  const ULONG first = kDriveFirst[d], n = DriveBlocks(d);
  ULONG* map = m_blk_map[dut];
  ULONG last = first;  // one past the last device block the drive takes
  for (ULONG i = 0; i < n; ++i) {
    const uint64_t x = SkipPosition(dut, first + i, first);
    if (x >= kDriveEnd[d]) {
      // The socket alone cannot take this drive; its other drives are not placed.
      if (LM_Phapi::ActiveDUTMaskGet() & (1u << dut))
        refused = FailSocketF(ULONG(dut), "Device Block in block map exceeds device FS start. (drive %d on Skt%d)\n",
                              d, int(SocketNumChange(ULONG(dut + 1))));
      return false;
    }
    map[first + i] = ULONG(x);
    last = ULONG(x) + 1;
  }
  // The table lists the bad blocks the placement passed over, in ascending order.
  UCHAR* table = m_sys_block[dut] + S::DRIVE_TABLE + ULONG(d) * S::DRIVE_TABLE_BYTES;
  ULONG count = 0;
  for (ULONG i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    const ULONG b = m_bad_blk_table[dut][i].BlkNum;
    if (b < first || b >= last || count >= S::kTableRoom) continue;
    PutLE32(table + S::TABLE_ENTRIES + 4 * count, b * S::ENTRY_SCALE);
    ++count;
  }
  PutLE32(table + S::TABLE_COUNT, count);
  return true;
}

void BBMgr_PantechH9_Skip::DevicePagesBuild(const UCHAR* sys, UCHAR* pages) {
  typedef H9SystemBlock S;
  typedef EccRsPantechH9 C;
  const ULONG sectors = kDevicePageBytes / C::kSectorBytes;
  for (ULONG p = 0; p < S::kPages; ++p) {
    const UCHAR* page = sys + p * S::kPageBytes;
    for (ULONG k = 0; k < sectors; ++k) {
      UCHAR input[C::kInputBytes];
      const ULONG data = S::kPageBytes / sectors;
      std::memcpy(input, page + k * data, data);
      std::memset(input + data, 0xFF, C::kInputBytes - data);
      if (p < S::kSparePages && k == 0) std::memcpy(input + data, page + S::SPARE_FROM, 4);
      shm_gen_ecc520(input, pages + p * kDevicePageBytes + k * C::kSectorBytes);
    }
  }
}

void BBMgr_PantechH9_Skip::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", int(blk), int(page));
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0 || page >= H9SystemBlock::kPages || !data[0]) return;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    data[s] = m_dev_pages[s] ? m_dev_pages[s] + page * kDevicePageBytes : nullptr;
    if (!data[s]) continue;
    dbgprintf("\n\n\n SKT num = %d\n\n", s);
    for (ULONG i = 0; i < kDevicePageBytes; i += 16) {
      std::string line = FormatText("%08X :", unsigned(i));
      for (ULONG j = i; j < i + 16 && j < kDevicePageBytes; ++j) line += FormatText("%02X ", data[s][j]);
      dbgprintf("%s\n", line.c_str());
    }
  }
}
