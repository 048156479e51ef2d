// The registered XSR schemes built through the registry on any geometry, with their control
// pages asked for as the engine asks.
#pragma once
#include <string>
#include <vector>

#include "ReplaceFixture.h"
#include "bbm/replace/BBMgr_ReservedArea.h"

class XsrSchemeFixture : public ReplaceFixture {
 protected:
  void SetAreas(ULONG rba_start, ULONG rba_size, ULONG uba, ULONG unlocked) {
    host().SetValue("RBA area: Start block", rba_start);
    host().SetValue("RBA area: Number of blocks", rba_size);
    host().SetValue("UBA area: Start block", uba);
    host().SetValue("Unlocked area: Start block", unlocked);
  }
  // 512-byte pages of an 8-bit part (or 512 words of a 16-bit one), 32 pages a block.
  static sim::NandGeometry Small(uint32_t bus = 8) { return {bus, 512 * (bus / 8), 16 * (bus / 8), 32, 1024, 20}; }
  BadBlockMgr::BB_SCHEME_PARAMS On(const sim::NandGeometry& g) { return geometry::SchemeParams(g, &host()); }

  BBMgr_ReservedArea* RA() { return static_cast<BBMgr_ReservedArea*>(mgr); }
  ULONG Control(ULONG k, int dut) { return RA()->ControlBlock(k, dut); }

  // One page as the engine asks for it, over an image window of `image` bytes (FF).
  struct Served {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    UCHAR* data[4] = {};
    std::vector<UCHAR> Bytes(int dut, size_t from, size_t n) const {
      const UCHAR* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
      return std::vector<UCHAR>(p + from, p + from + n);
    }
  };
  Served Serve(ULONG blk, ULONG page) {
    Served s;
    ImagePageInfo info = Info();
    Run([&] { mgr->PageDataGet(blk, page, s.mode, s.data, info); });
    return s;
  }
  // The image window over image blocks first to first + blocks - 1 (page_bytes x pages bytes
  // each), every byte its block number's low byte.
  void Window(ULONG first, ULONG blocks, ULONG page_bytes, ULONG pages) {
    m_block_bytes = size_t(page_bytes) * pages;
    m_first = first;
    m_image.assign(size_t(blocks) * m_block_bytes, 0);
    for (size_t i = 0; i < m_image.size(); ++i) m_image[i] = UCHAR(first + i / m_block_bytes);
  }
  ImagePageInfo Info() {
    ImagePageInfo info = WindowOver(m_image);
    info.ImageOffsetLo = ULONG(m_first * m_block_bytes);
    return info;
  }
  // Where image page (blk, page) lies in the window.
  UCHAR* InWindow(ULONG blk, ULONG page) {
    return m_image.data() + (blk - m_first) * m_block_bytes + page * (m_block_bytes / RA()->m_pages_per_blk);
  }
  std::vector<UCHAR> Buffer(int kind, int dut, size_t from, size_t n) {
    const UCHAR* p = RA()->PageBuffer(kind, dut);
    return std::vector<UCHAR>(p + from, p + from + n);
  }
  static std::vector<UCHAR> FF(size_t n) { return std::vector<UCHAR>(n, 0xFF); }

  std::vector<UCHAR> m_image;
  size_t m_block_bytes = 0;
  size_t m_first = 0;
};
