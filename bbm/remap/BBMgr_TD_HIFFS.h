// "MTK_MTD_MP" (number 0xd6): the image goes block for block to the same device blocks; a map
// area of the top M + 2 blocks (M the job's bad-block maximum) stands in for the bad blocks below
// it, taken from the device end downward; and its two lowest good blocks carry the map sector
// (HIFFSMapSector) in page 0, which the engine sees as the two image blocks just below
// NumBlocksProgGet - M.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// The 512-byte map sector: a header, one 4-byte entry per map-area block, a little-endian sum.
namespace HIFFSMapSector {
inline constexpr ULONG kBytes = 512;
inline constexpr UCHAR kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
inline constexpr ULONG kCopyFlagAt = 4;  // 01 in the lower map block's sector, 00 in the upper's
inline constexpr ULONG kEntriesAt = 12;
inline constexpr ULONG kEntriesEnd = 492;  // FF up to here
inline constexpr ULONG kEntries = (kEntriesEnd - kEntriesAt) / 4;
inline constexpr ULONG kSumAt = 508;       // the sum of the 127 little-endian words before it
// Entry values, 24 bits (byte 3 is 00); a replacement's entry is the block it stands in for.
inline constexpr ULONG kFree = 0xFFFFFF;
inline constexpr ULONG kMapBlock = 0xFFFFFC;
inline constexpr ULONG kBadBlock = 0xFFFFF9;
}  // namespace HIFFSMapSector

class BBMgr_TD_HIFFS : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_TD_HIFFS() override;

  // The largest bad-block maximum whose entries all fit the sector (M + 2 entries).
  static constexpr ULONG kMaxBadBlocks = HIFFSMapSector::kEntries - 2;

  // ---- data, after the base's
  ULONG m_map_img_blk_1 = 0;   // image block of the upper sector
  ULONG m_map_img_blk_2 = 0;   // image block of the lower sector
  ULONG m_map_area_start = 0;  // R: the first block of the map area
  ULONG m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};  // per socket the upper map block
  ULONG m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};  // per socket the lower map block
  SocketBuffers<UCHAR> m_map_sector_1;  // per socket a page holding the upper sector
  SocketBuffers<UCHAR> m_map_sector_2;  // per socket a page holding the lower sector

 private:
  // The lower sector of DUT index dut in its page; the replacements stored with the bad blocks.
  void BuildSector(int dut);
};
