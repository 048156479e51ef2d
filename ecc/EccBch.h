// Systematic binary BCH codes: GF(2^m) in log form, the generator polynomial built from the
// cyclotomic cosets of alpha^1 .. alpha^2t, the bit-serial remainder and a byte-at-a-time one.
// A code is a parameter set (m, t, field polynomial, message bit order) and a storage size; the
// tables live in the code object itself, so a static object keeps them off the heap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"

// Which bit of a byte comes first in a bit sequence.
enum BCH_BIT_ORDER_E { BCH_LSB_FIRST, BCH_MSB_FIRST };

// How message bytes are grouped before their bits are taken.
enum BCH_MSG_UNIT_E {
  BCH_MSG_BYTES,   // byte by byte
  BCH_MSG_SWAP16,  // the two bytes of each pair exchanged (a lone last byte alone): with
                   // BCH_MSB_FIRST, little-endian 16-bit words from bit 15 down
};

struct EccBchParams {
  unsigned m;                 // the field GF(2^m)
  unsigned t;                 // bit errors corrected
  ULONG field_poly;           // primitive polynomial including x^m (x^15 + x + 1 = 0x8003)
  BCH_BIT_ORDER_E msg_order;  // message bytes: which bit is the higher power of x
  BCH_MSG_UNIT_E msg_unit = BCH_MSG_BYTES;
  bool msg_complement = false;  // every message bit complemented before it enters the code
  // The generator times (x + 1): one more check bit, every codeword of even weight.
  bool times_x_plus_1 = false;
};

// How the r remainder bits are laid into bytes.
struct EccBchPacking {
  bool x0_first;            // the bit sequence runs from x^0 up, else from x^(r-1) down
  BCH_BIT_ORDER_E order;    // the sequence fills each byte or word from its bit 7 / 15, or bit 0
  bool complement;          // every output bit complemented, padding included
  unsigned word_bytes = 1;  // 2: the sequence fills 16-bit words, each stored low byte first
};

const unsigned kBchMaxCheckBits = 256;
const unsigned kBchMaxWords = kBchMaxCheckBits / 64;

// Remainder coefficients: x^j in bit j % 64 of m_w[j / 64].
struct EccBchRemainder {
  uint64_t m_w[kBchMaxWords];
  unsigned Bit(unsigned j) const { return unsigned(m_w[j / 64] >> (j % 64)) & 1u; }
};

class EccBchCore {
 public:
  struct Storage {
    int* exp;    // 2^m entries: alpha^i for i < n, entry n = 0
    int* log;    // 2^m entries: log[alpha^e] = e, log[0] = n
    int* roots;  // m * t + 1 exponents (the last for the (x + 1) factor)
    int* gen;    // m * t + 2 coefficients
    int* work;   // m * t + 2 coefficients
  };

  int Zero() const { return m_n; }  // the log-form zero (alpha^n = 1 is never used for it)
  unsigned N() const { return unsigned(m_n); }
  unsigned CheckBits() const { return m_r; }  // degree of the generator
  unsigned NumRoots() const { return m_num_roots; }
  const EccBchParams& Params() const { return m_params; }
  const int* ExpTable() const { return m_s.exp; }
  const int* LogTable() const { return m_s.log; }
  const int* Roots() const { return m_s.roots; }
  const int* Generator() const { return m_s.gen; }  // binary, index = power of x
  bool Valid() const { return m_valid; }

  // Log-form field arithmetic.
  int multiply(int e1, int e2) const;
  int add(int e1, int e2) const;
  // out[0 .. deg_a + deg_b] = a x b, coefficients in log form.
  void polyMult(const int* a, int deg_a, const int* b, int deg_b, int* out) const;
  // Bit-serial binary remainder of dividend[0..deg] by divisor[0..deg_div] (divisor[deg_div] and
  // divisor[0] must be 1) into rem[0 .. deg_div - 1].
  static void findRemainderGF2(const int* dividend, int deg, const int* divisor, int deg_div, int* rem);
  // Clears msg[0 .. r - 1] and sets parity[0 .. r - 1] to msg (degree deg) mod g(x).
  void encode(int* msg, int deg, int* parity) const;

  // Table-driven: the remainder of m(x) x^r by g(x), where the message bytes give the coefficients
  // from the highest power down, each byte in the code's message bit order.
  void Remainder(const unsigned char* msg, size_t bytes, EccBchRemainder& rem) const;
  // Packs the r remainder bits into ceil(r / 8) bytes: the sequence runs from x^0 up when
  // x0_first (else from x^(r-1) down), each byte filled in the given bit order; spare bits 0.
  void PackRemainder(const EccBchRemainder& rem, unsigned char* out, bool x0_first, BCH_BIT_ORDER_E order) const;
  // The same for any packing: whole words of word_bytes, spare bits 0 before any complement.
  // Returns the bytes written.
  unsigned PackRemainder(const EccBchRemainder& rem, unsigned char* out, const EccBchPacking& packing) const;

 protected:
  EccBchCore(const EccBchParams& params, const Storage& storage, unsigned capacity_m, unsigned capacity_t);
  // Builds the field, the generator and the byte table; run once the storage exists.
  void Build();

 private:
  template <unsigned NW, bool SWAP16>
  void RemainderWords(const unsigned char* msg, size_t bytes, uint64_t* state) const;
  bool BuildField();
  void BuildRoots();
  bool BuildGenerator();
  void BuildTable();

  EccBchParams m_params;
  Storage m_s;
  int m_n;
  unsigned m_capacity;  // m * t of the storage, plus one with the (x + 1) factor
  unsigned m_r = 0;
  unsigned m_num_roots = 0;
  unsigned m_words = 0;  // 64-bit words of the remainder register
  bool m_valid = false;
  // Byte tables: m_table[k][v] = the remainder of v(x) x^(r + 8k) (bit 7 of v = x^7),
  // left-aligned in m_words words; four of them take 32 message bits per step.
  static const unsigned kSlices = 4;
  uint64_t m_table[kSlices][256][kBchMaxWords];
  // A message byte in that bit order, complemented when the code says so.
  unsigned char m_in[256];
};

// A code's storage, sized for GF(2^M) and t = T.
template <unsigned M, unsigned T>
class EccBch : public EccBchCore {
  static_assert(M >= 3 && M <= 16, "field size");
  static_assert(M * T <= kBchMaxCheckBits, "check bits");

 public:
  explicit EccBch(const EccBchParams& params)
      : EccBchCore(params, Storage{m_exp, m_log, m_roots, m_gen, m_work}, M, T) {
    Build();
  }

 private:
  int m_exp[1u << M];
  int m_log[1u << M];
  int m_roots[M * T + 1];
  int m_gen[M * T + 2];
  int m_work[M * T + 2];
};

// GF(2^13) (x^13 + x^4 + x^3 + x + 1), t = 8, message bytes most significant bit first: 104 check
// bits, 13 bytes from the highest power down over a 512-byte sector.
extern const EccBchParams kBch13t8MsbFirst;
// GF(2^14) (x^14 + x^12 + x^11 + x + 1), t = 4, message bytes most significant bit first: 56 check
// bits, 7 bytes from the highest power down.
extern const EccBchParams kBch14t4MsbFirst;
