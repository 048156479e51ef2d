/*
 * Serves a bus address either from plain memory or from a device model that has claimed it. A bus
 * access first looks through the claims; with no match it lands in 64 KiB pages that are created
 * on first use. Mem and the Peek and Poke calls skip both the claims and the access count, so a
 * device model can keep its registers in this same memory without being called back.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstring>

#include "lm/LM_Phapi.h"
#include "sim/SimAddressMap.h"

namespace sim {

SimBoard::SimBoard() { SetBoardType(1); }

SimBoard::~SimBoard() {
  // Another target may have been installed since, so the board takes itself off the bus only while
  // it is still the current one.
  if (BusTargetGet() == this) BusTargetSet(nullptr);
}

// The board keeps a bare pointer and does not own the device, which has to be unmapped before it
// is destroyed.
void SimBoard::MapDevice(BusAddr base, size_t size, BusTarget* device) { m_claims.push_back({base, size, device}); }

void SimBoard::UnmapDevice(BusTarget* device) {
  m_claims.erase(std::remove_if(m_claims.begin(), m_claims.end(), [&](const Claim& c) { return c.device == device; }),
                 m_claims.end());
}

void SimBoard::SetBoardType(int type, uint32_t wait_states) {
  const uint32_t fpga = LM_FPGA_CS_BASE | 0x1;      // base register: valid bit set
  const uint32_t other = 0x02800001u;                // an unrelated chip select (boot flash)
  // Only the low four bits of the wait states are kept: the default of 3 gives 0xFFF00030.
  const uint32_t opt = 0xFFF00000u | ((wait_states & 0xF) << 4);
  Poke32(kImmrBase + LM_MEMC_BR3, type == 1 ? fpga : other);
  Poke32(kImmrBase + LM_MEMC_BR0, type == 2 ? fpga : other);
  Poke32(kImmrBase + LM_MEMC_OR3, opt);
  Poke32(kImmrBase + LM_MEMC_OR0, opt);
}

BusTarget* SimBoard::DeviceAt(BusAddr addr) {
  // Searching from the back lets the newest claim win. Comparing the distance from the base avoids
  // forming base + size, which could overflow near the top of the address space.
  for (auto it = m_claims.rbegin(); it != m_claims.rend(); ++it)
    if (addr >= it->base && addr - it->base < it->size) return it->device;
  return nullptr;
}

uint8_t* SimBoard::Mem(BusAddr addr, size_t bytes) {
  BusAddr page = addr & ~BusAddr(kPage - 1);
  (void)bytes;  // callers keep each access inside one page
  if (m_recent[0].page == page) return m_recent[0].data + (addr - page);
  int hit = 1;
  while (hit < kRecent && m_recent[hit].page != page) ++hit;
  Recent found;
  if (hit < kRecent) {
    found = m_recent[hit];
  } else {
    auto& p = m_pages[page];
    // The first touch of a page, even by a read, creates it filled with zeros.
    if (!p) p.reset(new std::vector<uint8_t>(kPage, 0));
    found = {page, p->data()};
    hit = kRecent - 1;
  }
  // A hit in slot 2 moves slots 0 and 1 down by one and leaves slot 3 alone; a miss drops slot 3.
  for (int k = hit; k > 0; --k) m_recent[k] = m_recent[k - 1];
  m_recent[0] = found;
  return found.data + (addr - page);
}

uint16_t SimBoard::Peek16(BusAddr addr) {
  uint16_t v;
  std::memcpy(&v, Mem(addr, 2), 2);
  return v;
}
uint32_t SimBoard::Peek32(BusAddr addr) {
  uint32_t v;
  std::memcpy(&v, Mem(addr, 4), 4);
  return v;
}
void SimBoard::Poke16(BusAddr addr, uint16_t value) { std::memcpy(Mem(addr, 2), &value, 2); }
void SimBoard::Poke32(BusAddr addr, uint32_t value) { std::memcpy(Mem(addr, 4), &value, 4); }

uint8_t SimBoard::Read8(BusAddr addr) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Read8(addr);
  return *Mem(addr, 1);
}
uint16_t SimBoard::Read16(BusAddr addr) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Read16(addr);
  return Peek16(addr);
}
uint32_t SimBoard::Read32(BusAddr addr) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Read32(addr);
  return Peek32(addr);
}
void SimBoard::Write8(BusAddr addr, uint8_t value) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Write8(addr, value);
  *Mem(addr, 1) = value;
}
void SimBoard::Write16(BusAddr addr, uint16_t value) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Write16(addr, value);
  Poke16(addr, value);
}
void SimBoard::Write32(BusAddr addr, uint32_t value) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->Write32(addr, value);
  Poke32(addr, value);
}

void SimBoard::ReadBlock(BusAddr addr, void* dst, size_t bytes) {
  ++m_accesses;
  // The first address alone decides who serves the whole block.
  if (BusTarget* d = DeviceAt(addr)) return d->ReadBlock(addr, dst, bytes);
  uint8_t* out = static_cast<uint8_t*>(dst);
  while (bytes) {
    // Each piece stops at a page end, as Mem requires: 0x20 bytes from 0x1FFF0 go as 0x10 and
    // 0x10.
    size_t n = std::min(bytes, kPage - (addr & (kPage - 1)));
    std::memcpy(out, Mem(addr, n), n);
    out += n, addr += n, bytes -= n;
  }
}
void SimBoard::WriteBlock(BusAddr addr, const void* src, size_t bytes) {
  ++m_accesses;
  if (BusTarget* d = DeviceAt(addr)) return d->WriteBlock(addr, src, bytes);
  const uint8_t* in = static_cast<const uint8_t*>(src);
  while (bytes) {
    size_t n = std::min(bytes, kPage - (addr & (kPage - 1)));
    std::memcpy(Mem(addr, n), in, n);
    in += n, addr += n, bytes -= n;
  }
}
void SimBoard::ReadRepeat16(BusAddr addr, uint16_t* dst, size_t count) {
  if (BusTarget* d = DeviceAt(addr)) {
    ++m_accesses;
    return d->ReadRepeat16(addr, dst, count);
  }
  BusTarget::ReadRepeat16(addr, dst, count);
}
void SimBoard::WriteRepeat16(BusAddr addr, const uint16_t* src, size_t count) {
  if (BusTarget* d = DeviceAt(addr)) {
    ++m_accesses;
    return d->WriteRepeat16(addr, src, count);
  }
  BusTarget::WriteRepeat16(addr, src, count);
}

}  // namespace sim
