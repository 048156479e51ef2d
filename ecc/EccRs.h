// Systematic Reed-Solomon codes over GF(2^m), alpha = x: the field as an antilogarithm and
// logarithm table pair, the generator (x + alpha^f)(x + alpha^(f+1)) ... (x + alpha^(f+r-1)) and
// the remainder of a symbol sequence times x^r by it. A code is a parameter set; how a member
// cuts its bytes into symbols and packs the check symbols is the member's own step.
// The tables live in the code object itself, so a static object keeps them off the heap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"

struct EccRsParams {
  unsigned m;           // symbol bits: the field GF(2^m)
  ULONG field_poly;     // primitive polynomial including x^m (x^9 + x^4 + 1 = 0x211)
  unsigned first_root;  // f: the generator's roots are alpha^f to alpha^(f + parity - 1)
  unsigned parity;      // r: check symbols
};

const unsigned kRsMaxParity = 16;
const unsigned kRsMaxWords = kRsMaxParity / 4;  // four 16-bit lanes a word

class EccRsCore {
 public:
  struct Storage {
    ULONG* exp;      // 2^m entries: alpha^k for k < n; entry n = 1 (alpha^n = alpha^0)
    ULONG* log;      // 2^m entries: entry 0 = 0 (the zero element), entry 1 = n, else log_alpha
    uint64_t* rows;  // 2^m x words: the products f x g_j of every feedback value f
  };

  bool Valid() const { return m_valid; }
  const EccRsParams& Params() const { return m_params; }
  unsigned N() const { return m_n; }  // 2^m - 1
  unsigned Parity() const { return m_params.parity; }
  const ULONG* ExpTable() const { return m_s.exp; }
  const ULONG* LogTable() const { return m_s.log; }
  // g_0 to g_r (g_r = 1), as field elements.
  const ULONG* Generator() const { return m_gen; }

  // Product of two field elements through the table pair.
  ULONG Multiply(ULONG a, ULONG b) const;
  // q[i] = the coefficient of x^i in (s(x) x^r) mod g(x), where s[0] is the coefficient of the
  // highest power of s(x). Symbol bits above m are ignored.
  void Remainder(const USHORT* s, size_t count, USHORT* q) const;

 protected:
  EccRsCore(const EccRsParams& params, const Storage& storage, unsigned capacity_m, unsigned capacity_r);
  void Build();

 private:
  template <unsigned NW>
  void RemainderWords(const USHORT* s, size_t count, uint64_t* state) const;
  bool BuildField();
  void BuildGenerator();
  void BuildRows();

  EccRsParams m_params;
  Storage m_s;
  unsigned m_n;
  unsigned m_words;  // 64-bit words of the register, lane j = x^(j + lane shift)
  bool m_valid = false;
  ULONG m_gen[kRsMaxParity + 1];
};

// A code's storage, sized for GF(2^M) and R check symbols.
template <unsigned M, unsigned R>
class EccRs : public EccRsCore {
  static_assert(M >= 2 && M <= 12, "field size");
  static_assert(R >= 1 && R <= kRsMaxParity, "check symbols");
  static const unsigned kWords = (R + 3) / 4;

 public:
  explicit EccRs(const EccRsParams& params)
      : EccRsCore(params, Storage{m_exp, m_log, m_rows}, M, R) {
    Build();
  }

 private:
  ULONG m_exp[1u << M];
  ULONG m_log[1u << M];
  uint64_t m_rows[(1u << M) * kWords];
};
