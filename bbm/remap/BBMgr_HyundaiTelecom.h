// "HYUNDAI": a user area at the bottom, a reserved block area (RBA) of 20 blocks per 1,024 above
// it and two map blocks at the very top. User blocks go to the same device blocks; each bad user
// block takes a good RBA block counted down from the top of the RBA; the RBA is not programmed
// from the image; and both map blocks carry the same map page (HyundaiBBMap) in page 0.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// The map page: a marker, the count of RBA blocks taken (used or passed as bad), then one slot
// per stored bad block (its number and its replacement, little-endian 16 bits each); spare bytes
// 6 to 8 hold the inverted Hamming code of main bytes 0 to 511.
namespace HyundaiBBMap {
inline constexpr ULONG kMarker = 0x817E;  // bytes 81 7E
inline constexpr ULONG kCountAt = 2;
inline constexpr ULONG kSlotsAt = 4;
inline constexpr ULONG kSlotBytes = 4;
inline constexpr ULONG kCodeBytes = 512;
inline constexpr ULONG kSpareCodeAt = 6;
inline constexpr ULONG kSpareImageBytes = 64;
}  // namespace HyundaiBBMap

class BBMgrHYUNDAI : public BadBlockMgr {
 public:
  BB_SCHEME_DECLARE();

  BBMgrHYUNDAI(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  ~BBMgrHYUNDAI() override;

  static constexpr ULONG RBA_PER_1024 = 20;

  // ---- data, after the base's
  ULONG m_usRBAStart = 0;
  ULONG m_rba_blks = 0;
  ULONG m_uba_start = 0;  // the first user block
  SocketBuffers<UCHAR> m_map_page;  // per socket the map page (main and spare)
  ULONG m_dwBadBlkCnt[MAX_SOCKET_NUM] = {};  // RBA blocks taken: used for replacements or passed as bad
  SocketBuffers<ULONG> dwBlockMap;  // per socket, image block to device block
  ULONG m_map_blk_1 = 0;
  ULONG m_map_blk_2 = 0;

 private:
  // Replacements and block maps of every socket; true when the host refused a failure.
  bool MapBlocks();
  void BMPBufferGenerate();
};
