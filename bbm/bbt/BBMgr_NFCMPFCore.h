// The base of the i.MX NAND-flash-controller partition schemes: up to 16 partitions skip bad
// blocks inside themselves, and (in all but one) the last partition holds the bad-block-table
// blocks at the top of the device: one linear table page per socket with the controller's check
// bytes, read back from a device programmed before so that its table's bad blocks are taken
// over. A scheme is one BB_NFC_MPF_VARIANT statement with its descriptor: texts, checks, which
// blocks it flags, how the table partition is placed, the table layout, where traces go and the
// mark rule.
#pragma once
#include "bbm/SocketBuffers.h"
#include "bbm/bbt/LinBBTPage.h"
#include "bbm/mpf/BBMgr_MPFCore.h"

class BBMgr_NFCMPFCore : public BBMgr_MPFCore {
 public:
  // What the first set-up step reads.
  enum NFC_PARAMS_E {
    NFC_PARAMS_NONE,     // nothing
    NFC_PARAMS_BBT,      // "BBT Enabled" and "Debug Messages in Eventlog"
    NFC_PARAMS_INT_ECC,  // "Internal ECC Starting Block #" and "Debug Messages in Eventlog"
  };
  // Which image blocks are flagged for programming.
  enum NFC_FLAG_E {
    NFC_FLAG_DATA,       // each partition's data blocks
    NFC_FLAG_TABLE_TOP,  // the same, but the table partition's Length blocks counted down from its End
    NFC_FLAG_TOP_FOUR,   // every partition's data, the last one's top blocks too, and the device's last four
  };
  // How the table partition is placed.
  enum NFC_TABLE_RULE_E {
    NFC_TABLE_NONE,      // no table partition: every partition skips
    NFC_TABLE_TOP,       // the main table from its End down, the other flagged blocks below it
    NFC_TABLE_TOP_FOUR,  // the device's last four image blocks from the top, at most four blocks down
  };
  // The table pages handed out.
  enum NFC_PAGES_E {
    NFC_PAGES_NONE,         // no table: the device's own ECC
    NFC_PAGES_A,            // layout A, main and mirror, built unless "BBT Enabled"
    NFC_PAGES_A_ALWAYS,     // layout A, always built; the table blocks' other pages erased
    NFC_PAGES_D_FROM_IMAGE  // layout D over the image's placeholder page
  };
  // Where traces go and what steers them.
  enum NFC_TRACE_E {
    NFC_TRACE_LEVEL,      // the event log, by the scheme's "Debug Messages in Eventlog"
    NFC_TRACE_MODULE,     // the event log, by the module-wide level read again at each use
    NFC_TRACE_DEBUG_OUT,  // the debug output, always
  };
  // The nine check bytes of a controller unit at page + offset.
  typedef void (*CheckCode)(const UCHAR* page, UCHAR out[9], int offset);

  struct NfcStyle {
    BBMgr_MPFCore::MpfStyle m_mpf;  // prefix, "Not enough" rule, source, parameters
    NFC_PARAMS_E m_params;
    NFC_FLAG_E m_flag;
    NFC_TABLE_RULE_E m_table;
    NFC_PAGES_E m_pages;
    NFC_TRACE_E m_trace;
    bool m_print_maps;              // the partition printout after mapping (with debug: only when nonzero)
    QMPPartitionSet::SPARE_MARK_RULE_E m_mark_rule;
    CheckCode m_check;
    const char* m_built_on;         // first event-log line, with date and time (and the two values)
    const char* m_length_text;      // Length above the partition's size
    const char* m_assert_end;       // the skip invariant of an End past the device
    const char* m_too_many;         // "Too many bad" line: count, partition, socket
    const char* m_width_text;
    const char* m_preprog_text;
    const char* m_mapped_text;      // the table block moved: socket and block (TOP_FOUR: image block too)
    const char* m_trace_prefix;     // of the read-back trace lines
    const char* m_adding_text;      // per listed bad block of a table page
    bool m_pagedata_line_always;    // the "PageDataGet" line also when the image brings the table
  };

  // The family's partitions (the names of kQmpPartitions) with its layout checks.
  static const PartitionSetDesc kPartitions;

  // The optional parameters of the descriptors: with "BBT Enabled", with the device's own ECC,
  // the module-wide debug level, each followed by the special mark's three; IMX25's mark offset.
  static const BBParamDecl kBbtParams[5];
  static const BBParamDecl kIntEccParams[5];
  static const BBParamDecl kModuleParams[4];
  static const BBParamDecl kOffsetParams[1];

  // The family's descriptor, the rules and texts most of its schemes share: "BBT Enabled" and
  // the debug level read, the table partition's blocks counted down from its End and placed from
  // the top, layout A built unless the image brings it, the event log by the debug level, the
  // partition printout, NFC marks, Reed-Solomon check bytes. A scheme changes what differs.
  static NfcStyle Family(const char* source, const char* built_on, const char* trace_prefix);
  // The parameters the first set-up step and the mark table read.
  template <size_t N>
  static void Reads(NfcStyle& style, const BBParamDecl (&params)[N]) {
    style.m_mpf.m_extra = params;
    style.m_mpf.m_extra_count = N;
  }

  BBMgr_NFCMPFCore(const NfcStyle& style, BB_SCHEME_CTOR_PARAMS);
  ~BBMgr_NFCMPFCore() override;

  using BBMgr_MPFCore::BlockNumTranslate;
  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksReadGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  int GetNumBlocksPreProg() override;
  ULONG GetPreProgBlock(ULONG index, ULONG phys[4]) override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;
  int QueryExpOnChipECCState(int blk) override;

  // Rebuilds the four maps from the bad lists; true when a failed socket was the job's last.
  bool MapBlocks();
  void PrintPartitionTable(int dut, ULONG part);
  void PrintMappedBlocks(int dut);
  // Exchanges the two bytes of each 16-bit word.
  static void SwapEndianBuff(UCHAR* buf, ULONG bytes);
  // words 0: main + spare words; width 0: the bus width. 16 copies the words; 8 keeps the low
  // byte of each 16-bit value.
  void Flexmemcpy(UCHAR* dst, const UCHAR* src, ULONG words, UCHAR width);

  static BBParamList StyleParams(const NfcStyle& style) { return BBMgr_MPFCore::StyleParams(style.m_mpf); }

  SocketBuffers<UCHAR> m_bbt_page;
  int m_bbt_found_page;
  UCHAR* m_bbt_bad_map;
  ULONG m_bbt_found_blk[MAX_SOCKET_NUM];
  ULONG m_num_parts;
  ULONG m_bbt_in_image;  // "BBT Enabled"; with the device's own ECC: its first block
  ULONG m_debug_level;
  PartitionSetDesc m_partitions = kPartitions;  // with the scheme's Length text, as last read

 protected:
  const NfcStyle& m_nfc;

 private:
  ULONG DebugLevel();
  void Trace(ULONG min_level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void FlagBlocks();
  bool HasTablePartition() const;
  bool MapTablePartition(int s);
  void SetIdentity();
  bool BuildTableA(ULONG blk, LINBBT_COPY_E copy, UCHAR* data[4]);
  bool BuildTableD(UCHAR* image_page, UCHAR* data[4]);
  void FlagTableBlock(ULONG blk, bool used);
  LinBBTGeometry Geometry() const;
};

// An i.MX NFC partition scheme: the core with its descriptor, in one statement, the descriptor
// given by an expression (the family's with the scheme's differences):
//     BB_NFC_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", "..\BBMgr_Foo", FooStyle());
#define BB_NFC_MPF_VARIANT(CLASS, ID, NAME, FILE_NAME, STYLE)                                            \
  namespace BBSchemeReg_##CLASS {                                                                        \
  static const BBMgr_NFCMPFCore::NfcStyle kNfcStyle = STYLE;                                             \
  }                                                                                                       \
  class CLASS final : public BBSchemeTraced<CLASS, BBMgr_NFCMPFCore> {                                    \
   public:                                                                                                \
    BB_SCHEME_DECLARE();                                                                                  \
    static BBParamList DeclaredParams() { return StyleParams(BBSchemeReg_##CLASS::kNfcStyle); }           \
    CLASS(BB_SCHEME_CTOR_PARAMS)                                                                          \
        : BBSchemeTraced<CLASS, BBMgr_NFCMPFCore>(BBSchemeReg_##CLASS::kNfcStyle, BB_SCHEME_CTOR_ARGS) {} \
  };                                                                                                      \
  BB_SCHEME_REGISTER(CLASS, ID, NAME, FILE_NAME, 0)
