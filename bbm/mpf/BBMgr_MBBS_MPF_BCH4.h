// The multi-bad-block partitions with two zones and an on-flash bad-block table: the partitions
// up to the zone limit keep their blocks in place in groups (a group serves while one of its
// blocks is good), the others skip bad blocks. Image blocks m_dev_blocks - 1 and - 2 carry the
// table ("Bbt0") and its mirror ("1tbB"), placed on the first two good blocks found downward
// from the table location within the reserved count: two bits a device block, a version byte,
// each 512-byte sector followed by its BCH check bytes on the device. With table-style
// detection the tables already on the devices give the bad blocks.
#pragma once
#include "bbm/SocketBuffers.h"
#include "bbm/mpf/BBMgr_MBBS_MPF.h"

class BBMgr_MBBS_MPF_BCH4 : public BBSchemeTraced<BBMgr_MBBS_MPF_BCH4, BBMgr_MBBSCore> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  explicit BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS);

  // The table page, logical layout: the two-bit fields from main byte 0, then in the spare area
  // the check bytes of sector k at 8k, the signature at 56 and the version at 60.
  static const ULONG kSectorBytes = 512;
  static const ULONG kCheckBytes = 8;
  static const ULONG kSigSpare = 56;
  static const ULONG kVersionSpare = 60;
  static const char kMainSig[5];
  static const char kMirrorSig[5];

  void Initialize() override;
  using BBMgr_MBBSCore::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;
  bool PlacementOnBadBlockIntended(ULONG blk, ULONG dut, ULONG phys) override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;

  // The two layouts of a table page: on the device each sector is followed by its check bytes,
  // then the spare bytes after the check bytes follow the last sector. Any main area of whole
  // sectors; a null buffer is 553.
  void ConvertLogicPageToPhysicalPage(UCHAR* phys, const UCHAR* logic);
  void ConvertPhysicalPageToLogicPage(UCHAR* logic, const UCHAR* phys);

  ULONG m_bbt_location;       // highest block that may hold a table
  ULONG m_bbt_reserved;       // blocks from the location down that may hold them
  ULONG m_boot_group;         // blocks a group of the in-place zone
  ULONG m_bbt_init_version;   // the version forced on every table when m_bbt_reset_version
  bool m_bbt_reset_version;
  UCHAR m_BBTExist;           // bit s: socket s's table was found, or the socket is not enabled
  SocketBuffers<UCHAR> m_bbt_logic_page;
  SocketBuffers<UCHAR> m_bbt_phys_page;
  // Per socket: the device block of image block m_dev_blocks - 2 when it has no mirror (one
  // good block in the table area): a bad block of the area, left alone; all ones otherwise.
  ULONG m_no_mirror_at[MAX_SOCKET_NUM];

 private:
  void SetUpTables(const char* source);
  // Places socket s's two tables; true when a failed socket was the job's last.
  bool MapTables(int s);
  void CreateBBT(int s);
  bool TableBlock(ULONG blk) const { return blk + 2 >= m_dev_blocks && blk < m_dev_blocks; }
};
