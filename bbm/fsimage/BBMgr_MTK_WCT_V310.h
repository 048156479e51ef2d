// "MTK WCT/SE2/CS5 Style V310": the image is an IM file, pages of main and spare bytes whose
// header describes the target's boot regions, code images and file-system images, and a control
// list of device blocks in the order the target's flash layer counts them. Per socket the scheme
// places boot regions from device block 0, code images along the control list (a bad block of
// code image 0 takes a list position behind the image; the others skip), file-system regions on
// the device blocks their maps name (a bad one takes the next block of its group), and a dummy
// block at the socket's highest good block. Every page goes to the device in sector layout: four
// sectors of 512 main bytes and 16 spare bytes.
#pragma once
#include <vector>

#include "bbm/SocketBuffers.h"
#include "bbm/mpf/BBMgr_Qualcomm.h"

class BBMgr_MTK_WCT_V310 : public BBSchemeTraced<BBMgr_MTK_WCT_V310, BBMgr_Qualcomm> {
 public:
  BB_SCHEME_DECLARE();

  // A boot-region or image record of the IM file.
  struct tImage {
    ULONG start;  // first image block
    ULONG count;  // blocks of data
    ULONG flags;
    ULONG max;    // blocks reserved, 0 = no reservation
  };
  // Where a boot region or code image went, in pages counted in list positions.
  struct RemapEntry {
    ULONG first_page;
    ULONG end_page;
    ULONG last_page;  // last page of the data written
  };
  // One region of a file-system image: its header and its map.
  struct FSRegion {
    ULONG first_blk;  // image block of its header
    ULONG dataOffset;
    ULONG groupCount;
    ULONG mapCount;
    ULONG mappedCount;
    ULONG firstSlot;
    ULONG dataBytes;
    std::vector<ULONG> map;  // FSMap: device block << 8 | group
    ULONG data_offset;       // byte offset of its copy in a socket's region data
    ULONG DataFirst() const { return first_blk + dataOffset; }
  };

  static constexpr ULONG kFlagMapTable = 0x01;
  static constexpr ULONG kFlagFS = 0x04;
  static constexpr ULONG kFlagUImage = 0x10;
  static constexpr ULONG kFlagTableFromPage1 = 0x20;
  static constexpr ULONG kFlagRotate = 0x40;  // also carries a mapping table
  static constexpr ULONG kFlagBImage = 0x80;
  static constexpr ULONG kHeaderBytes = 48;
  static constexpr ULONG kRegionHeaderBytes = 48;
  static constexpr ULONG kSectorMain = 512;
  static constexpr ULONG kNone = 0xFFFFFFFFu;

  BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  ULONG NumBlocksProgGet() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  // The re-programming scan: page 0 of every block against the two good indicators at byte 512.
  int BB_QueryStyle() override;
  int BB_MarkQueryPage(int index, int blk, int& page, USHORT* expected, USHORT* mask) override;
  USHORT BB_MarkAnalyzePageResult(int index, int blk, USHORT* result) override;
  int BB_MarkGetNumPages(int blk) override;
  // Every block whose indicator is not 0xFFFF is bad, but the socket's top one with the remark
  // indicator: the dummy block of the last job.
  bool BB_GetBadBlockInfo(UCHAR* table) override;

  // size bytes from raw image offset `offset` (main_only: the main areas only, going on after
  // each page's spare area); on a 16-bit device with pairs the bytes of every 16-bit pair are
  // exchanged, giving the target's little-endian bytes.
  void GetImageData(ULONG offset, UCHAR* buf, ULONG size, bool main_only, bool pairs);
  void DisableBlocks(ULONG first, ULONG end);
  void EnableBlocks(ULONG first, ULONG end);
  // Image page (main, then spare) to the device's sector layout.
  void ConvertFormat(const UCHAR* image_page, UCHAR* device_page) const;

  // Patch a copy of the image page, in the target's little-endian bytes.
  void MakeBRLYTPage(UCHAR* page, int dut);
  void MakeCBRPage(UCHAR* page, int dut);
  void MakeListPage(UCHAR* page, int dut);
  void MakeSpacePage(UCHAR* page, int dut);
  // True when the page holds none of the table (and is not rebuilt).
  bool MakeMappingTablePage(UCHAR* page, int dut, ULONG image, ULONG table_page);

  // ---- data, after the base's
  std::vector<tImage> m_boot;   // boot-region records
  std::vector<tImage> m_image;  // image records: code images, then file-system images
  ULONG m_codeImageCnt;
  ULONG m_fsImageCnt;
  std::vector<ULONG> m_ctrlInfo;  // phyBlkIdx: list position -> device block
  std::vector<FSRegion> m_regions;
  ULONG m_region_bytes;  // a socket's region data, all regions
  LONG m_uImage;         // index of the U-image, -1 = none
  SocketBuffers<ULONG> m_phys_map;   // image block -> device block
  SocketBuffers<ULONG> m_list_pos;   // image block -> list position
  SocketBuffers<UCHAR> m_blk_taken;  // device block: bad or given
  SocketBuffers<ULONG> m_fs_len;     // image block -> bytes of rebuilt file-system data
  SocketBuffers<RemapEntry> m_boot_remap;
  SocketBuffers<RemapEntry> m_code_remap;
  SocketBuffers<UCHAR> m_region_data;
  SocketBuffers<UCHAR> m_page_buf;
  ULONG m_codeStart[MAX_SOCKET_NUM];
  ULONG m_codeEnd[MAX_SOCKET_NUM];
  ULONG m_boot2First[MAX_SOCKET_NUM];  // the second boot region's first page
  ULONG m_bootEnd[MAX_SOCKET_NUM];
  std::vector<UCHAR> m_work_page;
  std::vector<UCHAR> m_common_page;  // the image page in sector layout
  std::vector<char> m_remark;        // the remark pattern text
  USHORT m_good_bi[2];
  std::vector<UCHAR> m_dummy_page;
  std::vector<UCHAR> m_mark_result[2];
  bool m_scan_ok;

 private:
  // Which rebuilt page an image page is (the same on every socket; file-system data aside).
  enum PAGE_KIND_E { PAGE_IMAGE, PAGE_BRLYT, PAGE_CBR, PAGE_LIST, PAGE_SPACE, PAGE_MAPPING };
  struct PageKind {
    PAGE_KIND_E kind;
    ULONG image;       // mapping table: the code image
    ULONG table_page;  // ... and its page of the table
  };
  PageKind KindOf(ULONG blk, ULONG page) const;
  // The socket's rebuilt file-system data for the page; null when it has none.
  const UCHAR* FSPage(int dut, ULONG blk, ULONG page);
  void BuildDummyPage(ULONG page);
  void Put32(UCHAR* page, ULONG at, ULONG v) const;
  bool LastCodeIs(ULONG flag) const { return m_codeImageCnt && (m_image[m_codeImageCnt - 1].flags & flag); }
  ULONG DataBlocks(const FSRegion& r) const;
  std::vector<tImage> ReadRecords(ULONG offset, ULONG count);
  void ReadFSImages();
  void ImFileError(int line);
  // Per-socket placement; false when the socket failed, *refused when the host refused.
  bool PlaceBoot(int dut, bool* refused);
  bool PlaceCode(int dut, bool* refused);
  bool PlaceFS(int dut, bool* refused);
  bool NotEnough(int dut, bool* refused);
  void Give(int dut, ULONG blk, ULONG dev);
  bool Taken(int dut, ULONG dev) const { return m_blk_taken[dut][dev] != 0; }
};
