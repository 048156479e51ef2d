// Reads a fuzzer's bytes as a sequence of small decisions; past the end every read answers 0, so
// each input is a whole test case however short it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
  bool Empty() const { return m_p >= m_end; }
  size_t Left() const { return size_t(m_end - m_p); }
  uint8_t Byte() { return Empty() ? 0 : *m_p++; }
  uint16_t Half() { return uint16_t(Byte() | Byte() << 8); }
  uint32_t Word() { return uint32_t(Half()) | uint32_t(Half()) << 16; }
  // Up to n bytes, fewer at the end.
  std::string Bytes(size_t n) {
    n = n < Left() ? n : Left();
    std::string s(reinterpret_cast<const char*>(m_p), n);
    m_p += n;
    return s;
  }
  std::string Rest() { return Bytes(Left()); }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

}  // namespace fuzz
