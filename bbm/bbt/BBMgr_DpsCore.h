// The DPS boot-table schemes: the image goes block for block onto each socket's good blocks, the
// last bad-block maximum of blocks before the boot area stays free as reserve, and the four
// boot-area blocks (the image's last four) go to the socket's four highest good blocks. The boot
// table pages at the start of the boot area are read from the image into the host's work space;
// each socket gets its own copy, patched with its device blocks and bad-block count and given
// fresh controller check bytes, and every boot block's first pages carry it. The targets differ
// in page geometry, pages served, the entry shift, fixed fields, check bytes, the mark table and
// a per-socket bad-block list page: a style record each.
#pragma once
#include "bbm/BBMarkTable.h"
#include "bbm/SocketBuffers.h"
#include "bbm/bbt/BBMgr_SkipMapped.h"

class BBMgr_DpsCore : public BBMgr_SkipMapped {
 public:
  // The controller check bytes of a patched copy (pages of page_bytes each).
  typedef void (*DPS_REFRESH_FUNC)(UCHAR* copy, ULONG page_bytes);
  struct MarkerOffset {
    ULONG m_value;   // "Bad Block Marker Offset"
    ULONG m_offset;  // the mark offset it selects
  };
  // A target's rules; a variant names the fields that differ from these defaults.
  struct DpsStyle {
    ULONG m_main_bytes = 0, m_spare_bytes = 0;  // the page the target needs; 0: not checked
    const char* m_geometry_trace = nullptr;     // debug line of another page
    bool m_trace_pattern = false;               // the constructor traces the page pattern
    ULONG m_pages = 0;                          // boot-table pages read and served
    ULONG m_shift = 0;                          // entries past byte 512 lie this much later
    bool m_fixed_fields = false;                // 02 00 00 CB at 40, 1 at 56 and 60
    bool m_keep_host_flags = false;             // data blocks and block D - 4 keep the host's flags
    bool m_post_signature = false;              // a wrong signature is posted before error 40
    DPS_REFRESH_FUNC m_refresh = nullptr;
    bool m_mark_table = false;                  // the 200-code mark table and "Special BB Mark Valid"
    bool m_badt = false;                        // the per-socket bad-block list page
    ULONG m_marker_main_words = 0;              // main words a marker setting needs
    MarkerOffset m_markers[3] = {};
    ULONG m_num_markers = 0;
    const char* m_source = nullptr;             // source name in errors
  };


  static const ULONG kMarkEntries = 200;
  static const ULONG kBootBlocks = 4;
  // BADTPage: "BADT", the count, the blocks up to byte 523, BCH check bytes at 524 to 537.
  static const ULONG kBadtChecked = 524;
  static const ULONG kBadtMaxBlocks = (kBadtChecked - 8) / 4;

  BBMgr_DpsCore(const DpsStyle& style, BB_SCHEME_CTOR_PARAMS);
  static BBParamList StyleParams(const DpsStyle& style);

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return m_style.m_mark_table; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_style.m_mark_table ? m_special_bb_mark.Table() : nullptr; }

  // The work space's little-endian words.
  ULONG GetWordOutOfWorkspace(ULONG offset) const;
  void PutWordIntoWorkspace(ULONG value, ULONG offset);

  // Boot-table bytes read from the image, and the copies that follow them in the work space.
  ULONG TableBytes() const { return m_style.m_pages * m_page_bytes_b; }
  UCHAR* Copy(int dut) const { return m_workspace_p + TableBytes() * ULONG(dut + 1); }

  // ---- data, after the base's
  BBMarkTable m_special_bb_mark;
  struct Entry {
    ULONG m_flag, m_block;
  } m_entries[16];
  UCHAR* m_workspace_p;
  ULONG m_badt_blk;                // image block of the BADTPage; kNoBlock: none
  SocketBuffers<UCHAR> m_badt_page;

 protected:
  const DpsStyle& m_style;

 private:
  void PatchCopy(int dut);
  // Builds socket dut's BADTPage from the image page; false when the host refused a failure.
  bool BuildBadtPage(int dut, const UCHAR* image_page);
};

// The i.MX31 and i.MX51 check-byte refreshers.
void DpsRefreshImx31(UCHAR* copy, ULONG page_bytes);
void DpsRefreshImx51(UCHAR* copy, ULONG page_bytes);

// A DPS scheme: the core with its style, in one statement in its source file, the style's fields
// that differ from the defaults by name:
//     BB_DPS_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_pages = 8, .m_refresh = &DpsRefreshImx31});
#define BB_DPS_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_DpsCore, BBMgr_DpsCore::DpsStyle, ID, NAME, "", __VA_ARGS__)
