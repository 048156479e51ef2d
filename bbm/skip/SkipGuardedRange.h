// Skip schemes that guard a device block range: the image is placed by the plain skip rule, and
// a bad block reported inside the range never enters the socket's list but fails that socket at
// once. The schemes differ only in where the range comes from (fixed, or the job's parameters)
// and in their names and x8 mark table, given by a style record.
#pragma once
#include "bbm/skip/SkipToolkit.h"

class SkipGuardedRange : public SkipLargePageOnly {
 public:
  struct GuardedStyle {
    // The range: m_first and m_count, unless m_range_params names the two parameters (first
    // block, then count, each with its target member) it is read from.
    ULONG m_first = 0;
    ULONG m_count = 0;
    const BBParamDecl* m_range_params = nullptr;
    // Console line of a range read from the parameters (first block, count); null: none.
    const char* m_range_line = nullptr;
    // Console line of a guarded bad block (block, first and last guarded block).
    const char* m_guarded_line = "";
    // The mark table's marked words on x8 devices and their code (its length is the spare
    // area's); x16 devices mark word 0 as a whole word.
    BBMarkTable::Layout m_x8_marks = {};
    const char* m_source = nullptr;
  };

  SkipGuardedRange(const GuardedStyle& style, BB_SCHEME_CTOR_PARAMS)
      : SkipLargePageOnly(BB_SCHEME_CTOR_ARGS), m_style(style) {}
  // The range parameters of a style, then the base's.
  static BBParamList StyleParams(const GuardedStyle& style) {
    return style.m_range_params ? BBParamList{style.m_range_params, 2, &BadBlockMgr::DeclaredParams}
                                : BadBlockMgr::DeclaredParams();
  }

  void Initialize() override;
  // A block inside the range fails each socket of the mask (address block x 4096 + 2048, data
  // 0) and is not stored; any other block is stored as the base does. True when the host
  // refused a failure (no socket left).
  int ReportBadBlock(USHORT dut_mask, ULONG blk) override;
  // The scan keeps its default mark rule; the table is there for whoever asks for it.
  bool HasSpecialBBmark() override { return false; }
  SpecialBBMarkTable* GetSpecialBBmark() override { return m_mark_table.Table(); }

  bool Guarded(ULONG blk) const { return blk >= m_good_area_start && blk - m_good_area_start < m_good_area_size; }

  ULONG m_good_area_start = 0;
  ULONG m_good_area_size = 0;
  BBMarkTable m_mark_table;

 private:
  const GuardedStyle& m_style;
};

// A guarded-range scheme: the core with its style, in one statement in its source file:
//     BB_GUARDED_SKIP_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_first = 0, .m_count = 10, ...});
#define BB_GUARDED_SKIP_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, SkipGuardedRange, SkipGuardedRange::GuardedStyle, ID, NAME, "", __VA_ARGS__)
