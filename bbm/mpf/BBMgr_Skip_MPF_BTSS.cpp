#include "bbm/mpf/BBMgr_Skip_MPF_BTSS.h"

#include "bbm/skip/SkipToolkit.h"
#include "ecc/Crc.h"
#include "ecc/EccBch.h"

namespace {
constexpr BBSourceNames kNames{"", __FILE__};
using btss::kSector;

const PartitionSetDesc kBtssPartitions = {.m_fields = kPartStartEndLength | PartBit(PART_ATTRIBUTE),
                                          .m_absent = true,
                                          .m_read_checks = {{&partition_checks::EndOnDevice,
                                                             partition_texts::kEndBeyond}}};

// The pages' check: 0x8005 most significant bit first from 0x4F4E, stored low byte first.
const CrcParams kCrcBtss = {.m_width = 16, .m_poly = 0x8005u, .m_init = 0x4F4Eu};

const UCHAR kListSignature[4] = {0xBA, 0xDD, 0xB1, 0x0C};
const UCHAR kStatusSignature[4] = {'S', 'T', 'A', 'T'};
const ULONG kPagesBuilt = 2;                  // a list page and a status page a socket
const ULONG kMainBytes = 2048;                // the page layouts' main area
const ULONG kCheckAt = 4, kCheckStride = 14;  // sector k's code at spare byte 4 + 14k
const ULONG kListPages = 3;                   // pages 0 to 2 of block 0 hold the list page
}  // namespace

namespace {
const EccBch<13, 8>& BtssBch() {
  static const EccBch<13, 8> code(kBch13t8MsbFirst);
  return code;
}
}  // namespace

// ---------------------------------------------------------------- the encoder module's face

int initialize_BCH(codeparams* code, decparams* /*dec: left untouched*/) { return build_bch_encoder(code); }

int build_bch_encoder(codeparams* code) {
  const EccBchCore& bch = BtssBch();
  code->m = int(bch.Params().m);
  code->n = int(bch.N());
  code->t = int(bch.Params().t);
  code->parity_bits = int(bch.CheckBits());
  code->parity_bytes = (code->parity_bits + 7) / 8;
  code->data_bytes = int(kSector);
  code->data_bits = 8 * code->data_bytes;
  code->code_bits = code->data_bits + code->parity_bits;
  code->code_bytes = (code->code_bits + 7) / 8;
  // The generator below its x^104 term, highest power first.
  std::fill(code->generator, code->generator + btss::kBtssCheckBytes, UCHAR(0));
  for (int k = 0; k < code->parity_bits; ++k)
    if (bch.Generator()[k]) code->generator[(103 - k) / 8] |= UCHAR(0x80 >> ((103 - k) % 8));
  for (unsigned v = 0; v < 256; ++v) {
    const UCHAR byte = UCHAR(v);
    EccBchRemainder rem;
    bch.Remainder(&byte, 1, rem);
    bch.PackRemainder(rem, code->table[v], false, BCH_MSB_FIRST);
  }
  return 0;
}

void bch_compute_checks(const codeparams* /*code: the tables are the code's own*/, const UCHAR* data, UCHAR* out) {
  EccBchRemainder rem;
  BtssBch().Remainder(data, kSector, rem);
  BtssBch().PackRemainder(rem, out, false, BCH_MSB_FIRST);
}

void xor_chunks_n(const UCHAR* a, const UCHAR* b, UCHAR* out, int bits) {
  for (int i = 0; i < (bits + 7) / 8; ++i) out[i] = UCHAR(a[i] ^ b[i]);
}

void shift_chunkarray_left(const UCHAR* src, int shift, UCHAR* dst, int bits) {
  const int bytes = (bits + 7) / 8, whole = shift / 8, part = shift % 8;
  for (int i = 0; i < bytes; ++i) {
    const int from = i + whole;
    const unsigned hi = from < bytes ? src[from] : 0u, lo = from + 1 < bytes ? src[from + 1] : 0u;
    dst[i] = UCHAR(part ? (hi << part) | (lo >> (8 - part)) : hi);
  }
}

void shift_chunkarray_left_limited(const UCHAR* src, int shift, UCHAR* dst, int bits) {
  shift_chunkarray_left(src, shift & 7, dst, bits);
}

int gfmul_explicit(int a, int b) {
  const EccBchCore& bch = BtssBch();
  if (a == 0 || b == 0) return 0;
  return bch.ExpTable()[(bch.LogTable()[a] + bch.LogTable()[b]) % bch.Zero()];
}

int alphapower_explicit(int i) {
  const int n = BtssBch().Zero();
  return BtssBch().ExpTable()[((i % n) + n) % n];
}

int gfpow_explicit(int x, int i) {
  const EccBchCore& bch = BtssBch();
  if (x == 0) return i % bch.Zero() == 0 ? 1 : 0;
  const int n = bch.Zero(), e = ((i % n) + n) % n;
  return bch.ExpTable()[int((int64_t(bch.LogTable()[x]) * e) % n)];
}

int make_gf_tables(int m) { return m == 13 ? 0 : -1; }
int make_gf_explicit(int m) { return m == 13 ? 0 : -1; }
int build_gf(int m) { return m == 13 ? 0 : -1; }
void free_bch_encoder(codeparams*) {}
void free_gf_tables() {}

// ---------------------------------------------------------------- the scheme

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS)
    : BBSchemeTraced(kStyle, BB_SCHEME_CTOR_ARGS),
      m_pg_main_bytes(m_page_size * m_dev_word_size),
      m_pg_spare_bytes(m_spare_sz * m_dev_word_size),
      m_pg_bytes(m_pg_main_bytes + m_pg_spare_bytes),
      m_blk_bytes(m_pages_per_blk * m_pg_bytes) {}

const BBMgr_MPFCore::MpfStyle BBMgr_MPF_BTTS::kStyle = BBWithSource(
    MpfStyle{.m_set = &kBtssPartitions, .m_setup = &BBMgr_MPF_BTTS::SetUp, .m_mark_pages = MARK_PAGES_NONE},
    kNames.m_source);

void BBMgr_MPF_BTTS::SetUp(BBMgr_MPFCore& mgr, const char* source) {
  auto& self = static_cast<BBMgr_MPF_BTTS&>(mgr);
  // The page layouts are those of 2,048 data bytes in four sectors.
  if (self.m_pg_main_bytes != kMainBytes || self.m_pg_spare_bytes < kCheckAt + 4 * kCheckStride)
    return self.ReportErrorF(ERR_PARAM, __LINE__, source,
                             "The bad-block list pages need pages of %u + %u bytes, not %u + %u.", unsigned(kMainBytes),
                             unsigned(kCheckAt + 4 * kCheckStride), unsigned(self.m_pg_main_bytes),
                             unsigned(self.m_pg_spare_bytes));
  self.FlagOnlyData(self, source);
  self.m_flashapi_p->ImageBlockUsedSet(1, 0, true);
  self.m_flashapi_p->ImageBlockMapUpdate();
  self.m_ws_size = self.m_flashapi_p->WorkSpaceGet(&self.m_ws_p);
  const ULONG need = kPagesBuilt * MAX_SOCKET_NUM * self.m_pg_bytes;
  if (!self.m_ws_p || self.m_ws_size < need) {
    self.m_ws_p = nullptr;
    return self.ReportError(ERR_WORK_SPACE, __LINE__, source, "Work Space not large enough, check Database !!!");
  }
  self.AllocBlockMaps(self, source);
}

void BBMgr_MPF_BTTS::BlockNumTranslate(ULONG blk, ULONG phys[4]) {
  TranslateFromMaps(*this, blk, phys);
  // Image block 0 carries the list and status pages: device block 0 on every socket, also when
  // no partition covers it.
  if (blk == 0) std::fill(phys, phys + MAX_SOCKET_NUM, 0);
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify() {
  const bool none_left = CheckThenMap(*this, *m_style.m_rule, m_style.m_source);
  if (m_ws_p) BuildPages();  // for every socket, failed ones included
  return none_left;
}

void BBMgr_MPF_BTTS::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR* data[4], ImagePageInfo& info) {
  if (blk != 0 || page > kListPages || !m_ws_p) return BBMgr_MPFCore::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ws_p + ListAt(s) + (page < kListPages ? 0 : m_pg_bytes);
}

ULONG BBMgr_MPF_BTTS::ListAt(int s) const { return kPagesBuilt * ULONG(s) * m_pg_bytes; }

void BBMgr_MPF_BTTS::BuildPages() {
  SetWorkSpace_FF();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const ULONG n = m_bad_blk_cnt[s];
    const ULONG list = ListAt(s), status = list + m_pg_bytes;
    std::copy(kListSignature, kListSignature + 4, m_ws_p + list);
    PutWordIntoWorkspace(n, list + 4);
    for (ULONG i = 0; i < n; ++i) PutWordIntoWorkspace(m_bad_blk_table[s][i].BlkNum, list + 6 + 2 * i);
    PutWordIntoWorkspace(CalcCRC(m_ws_p + list, 6 + 2 * n), list + 6 + 2 * n);

    std::copy(kStatusSignature, kStatusSignature + 4, m_ws_p + status);
    PutWordIntoWorkspace(n, status + 4);
    PutWordIntoWorkspace(1, status + 6);
    PutWordIntoWorkspace(1, status + 8);
    std::fill(m_ws_p + status + 10, m_ws_p + status + 16, UCHAR(0));
    std::fill(m_ws_p + status + 1266, m_ws_p + status + 1270, UCHAR(0));
    PutWordIntoWorkspace(CalcCRC(m_ws_p + status, 2020), status + 2020);

    // The codes cover the checks.
    for (const ULONG page : {list, status}) CalcECC(m_ws_p + page, m_ws_p + page + m_pg_main_bytes);
  }
}

ULONG BBMgr_MPF_BTTS::CalcCRC(const UCHAR* data, ULONG len) {
  static const Crc crc(kCrcBtss);
  const ULONG v = crc.Compute(data, len);
  return ((v & 0xFF) << 8) | (v >> 8);
}

void BBMgr_MPF_BTTS::CalcECC(const UCHAR* data, UCHAR* out) const {
  for (ULONG k = 0; k < kMainBytes / kSector; ++k) Compute512_ECC_TYPE_18(data + k * kSector, out + kCheckAt + k * kCheckStride);
}

void BBMgr_MPF_BTTS::Compute512_ECC_TYPE_18(const UCHAR* data, UCHAR* out) { bch_compute_checks(nullptr, data, out); }

void BBMgr_MPF_BTTS::PutWordIntoWorkspace(ULONG value, ULONG offset) { PutTableBE16(m_ws_p + offset, value); }

void BBMgr_MPF_BTTS::SetWorkSpace_FF() { std::fill(m_ws_p, m_ws_p + m_ws_size, UCHAR(0xFF)); }

BB_SCHEME_REGISTER(BBMgr_MPF_BTTS, 0xed, "Skip MPF BTSS", kNames.m_file, 0);
