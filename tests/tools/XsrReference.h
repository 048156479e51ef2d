// The pages of the XSR/GBBM control blocks by form, over the XSR placement (XsrLayout): what the
// end-to-end tests and the fault sweep compare the devices with, from the control-block layouts.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/ReplaceReference.h"

namespace xsrref {

using e2e::Bytes;
using replref::XsrLayout;
namespace xsr = replref::xsr;

// UPCB (three positions): the UPCB and its partner over the image's first pages of their
// positions, the LPCB over the page its location names ("LPCB location in image file" 1: the
// last device block's, 0 and 2: the next one after the partner's); page 0 the header twice
// and the base page's sectors 2 and 3 with their pieces, page 1 the map, two copies of its
// sector and two of the signature alone; pages 2 and up FF.
inline void UpcbPages(XsrLayout& l, const e2e::PageSource& image, uint32_t location) {
  const Bytes sig = xsr::MapSector({}, l.rba_start);
  const Bytes headers[3] = {xsr::Header("ULOCKPCH", l.control[1]), xsr::Header("ULOCKPCH", l.control[0]),
                            xsr::Header("LOCKPCHD", l.control[2])};
  const uint32_t sources[3] = {l.data_blks, l.data_blks + 1, location == 1 ? e2e::kBlocks - 1 : l.data_blks + 2};
  for (size_t k = 0; k < 3; ++k) {
    const Bytes map = xsr::MapSector(k == 2 ? l.Locked() : l.Unlocked(), l.rba_start);
    Bytes base(e2e::kPage);
    image(sources[k], 0, base.data());
    l.ControlPages(k, [&](uint32_t p) {
      if (p == 0)
        return xsr::Packed({headers[k], headers[k], xsr::SectorOf(base, 2), xsr::SectorOf(base, 3)},
                           {xsr::Piece(), xsr::Piece(), xsr::PieceOf(base, 2), xsr::PieceOf(base, 3)}, false);
      if (p == 1) return xsr::Packed({map, map, sig, sig}, {xsr::Piece(), xsr::Piece(), xsr::Piece(), xsr::Piece()}, false);
      return xsr::Blank(e2e::kPage);
    });
  }
}

// GBBM v2.2 (six positions): positions 0, 1 and 5 blank; page 0 of the UPCB and its partner
// their header twice and the EPIA sector twice, of the LPCB its header twice and the partition
// sector twice; page 1 the map's sectors 0 and 1, each twice; every piece the large spare with
// the inverted code of its sector.
inline void V22Pages(XsrLayout& l, const Bytes& epia, const Bytes& part) {
  const Bytes sig = xsr::MapSector({}, l.rba_start);
  const std::array<Bytes, 4> pieces = {xsr::Piece(), xsr::Piece(), xsr::Piece(), xsr::Piece()};
  for (size_t k = 0; k < 6; ++k) {
    const Bytes map = xsr::MapSector(k == 4 ? l.Locked() : l.Unlocked(), l.rba_start);
    l.ControlPages(k, [&](uint32_t p) {
      if (k == 0 || k == 1 || k == 5 || p >= 2) return xsr::Blank(e2e::kPage);
      if (p == 1) return xsr::Packed({map, map, sig, sig}, pieces, true);
      if (k == 4) {
        const Bytes h = xsr::Header("LOCKPCHD", l.control[5]);
        return xsr::Packed({h, h, part, part}, pieces, true);
      }
      const Bytes h = xsr::Header("ULOCKPCH", k == 2 ? l.control[3] : l.control[2]);
      return xsr::Packed({h, h, epia, epia}, pieces, true);
    });
  }
}

// Six positions with a partition list: positions 0, 1, 3 and 5 blank; page 0 of the UPCB its
// header twice and two FF sectors, of the LPCB its header twice and the partition sector twice;
// page 1 the map sector twice and two header-only map sectors; every piece the spare of its
// sector's page, with that page's check bytes from byte 8 (four for PIA, three for ADI).
inline void PartitionPages(XsrLayout& l, uint32_t version, const std::vector<std::array<uint32_t, 4>>& parts, bool four,
                           uint32_t lpcb_field) {
  auto piece = [&](const Bytes& sector) {
    return four ? xsr::PieceWith(xsr::Code4(sector.data())) : xsr::PieceWith(xsr::Code3(sector.data()));
  };
  const Bytes part = xsr::PartInfo(version, parts), sig = xsr::MapSector({}, l.rba_start);
  const Bytes uh = xsr::Header("ULOCKPCH", l.control[3]), lh = xsr::Header("LOCKPCHD", lpcb_field);
  for (size_t k = 0; k < 6; ++k) {
    const Bytes map = xsr::MapSector(k == 4 ? l.Locked() : l.Unlocked(), l.rba_start);
    l.ControlPages(k, [&](uint32_t p) {
      if ((k != 2 && k != 4) || p >= 2) return xsr::Blank(e2e::kPage);
      if (p == 1) return xsr::Packed({map, map, sig, sig}, {piece(map), piece(map), piece(sig), piece(sig)}, false);
      if (k == 2)
        return xsr::Packed({uh, uh, xsr::Blank(), xsr::Blank()}, {piece(uh), piece(uh), xsr::Blank(16), xsr::Blank(16)},
                           false);
      return xsr::Packed({lh, lh, part, part}, {piece(lh), piece(lh), piece(part), piece(part)}, false);
    });
  }
}

}  // namespace xsrref
