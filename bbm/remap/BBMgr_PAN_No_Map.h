// The boot-area schemes without a map: the boot image goes to the bottom of a boot area whose
// size the device geometry decides, and each bad block of it is replaced by a good block from
// the top of that area by a fixed rule the target's boot code repeats, so no table is written.
// The k-th bad image block (from 0) takes the (k + 1)-th good block counted down from the boot
// area's top. The two schemes differ only in their limit of bad blocks (PanStyle).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

class BBMgrPanNoMapCore : public BadBlockMgr {
 public:
  struct PanStyle {
    // Count only the bad blocks inside the boot area against a limit that
    // "# of Allowable Bad Blocks in Boot Area" may set; otherwise every stored bad block counts
    // against the area's spare blocks.
    bool m_boot_area_limit = false;
    const char* m_limit_line = "Too many bad blocks in SKT%d (%d bad blks)";
    const char* m_source = nullptr;
  };
  // One row of the boot-area table: the geometry and the area it gives.
  struct BootArea {
    ULONG m_main_words;
    ULONG m_pages;
    ULONG m_blocks;
    ULONG m_spare_blocks;
  };
  // The row for a geometry; null when the table has none.
  static const BootArea* findNumBootBlocks(ULONG main_words, ULONG pages);
  static BBParamList StyleParams(const PanStyle& style);

  BBMgrPanNoMapCore(const PanStyle& style, BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;

  // ---- data, after the base's
  const PanStyle& m_style;
  ULONG m_boot_blks = 0;        // B: blocks of the boot area
  ULONG m_boot_spare_blks = 0;  // S: its top blocks, which hold the replacements
  ULONG m_boot_bad_max = 0;     // bad blocks allowed in the boot area (the boot-area limit only)
  SocketBuffers<ULONG> m_boot_map;  // per socket, B entries: the device block of each boot-area block

 private:
  // The socket's bad blocks that count against its limit.
  ULONG LimitCount(int dut) const;
};

#define BB_PAN_NO_MAP_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgrPanNoMapCore, BBMgrPanNoMapCore::PanStyle, ID, NAME, "", __VA_ARGS__)
