// The Pantech H9 layout: three fixed drives (boot and DMSS code from block 0, data 1 from 384,
// data 2 from 1024), each holding its size of image blocks from its first block on, skipping
// the bad blocks inside itself; pages 0 to 7 of image block 0 carry a system block built per
// socket (file-system names, partition words and each drive's list of the bad blocks its
// placement passes over), each 528-byte sector with its Reed-Solomon check bytes.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// Eight 2,048-byte pages, 0xFF where nothing is written; 32-bit values little-endian.
struct H9SystemBlock {
  static const ULONG kPages = 8;
  static const ULONG kPageBytes = 2048;
  static const ULONG kBytes = kPages * kPageBytes;  // 16,384
  static constexpr const char kName[] = "OKNFS_SYS_FAT_100S";  // written with its zero
  static const ULONG NAME = 0;
  static const ULONG NAME_AGAIN = 15872;
  struct Word {
    ULONG offset, value;
  };
  static constexpr Word kWords[] = {{512, 3},   {516, 13},    {520, 11},      {528, 0x10001}, {532, 16},
                                    {536, 6128}, {692, 0x10001}, {696, 6144}, {700, 10240},   {856, 0x10001},
                                    {860, 0x4000}, {864, 0x4000}};
  // Drive d's table at DRIVE_TABLE + d x DRIVE_TABLE_BYTES: the tag, the count, one entry per
  // bad block (device block x 16); the tag again in its last 8 bytes.
  static const ULONG DRIVE_TABLE = 2560;
  static const ULONG DRIVE_TABLE_BYTES = 2048;
  static constexpr const char kTableTag[] = "OKNFS1S0";  // 8 bytes, no zero
  static const ULONG TABLE_COUNT = 8;
  static const ULONG TABLE_ENTRIES = 12;
  static const ULONG TABLE_TAG_AGAIN = DRIVE_TABLE_BYTES - 8;
  static const ULONG kTableRoom = (TABLE_TAG_AGAIN - TABLE_ENTRIES) / 4;  // 507 entries
  static const ULONG ENTRY_SCALE = 16;
  // The sector code's spare input of pages 0 and 1 (sector 0) starts with these page bytes.
  static const ULONG SPARE_FROM = 2000;
  static const ULONG kSparePages = 2;
};

class BBMgr_PantechH9_Skip : public BBSchemeTraced<BBMgr_PantechH9_Skip, BadBlockMgr> {
 public:
  BB_SCHEME_DECLARE();
  static BBParamList DeclaredParams();

  static const int kDrives = 3;
  // Drive d: image and device blocks from kDriveFirst[d] up to kDriveEnd[d] (not included).
  static constexpr ULONG kDriveFirst[kDrives] = {0, 384, 1024};
  static constexpr ULONG kDriveEnd[kDrives] = {384, 1024, 2047};
  static constexpr ULONG kNoBlock = 0xFFFFFFFFu;
  // The device form of the system block: eight pages of four 528-byte sectors.
  static constexpr ULONG kDevicePageBytes = 2112;

  BBMgr_PantechH9_Skip(BB_SCHEME_CTOR_PARAMS);

  void Initialize() override;
  // The socket's map entry; an entry with no block is ERR_PARAM for an active socket.
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  ULONG m_size[kDrives];  // image blocks of each drive
  SocketBuffers<ULONG> m_blk_map;    // per image block the device block, kNoBlock none
  SocketBuffers<UCHAR> m_sys_block;  // H9SystemBlock
  SocketBuffers<UCHAR> m_dev_pages;  // its eight device pages

 private:
  // The buffers, system block, map and device pages of DUT index dut; true when the host
  // refused the socket's failure.
  bool BMPBufferGenerate(int dut);
  void SystemBlockFill(UCHAR* sys);
  // Places drive d on the socket and lists the bad blocks it passes over; false (the socket
  // failed, refused noted) when the drive runs past its end.
  bool MapDrive(int dut, int d, bool& refused);
  void DevicePagesBuild(const UCHAR* sys, UCHAR* pages);
  // Image blocks of drive d that the map has room for.
  ULONG DriveBlocks(int d) const;
};
