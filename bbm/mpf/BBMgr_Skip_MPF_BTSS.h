// "Skip MPF BTSS": the partitions of the Qualcomm partition scheme with an Attribute each, the host's
// sector map rebuilt from their data blocks (block 0 always used), the standard bad-block mark,
// and in the first four pages of device block 0 of every socket the pages its target reads at
// boot: a bad-block list page (pages 0 to 2) and a status page (page 3), built per socket in the
// host's work space after each scan, each carrying a CRC-16 and a BCH code per 512-byte sector
// in its spare area.
#pragma once
#include "bbm/mpf/BBMgr_MPFCore.h"

namespace btss {
const ULONG kSector = 512;         // bytes a sector code covers
const ULONG kBtssCheckBytes = 13;  // its parity bytes
}  // namespace btss

// The sector code's module, a face over the GF(2^13), t = 8 code of EccBch: its parameter
// record (the generator's bytes below x^104 and the byte table, entry v the remainder of
// v(x) x^104, both highest power first) and its functions.
struct codeparams {
  int m = 0, n = 0, t = 0;
  int parity_bits = 0, parity_bytes = 0, data_bits = 0, data_bytes = 0, code_bits = 0, code_bytes = 0;
  UCHAR generator[btss::kBtssCheckBytes] = {};
  UCHAR table[256][btss::kBtssCheckBytes] = {};
};
struct decparams {};

int initialize_BCH(codeparams* code, decparams* dec);  // the whole record; 0
int build_bch_encoder(codeparams* code);               // generator, table and sizes; 0
// The 13 parity bytes of 512 data bytes.
void bch_compute_checks(const codeparams* code, const UCHAR* data, UCHAR* out);
void xor_chunks_n(const UCHAR* a, const UCHAR* b, UCHAR* out, int bits);  // (bits + 7) / 8 bytes
// dst = src moved towards its first byte by shift bits, zeros entering at the end.
void shift_chunkarray_left(const UCHAR* src, int shift, UCHAR* dst, int bits);
void shift_chunkarray_left_limited(const UCHAR* src, int shift, UCHAR* dst, int bits);  // shift 0 to 7
int gfmul_explicit(int a, int b);    // in GF(2^13)
int alphapower_explicit(int i);      // alpha^i, i modulo 8191
int gfpow_explicit(int x, int i);    // x^i, i modulo 8191
int make_gf_tables(int m);           // 0 for m = 13, else -1; the tables are the code's
int make_gf_explicit(int m);
int build_gf(int m);
void free_bch_encoder(codeparams* code);
void free_gf_tables();

class BBMgr_MPF_BTTS final : public BBSchemeTraced<BBMgr_MPF_BTTS, BBMgr_MPFCore> {
 public:
  BB_SCHEME_DECLARE();
  static const MpfStyle kStyle;
  static BBParamList DeclaredParams() { return StyleParams(kStyle); }

  BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS);

  using BBMgr_MPFCore::BlockNumTranslate;
  void BlockNumTranslate(ULONG blk, ULONG phys[4]) override;
  void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) override;
  bool BadBlocksReadNotify() override;

  // The CRC-16 of the pages (0x8005 most significant bit first from 0x4F4E) with its two bytes
  // exchanged, so that storing it big-endian puts its low byte first.
  static ULONG CalcCRC(const UCHAR* data, ULONG len);
  // The codes of the four sectors of a page's main area into its spare area (out) at 4 + 14k.
  void CalcECC(const UCHAR* data, UCHAR* out) const;
  static void Compute512_ECC_TYPE_18(const UCHAR* data, UCHAR* out);  // one sector's 13 bytes
  void PutWordIntoWorkspace(ULONG value, ULONG offset);               // big-endian
  void SetWorkSpace_FF();

  const ULONG m_pg_main_bytes, m_pg_spare_bytes, m_pg_bytes, m_blk_bytes;
  ULONG m_ws_size = 0;
  UCHAR* m_ws_p = nullptr;  // the host's; never freed here

 private:
  static void SetUp(BBMgr_MPFCore& mgr, const char* source);
  ULONG ListAt(int s) const;  // work-space offset of a socket's list page; its status page follows
  void BuildPages();
};
