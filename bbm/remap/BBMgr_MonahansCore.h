// The Monahans boot-ROM relocation schemes: the image goes block for block to the same device
// blocks; a pool of reserved blocks (the last of the device by default) stands in for the bad
// blocks below it, each bad block taking the rank-th good pool block counted down from the top
// (or, where the member allows it, up from the pool's start); and the last page of block 0
// carries, per socket, the relocation table that tells the boot ROM which block replaces which.
// The registered schemes differ in the check bytes of that page and in where their pool's
// settings come from, which a small style record selects. The pool itself is a base of its own,
// BBMgr_ReservedPool, which the Lexmark reserved-block scheme shares.
#pragma once
#include <cstdint>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/SocketBuffers.h"

// A pool of reserved blocks that stands in for the bad blocks of a device whose image goes block
// for block to the same device blocks: the pool's N blocks (the last of the device unless the
// job moves its top) take no image data, each bad block below is given a replacement by its rank
// in the socket's bad-block list, and a socket the pool cannot serve fails alone after the scan.
// The members state how a rank becomes a block and the table each socket carries (the Monahans
// schemes: the rank-th good pool block, their relocation table page; the Lexmark scheme: the
// block rank below the top, good or not, and its table pages).
class BBMgr_ReservedPool : public BadBlockMgr {
 public:
  // follow_chains: a replacement that is itself bad hands its block on to its own replacement.
  // source: the source name of the pool's errors.
  BBMgr_ReservedPool(ULONG pool_blocks, bool follow_chains, const char* source, BB_SCHEME_CTOR_PARAMS);

  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  ULONG NumBlocksProgGet() override;
  ULONG NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  // The start block is not used: placement is block for block.
  virtual void BlockNumTranslate(ULONG blk, ULONG* phys, ULONG start);

  // ---- data, after the base's
  ULONG m_rba_blks;  // N, blocks of the pool
  ULONG m_rba_top;   // the block just above the pool; replacements count down from below it
  SocketBuffers<ULONG> m_repl_blk;  // per socket, N: replacement of bad-block-list entry j

 protected:
  // First block of the pool (below m_rba_top).
  ULONG PoolStart() const { return m_rba_top - m_rba_blks; }
  // Reads N from its mandatory parameter (with the member's own texts) and checks that the
  // member's table has room for room entries; false when either stopped the set-up.
  bool PoolSizeRead(const BBParamDecl& size, uint64_t room, const char* room_text);
  // The pool's top from the member's parameter: the pool must stay above block 0, which
  // carries the table; false when the value was refused.
  bool PoolTopSet(ULONG top, const char* name);
  // Takes the pool's blocks out of the image walk, wherever the pool lies.
  void PoolUnflag();
  // Gets the per-socket replacement lists; false when the host gave no memory.
  bool PoolBuffersTake();
  // The device block the translation gives the image block on DUT index dut.
  ULONG PoolTranslate(int dut, ULONG blk) const;
  // The image's page for every socket (DATA_MODE_COMMON); a block past the walk or a page past
  // the block is ERR_OUT_OF_RANGE: false then.
  bool PoolImagePage(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info);

  // ---- what each member states
  // The replacement of the bad block of this rank (1: the lowest) in the socket's list of n
  // entries; negative when there is none.
  virtual int64_t PoolReplacement(const BadBlkTable* list, ULONG n, ULONG rank) const = 0;
  // Why the socket cannot be served before any replacement is given (empty: it can).
  virtual std::string PoolSocketLine(int dut, int skt) const;
  // Why the replacement of walked entry j cannot serve (empty: it can).
  virtual std::string PoolReplacementLine(int dut, int skt, ULONG j) const = 0;
  // True once Initialize has given every buffer the tables need.
  virtual bool PoolTablesReady() const = 0;
  // The socket's table from its list and replacements, or cleared for a failed socket.
  virtual void PoolTableBuild(int dut) = 0;
  virtual void PoolTableClear(int dut) = 0;
  // True when the walk programs the image block: below the walk's end and outside the pool.
  bool Walked(ULONG blk) const;

  // The failure line of a replacement past the device.
  static const char kBeyondDevice[];

 private:
  const char* m_pool_source;
  bool m_follow_chains;
};

class BBMgr_MonahansCore : public BBMgr_ReservedPool {
 public:
  // Who computes the ECC of a block: the table page's codes, or the device's on-chip ECC.
  enum MON_ON_CHIP_E {
    MON_ON_CHIP_NEVER = 0,
    MON_ON_CHIP_ALWAYS = 1,     // the table page leaves the on-chip ECC's spare fields erased
    MON_ON_CHIP_FROM_CNT = 2    // from block "OMAP ECC Block Cnt" on; blocks below it take the code
  };
  // The check code over data of the given bytes into out; word_size 1 or 2.
  typedef void (*MON_CODE_FUNC)(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out);
  // The check bytes of the table page: the code and where its bytes go in the spare area. On
  // 16-bit devices the code bytes go in word by word, high byte first, unless the style takes
  // "ECC Byte Swap Enable" and the job sets it.
  struct MonahansCheckBytes {
    MON_CODE_FUNC m_code = nullptr;  // null: no code (the on-chip ECC fills the spare)
    ULONG m_chunk_bytes = 0;         // one code per chunk of the main area; 0: one over page and spare
    ULONG m_code_bytes = 0;          // bytes of one code
    ULONG m_spare_first = 0;         // spare byte of the first chunk's code; the others follow it
    bool m_reversed = false;         // last code byte first
    bool m_swap_option = false;      // reads "ECC Byte Swap Enable"
    MON_ON_CHIP_E m_on_chip = MON_ON_CHIP_NEVER;
  };
  // Where the pool's settings come from. Without one: "MON: Number of Reserved blocks" (16 from
  // the constructor), "MON: Next Block of Reserved Area", "Spare area" and the FF pages.
  struct MonahansArea {
    const BBParamDecl* m_size = nullptr;  // N, mandatory, with its own messages
    ULONG m_size_per_100 = 0;             // constructor N per 100 device blocks (rounded down)
    // "RBA area: Start block" and "Reserved block direction" place the area and choose the
    // count; the check bytes are always written and no page of block 0 is left erased.
    bool m_start_and_direction = false;
  };
  // A variant's record; its traces name the registered class (m_scheme_class).
  struct MonahansStyle {
    MonahansCheckBytes m_check;
    const MonahansArea* m_area = nullptr;
    const char* m_source = nullptr;  // the variant's source name
  };
  // The "RBA area" settings of the boot-ROM member.
  static const MonahansArea kRbaArea;
  // The codes the registered styles use.
  static void CodeHamming6Byte(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out);
  static void CodeHamming2x3Byte(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out);
  static void CodeBootRomBch(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out);
  // The same code over the page as the buffer holds it, on either bus width.
  static void CodeBootRomBchAsHeld(const UCHAR* data, ULONG bytes, ULONG word_size, UCHAR* out);

  BBMgr_MonahansCore(const MonahansStyle& style, BB_SCHEME_CTOR_PARAMS);
  // The parameters a scheme of this style reads.
  static BBParamList StyleParams(const MonahansStyle& style);

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  int QueryExpOnChipECCState(int blk) override;
  ~BBMgr_MonahansCore() override;

  static const ULONG kTablePageFromEnd = 1;   // the table is in the last page of block 0
  static const ULONG kFillFFPages = 23;       // pages before it that "force filling FF" leaves erased

  // ---- data, after the pool's
  ULONG m_rba_start;           // first block of an upward count (the area's, without a start block)
  bool m_ecc_update;           // the table page gets its check bytes
  bool m_rba_down;             // replacements count down from m_rba_top; else up from the area's start
  bool m_ecc_byte_swap;        // pair-swapped style on 16-bit devices: codes in their own order
  bool m_fill_ff;              // pages before the table page are left erased
  SocketBuffers<UCHAR> m_tbl_page;  // per socket, one page with spare: the table page
  LONG m_ecc_blk_cnt;          // on-chip style by count: blocks below this keep it off

 protected:
  const MonahansStyle& m_style;

  // Bytes of the table at the start of the page: the header and N entries.
  uint64_t TableBytes() const { return 4 * uint64_t(m_rba_blks) + 4; }
  // The rank-th good block counted down from m_rba_top - 1 (rank 1: the highest), for the socket's
  // list of n blocks; negative when the count runs below block 0.
  int64_t CountDown(const BadBlkTable* list, ULONG n, ULONG rank) const;
  // The rank-th good block counted up from the area's start (rank 1: the lowest); it may lie
  // at or above m_rba_top.
  int64_t CountUp(const BadBlkTable* list, ULONG n, ULONG rank) const;
  // First block of the upward count: never below the area, whose blocks alone the walk skips.
  ULONG UpStart() const { return m_rba_start > PoolStart() ? m_rba_start : PoolStart(); }
  // The table page of one socket from its list and replacements (all FF beyond the table).
  void BuildTablePage(int dut);
  // True when the device's on-chip ECC covers the block.
  bool OnChipEcc(LONG blk) const;
  int64_t PoolReplacement(const BadBlkTable* list, ULONG n, ULONG rank) const override;
  std::string PoolSocketLine(int dut, int skt) const override;
  std::string PoolReplacementLine(int dut, int skt, ULONG j) const override;
  bool PoolTablesReady() const override { return m_tbl_page[0] != nullptr; }
  void PoolTableBuild(int dut) override { BuildTablePage(dut); }
  void PoolTableClear(int dut) override;
  // Check bytes of a completed table page, as the scheme's style puts them.
  void WriteCheckBytes(UCHAR* page);
  // Exchanges the two bytes of each 16-bit word over a length of bytes.
  void SwapHLBytes_0(UCHAR* buf, ULONG bytes);

 private:
  // The options after N: false when one stopped the set-up.
  bool PoolOptionsRead();
  bool AreaPlacementRead();

};

// A Monahans variant: the core with its style, in one statement in its source file; the file
// name is the source file's stem. The record names what differs from no code and no area:
//     BB_MONAHANS_VARIANT(BBMgr_Foo, 0x42, "Display name",
//                         {.m_check = {.m_code = &Code, .m_chunk_bytes = 512, ...}, .m_area = &area});
#define BB_MONAHANS_VARIANT(CLASS, ID, NAME, ...) \
  BB_STYLED_VARIANT(CLASS, BBMgr_MonahansCore, BBMgr_MonahansCore::MonahansStyle, ID, NAME, "", __VA_ARGS__)
