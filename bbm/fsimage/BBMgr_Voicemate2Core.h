// The Voicemate2 flash layout: fixed regions in which bad blocks are skipped but a region never
// grows past its last block, small dynamic regions on the first runs of good blocks after block
// 65, groups of 398 blocks near the device end whose address tables are re-pointed per socket,
// and a management page per socket in page 0 of image blocks 0 and 65. One engine; a variant
// states its regions, entries and table blocks in a style record.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SocketBuffers.h"

class BBMgr_Voicemate2Core : public BBMgr_Skip {
 public:
  static const ULONG kGroupBlocks = 398;
  static const ULONG kMaxGroups = 5;
  static const ULONG kMaxRegions = 10;
  static const ULONG kDynamicFrom = 65;      // image block of the first dynamic region
  static const ULONG kManagementBlock = 65;  // the second block whose page 0 is the management page
  static const ULONG kFirstCheckEntry = 28;  // entries below 100 from here on would reach the check word
  static const ULONG kNoEntry = 0xFFFFFFFFu;

  struct Voicemate2Style {
    // A block of the layout: a fixed number, or counted from the first group or the device end.
    enum Base { NONE, ZERO, GROUPS, DEVICE_END };
    struct At {
      Base m_base = NONE;
      int64_t m_offset = 0;
    };
    // Image blocks m_first to m_last: skip from m_start, a result past m_last replaced by
    // m_last (m_clamped false: not replaced); m_onto_last: every one of them goes to m_last.
    struct SkipRow {
      At m_first, m_last, m_start;
      bool m_clamped = true;
      bool m_onto_last = false;
    };
    // A dynamic region of m_size image blocks (they follow on from block 65) on the run of as
    // many good blocks at or after the end of the region before it. Its management entries: its
    // start, then m_end_entries times its end (start + size), numbered on from entry 2.
    struct Region {
      ULONG m_size = 0;
      ULONG m_end_entries = 1;
    };
    // Management entry m_entry: block m_block.
    struct Entry {
      ULONG m_entry = kNoEntry;
      At m_block;
    };
    // An address table at image block m_table (its check words in the block after) whose
    // addresses all go to the block two after dynamic region m_region's start; the image's
    // blocks at work-space block m_slot and m_slot + 1, socket t's copies at m_slot + 2 + 2t.
    struct Special {
      ULONG m_table = 0;
      ULONG m_region = 0;
      ULONG m_slot = 0;
    };

    ULONG m_groups = 0;                       // groups of 398 blocks, unless m_group_param names the count
    const BBParamDecl* m_group_param = nullptr;
    ULONG m_group_min = 0;                    // the smallest count m_group_param takes
    ULONG m_tail_blocks = 0;                  // blocks after the groups (a last region)
    ULONG m_groups_floor = 0;                 // the lowest block the first group may start at
    ULONG m_ws_groups = 0;                    // work-space block of group 0's blocks
    SkipRow m_rows[8] = {};
    Region m_regions[kMaxRegions] = {};
    Entry m_fixed[6] = {};                    // entries written with the devices
    Entry m_first_good[3] = {};               // entries of the first good block at or after a block
    Special m_specials[2] = {};
    const char* m_source = nullptr;
  };

  // Row and block helpers for the records.
  static constexpr Voicemate2Style::At Blk(int64_t n) { return {Voicemate2Style::ZERO, n}; }
  static constexpr Voicemate2Style::At FromGroups(int64_t n) { return {Voicemate2Style::GROUPS, n}; }
  static constexpr Voicemate2Style::At FromEnd(int64_t n) { return {Voicemate2Style::DEVICE_END, n}; }
  // Skip from start, last `last`; unclamped; every block onto `last`.
  static constexpr Voicemate2Style::SkipRow Skip(Voicemate2Style::At first, Voicemate2Style::At last,
                                                 Voicemate2Style::At start) {
    return {.m_first = first, .m_last = last, .m_start = start};
  }
  static constexpr Voicemate2Style::SkipRow SkipUnclamped(Voicemate2Style::At first, Voicemate2Style::At start) {
    return {.m_first = first, .m_last = first, .m_start = start, .m_clamped = false};
  }
  static constexpr Voicemate2Style::SkipRow Onto(Voicemate2Style::At first, Voicemate2Style::At last) {
    return {.m_first = first, .m_last = last, .m_start = first, .m_onto_last = true};
  }

  // True when no entry below 100 that a style writes reaches the first check word.
  static constexpr bool LowEntriesFit(const Voicemate2Style& s) {
    ULONG next = 2;
    for (const auto& r : s.m_regions)
      if (r.m_size) next += 1 + r.m_end_entries;
    if (next > kFirstCheckEntry) return false;
    for (const auto& e : s.m_fixed)
      if (e.m_entry != kNoEntry && e.m_entry < 100 && e.m_entry >= kFirstCheckEntry) return false;
    for (const auto& e : s.m_first_good)
      if (e.m_entry != kNoEntry && e.m_entry >= kFirstCheckEntry) return false;
    return true;
  }

  BBMgr_Voicemate2Core(const Voicemate2Style& style, BB_SCHEME_CTOR_PARAMS);
  static BBParamList StyleParams(const Voicemate2Style& style) {
    return style.m_group_param ? BBParamList{style.m_group_param, 1, &BadBlockMgr::DeclaredParams}
                               : BadBlockMgr::DeclaredParams();
  }

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override { return m_dev_blocks; }
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;

  // ---- the layout, for this job's device
  ULONG Groups() const { return m_groups; }
  // The first block of group g.
  ULONG GroupStart(ULONG g) const;
  ULONG Block(const Voicemate2Style::At& at) const;
  // Work-space blocks the layout needs.
  ULONG WorkSpaceBlocks() const;
  // The device block of image block blk on DUT index dut (may lie past the device).
  uint64_t TranslateOne(int dut, ULONG blk) const;
  // The lowest block y at or after from with blocks y to y + n - 1 all good on DUT index dut.
  ULONG RunOfGood(int dut, ULONG from, ULONG n) const;
  // Socket dut's management page.
  UCHAR* ManagementPage(int dut) const { return m_mgmt[dut]; }
  // Image block blk's place in the work space (its socket copy for dut >= 0); null when the
  // work space holds no such block.
  UCHAR* WorkSpaceBlock(ULONG blk, int dut) const;

  // The management page's entry i as Store_Address_Into_Managment_Block writes it.
  static void StoreEntry(UCHAR* page, ULONG entry, ULONG byte_address);

  ULONG m_region_start[MAX_SOCKET_NUM][kMaxRegions] = {};
  ULONG m_r1[MAX_SOCKET_NUM][kMaxGroups] = {};
  ULONG m_r2[MAX_SOCKET_NUM][kMaxGroups] = {};

 private:
  ULONG BlockBytes() const { return m_pages_per_blk * m_mainarea_sz_bytes; }  // byte address step
  ULONG WsBlockBytes() const { return m_pages_per_blk * m_page_bytes; }
  UCHAR* WsSlot(ULONG slot) const { return m_workspace_p + uint64_t(slot) * WsBlockBytes(); }
  // The work-space slot of image block blk (socket copy for dut >= 0); kNoEntry when none.
  ULONG SlotOf(ULONG blk, int dut) const;
  ULONG DynamicEnd() const;
  void PlaceRegions(int dut);
  void FillManagementPage(int dut);
  // Re-points the socket's copy of a table block: each address to block `to` (kNoEntry: the
  // socket's translation of its old block), its check word into the copy of check_blk.
  void RepointTable(int dut, ULONG table_blk, ULONG check_blk, ULONG to);

  const Voicemate2Style& m_style;
  SocketBuffers<UCHAR> m_mgmt;
  ULONG m_groups = 0;
  UCHAR* m_workspace_p = nullptr;
};

// A Voicemate2 scheme in one statement: its class, number and record; the registered file name
// is the source file's stem. The record's entries below 100 are checked at compile time never to
// reach the first check word.
#define BB_VOICEMATE2_VARIANT(CLASS, ID, NAME, ...)                                                      \
  static_assert(BBMgr_Voicemate2Core::LowEntriesFit(BBMgr_Voicemate2Core::Voicemate2Style(__VA_ARGS__)), \
                "a management entry reaches the check word");                                         \
  BB_STYLED_VARIANT(CLASS, BBMgr_Voicemate2Core, BBMgr_Voicemate2Core::Voicemate2Style, ID, NAME, "", __VA_ARGS__)
