// The image of the PocketMory flash file system: seven partitions per bank (the system block, a
// table-of-contents block, a pair-mapped partition, two data partitions whose bad blocks take
// blocks of the VFS reserved area, and the candidates of the VFL context block), the banks one
// after another in the image. Per socket and bank a VFL context lists the bad blocks; it goes to
// page 0 of the first good context candidate, and its candidate flags to page 126 of the bank's
// first block. Both pages carry the 53-bit spare code; erased image pages are not programmed.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// One bank's VFL context as numbers; VFLCxtWrite gives its 2,012 little-endian bytes.
struct VFLCxt {
  static constexpr ULONG BYTES = 2012;
  static constexpr ULONG ENTRIES = 65;
  static constexpr ULONG ENTRIES_SET = 10;
  static constexpr ULONG LIST = 800;
  static constexpr ULONG BITMAP = 256;
  static constexpr ULONG CANDIDATES = 4;
  // Byte offsets of the fields.
  static constexpr ULONG AT_BANK = 0, AT_ENTRIES = 4, AT_ZERO16 = 134, AT_ONES32 = 136, AT_SLOT = 140,
                     AT_BAD = 144, AT_ZERO146 = 146, AT_ZERO148 = 148, AT_BAD_PLANES = 150, AT_LIST = 152,
                     AT_BITMAP = 1752, AT_FLAGS = 2008;

  ULONG bank;
  USHORT entries[ENTRIES];  // S_7 / P + i for the first ten, 0xFFFF after them
  USHORT zero16;
  ULONG ones32;
  ULONG slot;               // 3 until a candidate is chosen, then (t + 3) AND 3
  USHORT bad;               // bad blocks counted
  USHORT zero146;
  USHORT zero148;
  USHORT bad_planes;        // bad, less half of it with two planes
  USHORT list[LIST];        // reserved blocks (0xFFFF bad, 0 good), overwritten by the bad data blocks
  UCHAR bitmap[BITMAP];     // bit 7 - ((b / 8) mod 8) of byte b / 64 cleared for a listed block b
  UCHAR flags[CANDIDATES];  // context candidates: 1 bad, 0 good
};
// The record's bytes, field by field.
void VFLCxtWrite(const VFLCxt& c, UCHAR out[VFLCxt::BYTES]);

class BBMgr_SAMSUNG_Pocketmory : public BBSchemeTraced<BBMgr_SAMSUNG_Pocketmory, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();

  static const int PARTITIONS = 7;
  static constexpr ULONG MAX_BANKS = 4;
  static constexpr ULONG FLAG_PAGE = 126;
  static constexpr ULONG NO_END = 0xFFFFFFFFu;  // an End that passes the device check
  static constexpr const char* kNoTocText = "Not enough blocks in TOC on DUT%d \n";
  static constexpr const char* kNoReservedText = "Not enough blocks in VFS reserved area on DUT%d \n";
  static constexpr const char* kNoPairsText = "Not enough blocks in pair partition on DUT%d \n";
  static constexpr const char* kNoContextText = "Not enough blocks for VFL context on DUT%d \n";
  static constexpr const char* kSystemBadText = "System block is bad, %d bad block in socket %d \n";

  BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS);
  // The 28 mandatory "PocketMory N Start/End/Length/Option", Starts first.
  static BBParamList DeclaredParams();

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // True when device block blk is not in DUT index dut's stored bad list.
  bool CheckInitialBad(ULONG blk, int dut) const { return !IsStoredBad(dut, blk); }
  // Every socket's contexts from a fresh fill, then its placement; true when the host refused.
  void MakeVFLCxtLs();
  bool MapBlocks();
  const VFLCxt& Context(int dut, ULONG bank) const { return m_cxt[dut][bank]; }
  ULONG BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }

  // S_N, E_N, L_N and the options of partitions N = 1 to 7 (index N - 1).
  ULONG m_dwStart[PARTITIONS];
  ULONG m_dwEnd[PARTITIONS];
  ULONG m_dwLength[PARTITIONS];
  ULONG m_dwOption[PARTITIONS];
  ULONG m_dwTotBankNum;
  ULONG m_dwPlane;  // P: 1 or 2
  ULONG m_dwPad[MAX_BANKS];        // first image block of bank k
  ULONG m_dwBankStart[MAX_BANKS];  // first device block of bank k
  SocketBuffers<ULONG> m_blk_map;  // image block -> device block, all ones unmapped
  SocketBuffers<UCHAR> m_page_buf;
  SocketBuffers<VFLCxt> m_cxt;     // one per bank

 private:
  ULONG S(int n) const { return m_dwStart[n - 1]; }
  ULONG E(int n) const { return m_dwEnd[n - 1]; }
  ULONG L(int n) const { return m_dwLength[n - 1]; }
  bool Good(int dut, ULONG bank, ULONG u) const { return CheckInitialBad(m_dwBankStart[bank] + u, dut); }
  // Stored bad blocks of bank k in its blocks first to last (inclusive, cut at the bank's end).
  ULONG CountBad(int dut, ULONG bank, ULONG first, ULONG last) const;
  void HostMapSet();
  void MakeVFLCxt(int dut, ULONG bank);
  // Image block pad + img of bank k to its device block dev (bank-relative).
  void Set(int dut, ULONG bank, ULONG img, ULONG dev);
  // Per-socket placement; false when the socket failed (*refused when the host refused).
  bool PlaceSocket(int dut, bool* refused);
  bool Fail(int dut, const char* text, bool* refused);
  void PlaceData(int dut, ULONG bank, int n);
  void BuildContextPage(int dut, ULONG bank);
  void BuildFlagPage(int dut, ULONG bank);
};
