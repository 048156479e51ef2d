// "Lexmark RBA style": the image goes block for block to the same device blocks; the reserved
// pool's blocks stand in for the bad ones, the rank-th bad block of a socket taking the block
// rank below the pool's top whether or not it is good itself (the translation follows such a
// chain to its end). Block 0 carries the target's table: the geometry fields in page 0 and the
// (bad block, replacement) list in a later page, each with its checked spare slot. For
// re-programming the scheme reads the list a device already carries as its bad blocks.
#pragma once
#include "bbm/remap/BBMgr_MonahansCore.h"
#include "bbm/remap/LexRBATable.h"

class BBMgrLexmarkRBA : public BBMgr_ReservedPool {
 public:
  BB_SCHEME_DECLARE();
  BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS);
  static BBParamList DeclaredParams();

  void Initialize() override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  int BB_QueryStyle() override;
  bool BB_InitialHandleBBMark(int arg) override;
  int BB_TableQueryPage(int index, int& blk, int& page) override;
  bool BB_TableAnalyzeResult(int index, USHORT** data) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(UCHAR* table) override;
  int ErrorBitsAllowedPerSector(int blk) override;
  int TotallyErrorBitsAllowedInBlock(int blk) override;
  ~BBMgrLexmarkRBA() override;

  // Entries the read-back examines, whatever the list held.
  static const ULONG kReadEntries = 64;

  // ---- data, after the pool's
  ULONG m_swap_mode;                // byte order of the table's 32-bit values
  SocketBuffers<UCHAR> m_page_buf;  // per socket: the built fields, the list from byte 176
  ULONG m_man_id;
  ULONG m_dev_id;
  ULONG m_tbl_offset;               // the list's address inside block 0, in main bytes
  LONG m_tbl_state[MAX_SOCKET_NUM];  // -1 until the socket's old table was read, then 0
  UCHAR* m_BadBlockInfo_p;          // per device block, bit s: socket s's old table lists it
  SocketBuffers<UCHAR> m_out_page;  // per socket: the table page handed to the engine
  ULONG m_max_err_bits;             // bit errors a block may have (as a signed value; -1: no limit)
  ULONG m_no_err_start;             // blocks that take no bit error: first
  ULONG m_no_err_blks;              // and count

 protected:
  int64_t PoolReplacement(const BadBlkTable* list, ULONG n, ULONG rank) const override;
  std::string PoolReplacementLine(int dut, int skt, ULONG j) const override;
  bool PoolTablesReady() const override { return m_page_buf[0] != nullptr; }
  void PoolTableBuild(int dut) override;
  void PoolTableClear(int dut) override;

 private:
  lexrba::Layout m_layout;
  // Bytes of each socket's built fields: the page, or the fields and a full list when longer.
  ULONG StagedBytes() const;
};
