// The base of the multiple-partition schemes: the partitions of QMPPartitionSet on the Qualcomm
// skip base, every operation the schemes share, configured by a style record: the prefix of
// the partition parameters, the rule that maps each partition, the set-up steps after the
// partitions are read, and when the special bad-block-mark table applies. A scheme is one
// BB_MPF_VARIANT statement with its style.
#pragma once
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/QMPPartitionSet.h"

class BBMgr_MPFCore : public BBMgr_Qualcomm, public QMPPartitionSet {
 public:
  struct MpfStyle {
    const char* m_prefix;             // "<prefix> Partition <n> Start/End/Length"
    const PartitionMapRule* m_rule;   // how a partition's blocks are mapped
    // The set-up steps after the partitions are read.
    void (*m_setup)(BBMgr_MPFCore& mgr, const char* source);
    bool m_mark_small_page_only;      // the special mark table applies to small-page devices only
    const char* m_source;             // source name in errors
    const BBParamDecl* m_extra;       // parameters the set-up steps read, with their count
    size_t m_extra_count;
  };

  BBMgr_MPFCore(const MpfStyle& style, BB_SCHEME_CTOR_PARAMS);
  // The partition parameters of a style, then the steps' and the base's.
  static BBParamList StyleParams(const MpfStyle& style);

  using BBMgr_Skip::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  SpecialBBMarkTable* GetSpecialBBmark() override;
  ~BBMgr_MPFCore() override;

  // Rebuilds the four maps from the current bad lists; true when no socket is left.
  bool MapBlocks();

  // The set-up steps of the registered styles.
  static void SetUpContiguousWalk(BBMgr_MPFCore& mgr, const char* source);
  static void SetUpDataOnly(BBMgr_MPFCore& mgr, const char* source);

 protected:
  const MpfStyle& m_style;
};

// A multiple-partition scheme: the core with its style, in one statement in its source file:
//     BB_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", "BBMgr_Foo", {"QMP", &rule, &setup, ...});
#define BB_MPF_VARIANT(CLASS, ID, NAME, FILE_NAME, ...)                                                     \
  namespace BBSchemeReg_##CLASS {                                                                          \
  static const BBMgr_MPFCore::MpfStyle kStyle = __VA_ARGS__;                                               \
  }                                                                                                         \
  class CLASS final : public BBSchemeTraced<CLASS, BBMgr_MPFCore> {                                         \
   public:                                                                                                  \
    BB_SCHEME_DECLARE();                                                                                    \
    static BBParamList DeclaredParams() { return StyleParams(BBSchemeReg_##CLASS::kStyle); }                \
    CLASS(BB_SCHEME_CTOR_PARAMS)                                                                            \
        : BBSchemeTraced<CLASS, BBMgr_MPFCore>(BBSchemeReg_##CLASS::kStyle, BB_SCHEME_CTOR_ARGS) {}         \
  };                                                                                                        \
  BB_SCHEME_REGISTER(CLASS, ID, NAME, FILE_NAME, 0)
