// "MTK WCT/SE2/CS5 Style": the NAND layout of MTK handsets. A row of code partitions (boot
// loader, code images) is placed by rules of the job's feature mode, with per-socket control
// pages (boot header, FOTA list pages, ex-header, block tables) that record where each block
// went; behind it a file system in one of two flash-driver formats:
// - FMD version 4: regions of 256 device blocks from "FielSystem Start Physical Block", each
//   with a PatternBlock (its first good block) and the file-system blocks in the region the
//   image's position list gives, on the region's second, third, ... good block;
// - FMD version 5 ("FMD Version" 0x500): the code area from a block list in the image, and
//   regions whose headers lie in the image, each a mapping-table block and data blocks with
//   device homes and group spares; a bad home takes the next spare of its group, and the
//   socket's copy of the region's mapping table records the row it took.
#pragma once
#include <vector>

#include "bbm/SocketBuffers.h"
#include "bbm/fsimage/MTKHeaderPages.h"
#include "bbm/mpf/BBMgr_Qualcomm.h"
#include "bbm/mpf/PartitionSet.h"

// The code partitions are a PartitionSet of kPartitions: Start, Size, Attribute and Max Blks
// of each, in blocks.
class BBMgr_MTK_WCT : public BBMgr_Qualcomm, public PartitionSet {
 public:
  BB_SCHEME_DECLARE();

  // Where revisions of the scheme differ.
  // Written by field name, naming only what differs from these defaults.
  struct WctStyle {
    const char* m_class_name = nullptr;  // names the constructor's trace line
    const MTKPageStyle* m_pages = nullptr;
    bool m_trace = false;     // debug output
    ULONG m_rotate_attr = 0;  // FMD version 5: a partition with this bit has its block order rotated down by one
    // The last image (the page style's bit) in feature mode 1: the refusal of one that is not the
    // last code partition, and its name in the count refusal.
    const char* m_last_image_text = "U-Image is not the last code image";
    const char* m_last_image_name = "U-image";
    // A code partition before the last image listed apart (a U-image), 0: none; allowed only when
    // the last code partition is the last image.
    ULONG m_apart_attr = 0;
    // Every partition is a code partition until the first file-system one, in every feature mode.
    bool m_all_code_until_fs = false;
    // The ex-header record is built per page from the served page's own bytes, in one scratch
    // record, not once per socket after the scan.
    bool m_ex_header_on_demand = false;
    // The FMD version 5 replacement records are cleared per device set, not by each mapping.
    bool m_remap_cleared_per_device_set = false;
    // The FDM 4.5 layout: the partition set m_set (1-based, code flags, one file-system
    // partition of 256-block regions from its Start, device and image alike), feature bit 0
    // (all code blocks by skip placement) for the feature modes, the boot header at image block
    // 0, list forms A and B, the PatternBlock from its own image page, pages as the image has
    // their bytes on any bus.
    bool m_fdm = false;
    const PartitionSetDesc* m_set = nullptr;
    bool m_fdm_settings = false;      // reads "Version" and "Feature set"; without them, as feature bit 0 set
    bool m_fs_blocks_in_attr = false;  // the file system's image blocks: its attribute word, not its Max blocks
    bool m_ctor_trace = false;         // the constructor's line, without the other traces
    bool m_file_trans_trace = false;   // the File Trans scheme's few lines
    BBParamList (*m_params)() = nullptr;  // the parameters the style reads; null: the scheme's
    const char* m_source = nullptr;
  };
  // The parameters a style reads.
  static BBParamList StyleParams(const WctStyle& style) { return style.m_params ? style.m_params() : DeclaredParams(); }
  // The FDM 4.5 and File Trans sets: "MTK Partition <n> Start/Size/CodeFlag/MRFlag/Max blocks"
  // (File Trans: ".../CodeFlag/MFlag") for n = 1 to 16, all mandatory, and their parameters.
  static const PartitionSetDesc kFdm45Partitions;
  static const PartitionSetDesc kFileTransPartitions;
  static BBParamList Fdm45Params();
  static BBParamList FileTransParams();
  static constexpr ULONG kApartNone = 0xFFFFFFFFu;

  static const PartitionSetDesc kPartitions;
  static constexpr ULONG kRegionBlocks = 256;      // FMD version 4 region
  static constexpr ULONG kRegionDataBlocks = 244;  // ... blocks it holds, less its bad ones
  static constexpr ULONG kMaxGroups = 8;
  static constexpr ULONG kFMD5 = 0x500;
  static constexpr ULONG kAttrFirstFS = 0x04;
  static constexpr ULONG kAttrTableFromPage1 = 0x20;

  // One region of FMD version 5 as its header in the image gives it.
  struct Region {
    ULONG b;           // first image block
    ULONG table_off;   // image blocks before its mapping-table block
    ULONG groups;      // G
    ULONG phys_num;    // entries of its block list
    ULONG data_num;    // D
    ULONG rvd_start;   // list index of every group's spare search
    ULONG rvd_log;
    ULONG table_size;  // bytes of its mapping table
    bool first_disk;
    std::vector<ULONG> list;  // device block x 256 + group
    ULONG Base() const { return b + table_off; }
  };

  BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS);
  // The job parameters it reads: the settings, then the four of each of the 16 partitions.
  static BBParamList DeclaredParams();

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  void NewDevicesNotify() override;
  ~BBMgr_MTK_WCT() override;
  using BBMgr_Qualcomm::BlockNumTranslate;

  bool FMD4MapBlocks();
  bool FMD5MapBlocks();
  void MakeFSData();
  void MakeExHeaderPage();
  void MakeListPage(UCHAR* page, int dut);
  void MakeSpacePage(UCHAR* page, int dut);
  void MakeMappingTablePage(UCHAR* page, int dut, ULONG page_num, ULONG region);
  // The code-area list word i; false past the image.
  bool GetBlkDataInFile(ULONG i, ULONG* word);
  // The LE32 word at image offset base + 4 x index; false past the image.
  bool GetPhyBlkForFS(ULONG base, ULONG index, ULONG* word);

  // ---- data, after the base's
  ULONG m_ECCVersion;
  ULONG m_FMDVersion;
  ULONG m_Feature;
  ULONG m_num_code_partitions;
  ULONG m_num_fs_partitions;
  ULONG m_MapTableOffset;
  SocketBuffers<ULONG> m_dwBlockMap;
  SocketBuffers<ULONG> m_dwListIndexMap;
  UCHAR* m_page_buf[MAX_SOCKET_NUM];
  UCHAR* m_pattern_data;
  UCHAR* m_ex_header_data[MAX_SOCKET_NUM];
  ULONG m_FS_Start_L;
  ULONG m_FS_Start_P;
  ULONG m_FS_Phys_Blks;
  USHORT m_region_num;
  ULONG m_logical_blk_num;
  ULONG m_header_blks;
  ULONG* m_BadBlksInRegion[MAX_SOCKET_NUM];
  bool m_bFSExist;
  USHORT m_ex_header0;
  USHORT m_ex_header1;
  ULONG m_ex_addr;
  SocketBuffers<MTKRemapRecord> m_remap_data;
  struct LogicalRemapBlk {
    ULONG log_blk_num;
    ULONG mapping_table_size;
  };
  LogicalRemapBlk* m_logical_remap_blk;
  ULONG m_remap_cnt[MAX_SOCKET_NUM];  // records in each socket's m_remap_data
  LONG m_UImagePartition;             // the partition listed apart before the last image, -1 none

 protected:
  BBMgr_MTK_WCT(const WctStyle& style, BB_SCHEME_CTOR_PARAMS);

  ULONG FeatureMode() const { return m_Feature & 3; }
  bool FMD5() const { return m_FMDVersion == kFMD5; }
  MTKCodeTable CodeTable() const;
  // What the control pages record for the socket's image blocks.
  MTKRecorded Recorded(int dut) const;
  // Bytes 32 to 75 of an ex-header record for the socket.
  void PatchExHeader(UCHAR* record, int dut) const;
  // The socket's ex-header record as the boot header folds it in.
  const UCHAR* ExHeaderRecord(int dut);

  const WctStyle& m_style;
  const char* m_src;  // source name of its errors
  bool m_own_dtor_line = false;  // the scheme itself, not a revision registered on it
  MTKHeaderPages m_pages;
  std::vector<Region> m_regions;   // FMD version 5, in walk order over all disks
  std::vector<ULONG> m_code_list;     // FMD version 5 code-area list
  std::vector<ULONG> m_fs_positions;  // FMD version 4: region position of each file-system block

 private:
  void ReadParameters();
  void AllocBuffers();
  void FreeBuffers();
  void FlagBlocks(ULONG from, ULONG to, bool used);
  // Image block blk goes to device block dev on the socket; a block past the device end fails
  // the socket when the job would program it. True when the host refused.
  bool Place(int dut, ULONG blk, uint64_t dev, bool* failed);
  bool IsBad(int dut, uint64_t dev) const;
  bool MapCodeArea(int dut, bool* failed);
  bool MapFMD4Regions(int dut, bool* failed);
  // Partitions j to end - 1 one after another from the device blocks of partition prev (first,
  // last): each starts at prev's first block plus its Max Blks, or right after its last block.
  bool PlaceRow(int dut, ULONG prev, ULONG j, ULONG end, uint64_t first, uint64_t last, bool* failed);
  void InitializeFdm();
  bool FdmMapBlocks();
  // The feature mode whose list forms a layout takes.
  ULONG ListMode() const { return m_style.m_fdm ? ((m_Feature & 1) ? 3 : 2) : FeatureMode(); }
  bool Present(ULONG k) const { return m_part_start[k] != 0xFFFFFFFFu; }
  // Block-table entries per page: a quarter of the main area (in words in the FDM layout).
  ULONG TableEntries() const { return m_mainarea_sz_bytes / (m_style.m_fdm && m_dev_word_size ? m_dev_word_size : 1) / 4; }
  bool MapFMD5CodeArea(int dut, bool* failed);
  bool MapFMD5Regions(int dut, bool* failed);
  void ReadRegion(ULONG b, ULONG r, Region* region);
  bool Fail(int dut, bool* failed, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Which rule of the page contents serves a page (the same for every socket).
  enum PAGE_RULE_E {
    RULE_NONE,
    RULE_BOOT_HEADER,
    RULE_LIST_HEADER,
    RULE_SPACE,
    RULE_LIST,
    RULE_EX_HEADER,
    RULE_BLOCK_TABLE,
    RULE_MAPPING_TABLE,
    RULE_PATTERN
  };
  struct PageRule {
    PAGE_RULE_E kind;
    ULONG index;  // partition, region, or the ex-header's part (0 first page, 1 second)
    ULONG lo;     // block table: first entry of the page
  };
  PageRule RuleFor(ULONG blk, ULONG page) const;
  PageRule BlockTableRule(ULONG blk, ULONG page, ULONG first_k) const;
  void BuildPage(int dut, const PageRule& rule, ULONG page, UCHAR* buf);
  PageRule FdmRuleFor(ULONG blk, ULONG page) const;
};
