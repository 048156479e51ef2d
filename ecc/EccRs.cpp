/*
 * Computes Reed-Solomon check symbols by dividing a symbol sequence by a generator polynomial.
 * Build() makes the field tables, then the generator, then one row of products for each feedback
 * value. Remainder() then needs one row lookup per symbol, on a register holding each check symbol
 * in a 16-bit lane.
 */
#include "ecc/EccRs.h"

#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

EccRsCore::EccRsCore(const EccRsParams& params, const Storage& storage, unsigned capacity_m, unsigned capacity_r)
    : m_params(params), m_s(storage), m_n((1u << capacity_m) - 1), m_words((capacity_r + 3) / 4) {
  LM_ASSERT(params.m == capacity_m && params.parity == capacity_r, "EccRs.cpp");
  // BuildGenerator() relies on these zeros: each new top coefficient is read before it is first
  // written.
  for (ULONG& g : m_gen) g = 0;
}

ULONG EccRsCore::Multiply(ULONG a, ULONG b) const {
  if (a == 0 || b == 0) return 0;
  // Since log[1] is n, the sum can reach 2n; one subtraction brings it to at most n, and exp[n] =
  // 1 covers that case.
  ULONG e = m_s.log[a] + m_s.log[b];
  if (e >= m_n) e -= m_n;
  return m_s.exp[e];
}

bool EccRsCore::BuildField() {
  const ULONG top = ULONG(1) << m_params.m;
  ULONG v = 1;
  for (unsigned k = 0; k < m_n; ++k) {
    if (k > 0 && v == 1) return false;  // alpha's order is below n: not primitive
    m_s.exp[k] = v;
    v <<= 1;
    if (v & top) v ^= m_params.field_poly;
  }
  if (v != 1) return false;
  m_s.exp[m_n] = 1;
  m_s.log[0] = 0;
  for (unsigned k = 1; k < m_n; ++k) m_s.log[m_s.exp[k]] = k;
  m_s.log[1] = m_n;
  return true;
}

void EccRsCore::BuildGenerator() {
  const unsigned r = m_params.parity;
  m_gen[0] = 1;
  for (unsigned i = 0; i < r; ++i) {  // g = g x (x + alpha^(f + i))
    const ULONG root = m_s.exp[(m_params.first_root + i) % m_n];
    // Running downwards keeps m_gen[j - 1] at its value from the previous product.
    for (unsigned j = i + 1; j > 0; --j) m_gen[j] = m_gen[j - 1] ^ Multiply(root, m_gen[j]);
    m_gen[0] = Multiply(root, m_gen[0]);
  }
}

void EccRsCore::BuildRows() {
  const unsigned r = m_params.parity;
  // For r = 10 there are 3 words and shift is 2, so lanes 0 and 1 stay empty and x^9 lands in lane
  // 11.
  const unsigned shift = 4 * m_words - r;  // left alignment: x^(r-1) in the top lane
  for (ULONG f = 0; f <= m_n; ++f) {
    uint64_t* row = m_s.rows + size_t(f) * m_words;
    for (unsigned k = 0; k < m_words; ++k) row[k] = 0;
    for (unsigned j = 0; j < r; ++j) {
      const unsigned lane = j + shift;
      row[lane / 4] |= uint64_t(Multiply(f, m_gen[j])) << (16 * (lane % 4));
    }
  }
}

void EccRsCore::Build() {
  m_valid = false;
  if (!BuildField()) {
    dbgprintf("RS constructor error!\n");
    return;
  }
  BuildGenerator();
  BuildRows();
  m_valid = true;
}

// One symbol: f = s ^ the top lane; shift the register one lane up (the top lane leaves) and add
// f x g(x) - f x^r, which the row of f holds lane by lane.
template <unsigned NW>
void EccRsCore::RemainderWords(const USHORT* s, size_t count, uint64_t* state) const {
  uint64_t q[NW] = {0};
  const unsigned mask = m_n;
  for (size_t i = 0; i < count; ++i) {
    // The mask drops symbol bits above m, which would otherwise index past the last row.
    const unsigned f = (unsigned(s[i]) ^ unsigned(q[NW - 1] >> 48)) & mask;
    const uint64_t* row = m_s.rows + size_t(f) * NW;
    for (unsigned k = NW - 1; k > 0; --k) q[k] = ((q[k] << 16) | (q[k - 1] >> 48)) ^ row[k];
    q[0] = (q[0] << 16) ^ row[0];
  }
  for (unsigned k = 0; k < NW; ++k) state[k] = q[k];
}

void EccRsCore::Remainder(const USHORT* s, size_t count, USHORT* q) const {
  uint64_t st[kRsMaxWords] = {0};
  if (m_valid) {
    switch (m_words) {
      case 1: RemainderWords<1>(s, count, st); break;
      case 2: RemainderWords<2>(s, count, st); break;
      case 3: RemainderWords<3>(s, count, st); break;
      default: RemainderWords<4>(s, count, st); break;
    }
  }
  // Skips the empty low lanes so that q[0] is the x^0 symbol. An invalid code leaves st zero, and
  // so every q.
  const unsigned shift = 4 * m_words - m_params.parity;
  for (unsigned j = 0; j < m_params.parity; ++j) {
    const unsigned lane = j + shift;
    q[j] = static_cast<USHORT>(st[lane / 4] >> (16 * (lane % 4)));
  }
}
