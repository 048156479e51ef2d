// Per-socket buffers in host memory, one for each socket, with their owner: it gets them from
// the host, fills them and gives them back (at the latest when it is destroyed).
#pragma once
#include <cstddef>
#include <cstring>

#include "include/AlgorithmTypes.h"
#include "include/FlashProgAPI.h"

template <class T>
class SocketBuffers {
 public:
  SocketBuffers() = default;
  SocketBuffers(const SocketBuffers&) = delete;
  SocketBuffers& operator=(const SocketBuffers&) = delete;
  ~SocketBuffers() { Free(); }

  // Gets socket dut's buffer of count elements when it has none and fills its bytes with fill
  // (fill < 0: as the host gives it); false when the host gives no memory.
  bool Take(FlashProgAPI* api, int dut, size_t count, int fill) {
    if (m_buf[dut]) return true;
    m_api_p = api;
    m_buf[dut] = static_cast<T*>(api->MemAlloc(ULONG(count * sizeof(T))));
    if (!m_buf[dut]) return false;
    if (fill >= 0) std::memset(m_buf[dut], fill, count * sizeof(T));
    return true;
  }
  void Free() {
    for (T*& p : m_buf) {
      if (p && m_api_p) m_api_p->MemFree(p);
      p = nullptr;
    }
  }

  T* operator[](int dut) const { return m_buf[dut]; }

 private:
  FlashProgAPI* m_api_p = nullptr;
  T* m_buf[MAX_SOCKET_NUM] = {};
};
