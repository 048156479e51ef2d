// The base of the i.MX NAND-flash-controller partition schemes: up to 16 partitions skip bad
// blocks inside themselves, and (in all but one) the last partition holds the bad-block-table
// blocks at the top of the device: one linear table page per socket with the controller's check
// bytes, read back from a device programmed before so that its table's bad blocks are taken
// over. A scheme is one BB_NFC_MPF_VARIANT statement with its style: texts, checks, which blocks
// it flags, how the table partition is placed, the table layout, where traces go and the mark
// rule.
#pragma once
#include "bbm/SocketBuffers.h"
#include "bbm/bbt/EccRsNfc.h"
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
  // The check bytes of a controller unit at page + offset (at most nine; bytes not written
  // stay as the caller set them).
  typedef void (*CheckCode)(const UCHAR* page, UCHAR out[9], int offset);
  // Spare bytes 7 to 15 of unit 0 of an empty table page in a scheme's code, main and mirror:
  // what the self-check holds the code to.
  typedef UCHAR EmptyCheck[2][9];
  static const EmptyCheck kRsEmptyCheck;

  // The MPF part of a style: the family's partitions mapped by rule, then params read by the
  // first set-up step and the mark table.
  template <size_t N>
  static BBMgr_MPFCore::MpfStyle Reading(const BBParamDecl (&params)[N],
                                         const PartitionMapRule* rule = &kPartitionRuleDUT) {
    return {.m_set = &kPartitions, .m_rule = rule, .m_extra = params, .m_extra_count = N};
  }

  // A scheme's rules and texts; the defaults are the family's, those most of its schemes share:
  // "BBT Enabled" and the debug level read, the table partition's blocks counted down from its
  // End and placed from the top, layout A built unless the image brings it, the event log by the
  // debug level, the partition printout, NFC marks, Reed-Solomon check bytes. A scheme names what
  // differs.
  struct NfcStyle {
    // Partitions, "Not enough" rule, parameters. Its m_source is not read: the core reads m_source.
    BBMgr_MPFCore::MpfStyle m_mpf = Reading(kBbtParams);
    NFC_PARAMS_E m_params = NFC_PARAMS_BBT;
    NFC_FLAG_E m_flag = NFC_FLAG_TABLE_TOP;
    NFC_TABLE_RULE_E m_table = NFC_TABLE_TOP;
    NFC_PAGES_E m_pages = NFC_PAGES_A;
    NFC_TRACE_E m_trace = NFC_TRACE_LEVEL;
    bool m_print_maps = true;       // the partition printout after mapping (with debug: only when nonzero)
    QMPPartitionSet::SPARE_MARK_RULE_E m_mark_rule = QMPPartitionSet::MARK_RULE_NFC;
    CheckCode m_check = &ComputeNFC_ECC;
    const EmptyCheck* m_empty_check = &kRsEmptyCheck;  // m_check's bytes of an empty table
    const char* m_built_on = nullptr;  // first event-log line, with date and time (and the two values)
    const char* m_length_text = "Partition length exceeds partition size.";  // Length above the partition's size
    const char* m_assert_end = "assert failed: endPart<m_dev_blocks";  // the skip invariant of an End past the device
    const char* m_too_many = "Too many bad (%d) blocks in partition %d on DUT%d";  // count, partition, socket
    const char* m_width_text = "device data width specified nither 16 nor 8!?";
    const char* m_preprog_text = "PreProgram (BB-table) Block # %d ";
    // The table block moved: socket and block (TOP_FOUR: image block too).
    const char* m_mapped_text = "Mapped socket: %d  BB/PP-table blocks to: %d ";
    const char* m_trace_prefix = nullptr;  // of the read-back trace lines
    const char* m_adding_text = "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x";  // per listed bad block
    bool m_pagedata_line_always = true;  // the "PageDataGet" line also when the image brings the table
    const char* m_source = nullptr;      // source name in errors
  };

  // The family's partitions (the names of kQmpPartitions) with its layout checks.
  static const PartitionSetDesc kPartitions;

  // The optional parameters of the styles: with "BBT Enabled", with the device's own ECC, the
  // module-wide debug level, each followed by the special mark's three; IMX25's mark offset.
  static const BBParamDecl kBbtParams[5];
  static const BBParamDecl kIntEccParams[5];
  static const BBParamDecl kModuleParams[4];
  static const BBParamDecl kOffsetParams[1];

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

// An i.MX NFC partition scheme: the core with its style, in one statement in its source file,
// the style's fields that differ from the family's by name:
//     BB_NFC_MPF_VARIANT(BBMgr_Foo, 0x42, "Display name", {.m_pages = BBMgr_NFCMPFCore::NFC_PAGES_NONE});
// The registered file name is ..\ and the file's stem.
#define BB_NFC_MPF_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_NFCMPFCore, BBMgr_NFCMPFCore::NfcStyle, ID, NAME, "..\\", __VA_ARGS__)
