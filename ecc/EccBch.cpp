/*
 * Computes the check bits of binary BCH codes by polynomial division over GF(2). Building runs in
 * a fixed order: field tables, roots, generator, then byte tables, each step reading what earlier
 * ones left in the storage or the members. Afterwards Remainder() consumes message bytes through
 * the tables and PackRemainder() lays its result into bytes. The bit-serial encode() divides by
 * the same generator but works on one coefficient per int and needs no byte tables.
 */
#include "ecc/EccBch.h"

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

// Only the storage pointers are kept here; the arrays belong to the derived object, whose
// constructor body then calls Build().
EccBchCore::EccBchCore(const EccBchParams& params, const Storage& storage, unsigned capacity_m, unsigned capacity_t)
    : m_params(params), m_s(storage), m_n(int((1u << capacity_m) - 1)),
      m_capacity(capacity_m * capacity_t + (params.times_x_plus_1 ? 1 : 0)) {
  LM_ASSERT(params.m == capacity_m && params.t == capacity_t, "EccBch.cpp");
}

// Operands are exponents, so a product is their sum mod n: with n = 8191, 8000 and 500 give 309.
// The exponent n stands for zero and must be caught first, since n mod n would turn it into 0, the
// exponent of one.
int EccBchCore::multiply(int e1, int e2) const {
  if (e1 == m_n || e2 == m_n) return m_n;
  return (e1 + e2) % m_n;
}

// Addition is XOR of the field elements, so it goes through exp and back. Equal operands XOR to 0,
// and log[0] = n returns the log-form zero.
int EccBchCore::add(int e1, int e2) const { return m_s.log[m_s.exp[e1] ^ m_s.exp[e2]]; }

// out is cleared before a and b are read, so it must not overlap either of them.
void EccBchCore::polyMult(const int* a, int deg_a, const int* b, int deg_b, int* out) const {
  for (int i = 0; i <= deg_a + deg_b; ++i) out[i] = m_n;
  for (int i = 0; i <= deg_a; ++i)
    for (int j = 0; j <= deg_b; ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
}

void EccBchCore::findRemainderGF2(const int* dividend, int deg, const int* divisor, int deg_div, int* rem) {
  // The register feeds its top bit back into place 0 unconditionally, which is the divisor's
  // constant term; a divisor without one would need another register.
  LM_ASSERT(deg_div > 0 && divisor[0] == 1 && divisor[deg_div] == 1, "EccBch.cpp");
  for (int j = 0; j < deg_div; ++j) {
    int c = deg - deg_div + 1 + j;
    rem[j] = c >= 0 ? dividend[c] & 1 : 0;
  }
  // Each step multiplies the register by x, brings in the next coefficient and subtracts the
  // divisor if the top bit left. For x^3 by x^2 + x + 1 the register goes 10, 11, 01, high bit
  // first, so the remainder is 1. The inner loop runs downwards so that rem[j - 1] still holds its
  // old value.
  for (int c = deg - deg_div; c >= 0; --c) {
    const int f = rem[deg_div - 1];
    for (int j = deg_div - 1; j > 0; --j) rem[j] = rem[j - 1] ^ (f & divisor[j]);
    rem[0] = (dividend[c] & 1) ^ f;
  }
}

void EccBchCore::encode(int* msg, int deg, int* parity) const {
  // With the low r places zero, the remainder belongs to the message part alone; writing it into
  // those places then makes the whole a multiple of g(x).
  for (unsigned j = 0; j < m_r; ++j) msg[j] = 0;
  findRemainderGF2(msg, deg, m_s.gen, int(m_r), parity);
}

bool EccBchCore::BuildField() {
  const unsigned m = m_params.m;
  int v = 1;
  bool primitive = true;
  for (int i = 0; i < m_n; ++i) {
    m_s.exp[i] = v;
    if (i > 0 && v == 1) primitive = false;
    v <<= 1;
    if (v & (1 << m)) v ^= int(m_params.field_poly);
  }
  m_s.exp[m_n] = 0;
  // The powers must return to 1 after exactly n steps and not before. Only then does exp hold
  // every field value once, so that the loop below fills every log entry.
  if (!primitive || v != 1) return false;
  for (int i = 0; i <= m_n; ++i) m_s.log[m_s.exp[i]] = i;
  return true;
}

void EccBchCore::BuildRoots() {
  m_num_roots = 0;
  // Odd s are enough, because doubling an exponent reaches the even ones. A later s may already
  // lie in an earlier coset: with n = 15, 3 leads to 6, 12 and 9, so s = 9 is skipped rather than
  // adding its roots twice.
  for (int s = 1; s < int(2 * m_params.t); s += 2) {
    bool seen = false;
    for (unsigned i = 0; i < m_num_roots && !seen; ++i) seen = m_s.roots[i] == s;
    if (seen) continue;
    int e = s;
    do {
      if (m_num_roots == m_capacity) return;  // cannot happen: a coset has at most m members
      m_s.roots[m_num_roots++] = e;
      e = int((2 * long(e)) % m_n);
    } while (e != s);
  }
  // x + 1 is x + alpha^0.
  if (m_params.times_x_plus_1 && m_num_roots < m_capacity) m_s.roots[m_num_roots++] = 0;
}

bool EccBchCore::BuildGenerator() {
  // Coefficients stay in log form while the factors are multiplied in: n means 0 and exponent 0
  // means 1, so the product starts as the constant 1.
  for (unsigned i = 0; i <= m_capacity; ++i) m_s.gen[i] = m_s.work[i] = m_n;
  m_s.gen[0] = 0;
  int deg = 0;
  for (unsigned i = 0; i < m_num_roots; ++i) {
    const int factor[2] = {m_s.roots[i], 0};  // x + alpha^r
    polyMult(m_s.gen, deg, factor, 1, m_s.work);
    for (int j = 0; j <= deg + 1; ++j) m_s.gen[j] = m_s.work[j];
    ++deg;
  }
  bool binary = true;
  // Converts log form to plain bits. Whole cosets of roots give a product with coefficients 0 and
  // 1 only, so any other exponent means the root set is wrong and the code is refused.
  for (unsigned i = 0; i <= m_capacity; ++i) {
    if (m_s.gen[i] == 0) {
      m_s.gen[i] = 1;
    } else if (m_s.gen[i] == m_n) {
      m_s.gen[i] = 0;
    } else {
      dbgprintf("BCH constructor error!\n");
      binary = false;
    }
  }
  m_r = unsigned(deg);
  return binary;
}

void EccBchCore::BuildTable() {
  m_words = (m_r + 63) / 64;
  // For r = 104 the register takes 2 words and shift is 24, so x^103 sits in bit 63 of the upper
  // word.
  const unsigned shift = m_words * 64 - m_r;  // left alignment of the register
  uint64_t g[kBchMaxWords] = {0};              // g(x) - x^r, left-aligned
  for (unsigned j = 0; j < m_r; ++j)
    if (m_s.gen[j]) g[(j + shift) / 64] |= uint64_t(1) << ((j + shift) % 64);

  for (unsigned v = 0; v < 256; ++v) {
    uint64_t s[kBchMaxWords] = {0};
    for (int b = 7; b >= 0; --b) {  // x^7 first: (s x + c x^r) mod g
      const unsigned f = unsigned(s[m_words - 1] >> 63) ^ ((v >> b) & 1u);
      for (unsigned k = m_words - 1; k > 0; --k) s[k] = (s[k] << 1) | (s[k - 1] >> 63);
      s[0] <<= 1;
      if (f)
        for (unsigned k = 0; k < m_words; ++k) s[k] ^= g[k];
    }
    for (unsigned k = 0; k < kBchMaxWords; ++k) m_table[0][v][k] = k < m_words ? s[k] : 0;
    unsigned in = v;
    if (m_params.msg_order == BCH_LSB_FIRST) {  // the byte's bit 0 is its highest power
      in = 0;
      // Reverses the bits, so 0x01 becomes 0x80 and the tables can take bit 7 as the highest power
      // for either order.
      for (unsigned b = 0; b < 8; ++b) in |= ((v >> b) & 1u) << (7 - b);
    }
    m_in[v] = static_cast<unsigned char>(m_params.msg_complement ? ~in : in);
  }
  // Each further slice is the one before times x^8.
  for (unsigned t = 1; t < kSlices; ++t)
    for (unsigned v = 0; v < 256; ++v) {
      const uint64_t* p = m_table[t - 1][v];
      // Multiplying by x^8 pushes the top byte out of the register; its own remainder is already
      // in slice 0 and is added back.
      const uint64_t* f = m_table[0][unsigned(p[m_words - 1] >> 56)];
      uint64_t* q = m_table[t][v];
      for (unsigned k = m_words - 1; k > 0; --k) q[k] = ((p[k] << 8) | (p[k - 1] >> 56)) ^ f[k];
      q[0] = (p[0] << 8) ^ f[0];
    }
}

void EccBchCore::Build() {
  m_valid = false;
  if (!BuildField()) {
    dbgprintf("BCH constructor error!\n");
    return;
  }
  BuildRoots();
  // With m * t = 256 and the extra x + 1 factor the degree would be 257, one more than the
  // register can hold, so such a code stays invalid.
  if (!BuildGenerator() || m_r < 8 || m_r > kBchMaxCheckBits) return;
  BuildTable();
  m_valid = true;
}

// The register holds the remainder left-aligned, so message bits always meet its top bits:
// s' = (s << 32) ^ T3[b0] ^ T2[b1] ^ T1[b2] ^ T0[b3] with b the top 32 bits XOR 4 message bytes
// (m_r >= 32), and byte by byte for the rest: s' = (s << 8) ^ T0[top byte ^ message byte].
// With SWAP16 the bytes of each whole pair enter second byte first.
template <unsigned NW, bool SWAP16>
void EccBchCore::RemainderWords(const unsigned char* msg, size_t bytes, uint64_t* state) const {
  uint64_t s[NW] = {0};
  size_t i = 0;
  const unsigned x0 = SWAP16 ? 1 : 0;  // byte k of a group of four is msg[i + (k ^ x0)]
  if (m_r >= 32) {
    for (; i + 4 <= bytes; i += 4) {
      const unsigned top = unsigned(s[NW - 1] >> 32);
      const unsigned x = top ^ (unsigned(m_in[msg[i + x0]]) << 24 | unsigned(m_in[msg[i + (1 ^ x0)]]) << 16 |
                                unsigned(m_in[msg[i + (2 ^ x0)]]) << 8 | unsigned(m_in[msg[i + (3 ^ x0)]]));
      const uint64_t* t3 = m_table[3][x >> 24];
      const uint64_t* t2 = m_table[2][(x >> 16) & 0xFF];
      const uint64_t* t1 = m_table[1][(x >> 8) & 0xFF];
      const uint64_t* t0 = m_table[0][x & 0xFF];
      for (unsigned k = NW - 1; k > 0; --k)
        s[k] = ((s[k] << 32) | (s[k - 1] >> 32)) ^ t3[k] ^ t2[k] ^ t1[k] ^ t0[k];
      s[0] = (s[0] << 32) ^ t3[0] ^ t2[0] ^ t1[0] ^ t0[0];
    }
  }
  for (; i < bytes; ++i) {
    // A pair is swapped only if its second byte exists: with 515 bytes, index 512 reads 513 and
    // 513 reads 512, but 514 reads itself.
    const size_t at = SWAP16 && (i | 1) < bytes ? i ^ 1 : i;
    const uint64_t* t = m_table[0][unsigned(s[NW - 1] >> 56) ^ m_in[msg[at]]];
    for (unsigned k = NW - 1; k > 0; --k) s[k] = ((s[k] << 8) | (s[k - 1] >> 56)) ^ t[k];
    s[0] = (s[0] << 8) ^ t[0];
  }
  for (unsigned k = 0; k < NW; ++k) state[k] = s[k];
}

void EccBchCore::Remainder(const unsigned char* msg, size_t bytes, EccBchRemainder& rem) const {
  uint64_t s[kBchMaxWords] = {0};
  if (m_valid) {
    const bool swap = m_params.msg_unit == BCH_MSG_SWAP16;
    // The word count and swap flag select a compiled variant, such as 5 for two words with
    // swapping. An invalid code skips this and yields a zero remainder.
    switch (m_words * 2 + (swap ? 1 : 0)) {
      case 2: RemainderWords<1, false>(msg, bytes, s); break;
      case 3: RemainderWords<1, true>(msg, bytes, s); break;
      case 4: RemainderWords<2, false>(msg, bytes, s); break;
      case 5: RemainderWords<2, true>(msg, bytes, s); break;
      case 6: RemainderWords<3, false>(msg, bytes, s); break;
      case 7: RemainderWords<3, true>(msg, bytes, s); break;
      case 8: RemainderWords<4, false>(msg, bytes, s); break;
      default: RemainderWords<4, true>(msg, bytes, s); break;
    }
  }
  // Undo the left alignment.
  const unsigned shift = m_words * 64 - m_r;
  for (unsigned k = 0; k < kBchMaxWords; ++k) {
    uint64_t w = 0;
    if (k < m_words) {
      w = shift ? s[k] >> shift : s[k];
      // For r = 104 the low 24 bits of the next word fill bits 40 to 63 here. A shift of 0 is
      // excluded because shifting a 64-bit value by 64 is undefined.
      if (shift && k + 1 < m_words) w |= s[k + 1] << (64 - shift);
    }
    rem.m_w[k] = w;
  }
}

void EccBchCore::PackRemainder(const EccBchRemainder& rem, unsigned char* out, bool x0_first,
                               BCH_BIT_ORDER_E order) const {
  PackRemainder(rem, out, EccBchPacking{x0_first, order, false, 1});
}

unsigned EccBchCore::PackRemainder(const EccBchRemainder& rem, unsigned char* out, const EccBchPacking& packing) const {
  const unsigned wb = packing.word_bytes ? packing.word_bytes : 1;
  const unsigned word_bits = 8 * wb;
  // Rounds up to whole words: 104 bits need 13 bytes with one-byte words but 14 with two-byte
  // words.
  const unsigned bytes = (m_r + word_bits - 1) / word_bits * wb;
  for (unsigned i = 0; i < bytes; ++i) out[i] = 0;
  for (unsigned s = 0; s < m_r; ++s) {
    const unsigned bit = rem.Bit(packing.x0_first ? s : m_r - 1 - s);
    // With 16-bit words and the most significant bit first, s = 0 gives in_word 15, which is bit 7
    // of the second byte.
    const unsigned in_word = packing.order == BCH_MSB_FIRST ? word_bits - 1 - s % word_bits : s % word_bits;
    out[s / word_bits * wb + in_word / 8] |= static_cast<unsigned char>(bit << (in_word % 8));  // low byte first
  }
  if (packing.complement)
    for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(~out[i]);
  return bytes;
}

// Fields left out keep their defaults: bytes in order, no complement and no x + 1 factor.
const EccBchParams kBch13t8MsbFirst = {13, 8, 0x201B, BCH_MSB_FIRST};
const EccBchParams kBch14t4MsbFirst = {14, 4, 0x5803, BCH_MSB_FIRST};
