// Jobs on devices of other geometries than this part's (a x16 bus, 4,096 + 224-byte pages, 2,048
// blocks): the part's device tables with the geometry put in, four simulated devices of that
// geometry, and the engine built from those tables and driven through a whole job as the host
// drives it (Initialize, PowerUp, erase, blank check, program, verify, PowerDown).
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "device/STM_NAND01GW3B_VFBGA.h"
#include "lm/LM_Phapi.h"
#include "nand/stdnand.h"
#include "sim/SimProgrammer.h"

namespace geometry {

// The geometries later parts bring; the product's own is sim::ProductGeometry().
inline sim::NandGeometry X16() { return {16, 2048, 64, 64, 1024, 20}; }
inline sim::NandGeometry LargePage() { return {8, 4096, 224, 64, 1024, 20}; }
inline sim::NandGeometry Blocks2048() { return {8, 2048, 64, 64, 2048, 40}; }

// What a scheme is built with for this geometry.
inline BadBlockMgr::BB_SCHEME_PARAMS SchemeParams(const sim::NandGeometry& g, FlashProgAPI* host) {
  const ULONG unit = g.UnitBytes();
  return BadBlockMgr::BB_SCHEME_PARAMS{g.blocks, g.blocks, g.pages_per_block, g.max_bad, g.page_data / unit,
                                       g.page_spare / unit, host, UCHAR(g.bus_width), 0, 0, 0, 0, 0};
}

// The part's tables with another geometry put in.
struct PartTables {
  explicit PartTables(const sim::NandGeometry& g) : parms(_parms), params(alg_params), sectors(g.blocks) {
    const ULONG unit = g.UnitBytes();
    parms.DataWidth = UCHAR(g.bus_width);
    parms.DeviceSize = ULONG(g.DeviceBytes());
    parms.NumSectors = g.blocks;
    params.DevBlocks = params.ImgBlocks = g.blocks;
    params.PagesPerBlock = g.pages_per_block;
    params.MaxBadBlocks = g.max_bad;
    params.MainWords = g.page_data / unit;
    params.SpareWords = g.page_spare / unit;
    params.AddrCycleCode = g.AddrCycleCode();
    // The sector table counts in bus words, as the part's own does.
    for (ULONG b = 0; b < g.blocks; ++b)
      sectors[b] = {ULONG(b * g.BlockBytes() / unit), ULONG((b + 1) * g.BlockBytes() / unit - 1)};
  }
  DEVPARMS parms;
  StdNandParamsPins params;
  std::vector<DEVSECTORS> sectors;
};

// One job on four devices of geometry g; the image is raw pages (data then spare bytes).
class Job {
 public:
  explicit Job(const sim::NandGeometry& g) : geo(g), tables(g), prog(new sim::SimProgrammer(g)) {}
  ~Job() {
    if (view) TWAlgorithm::AlgorithmDestruct(view);
  }

  // Runs the whole job with scheme `scheme`; false when an operation did not answer its pass.
  bool Run(ULONG scheme, const std::vector<uint8_t>& image,
           const std::vector<std::string>& ops = {"erase", "blankcheck", "program", "verify"}) {
    sim::SimHost& host = prog->host;
    const ULONG blocks = ULONG(image.size() / geo.BlockBytes());
    host.SetImage(image, geo.PageBytes(), geo.pages_per_block);
    host.SetJobType(1);
    host.SetValue("Bad block handling type", scheme);
    for (ULONG b = 0; b < blocks; ++b) {
      const auto first = image.begin() + long(b * geo.BlockBytes());
      host.ImageBlockUsedSet(1, b, std::any_of(first, first + long(geo.BlockBytes()), [](uint8_t v) { return v != 0xFF; }));
    }
    for (ULONG b = 0; b < geo.blocks; ++b) host.ImageBlockUsedSet(0, b, true);
    // A x16 part sits on the 16-bit TSOP controller; the page state machine drives x8 devices.
    prog->fpga.SetVersion(geo.bus_width == 16 ? sim::SimFpga::kVersionTsop16 : sim::SimFpga::kVersionAccel, 6);
    StdNand* alg = StdNand::CreateObj(&tables.parms, &_pins, tables.sectors.data(), &tables.params, 0, 0, 0, 0, 0, false);
    if (!alg) return false;
    nand = alg;
    view = alg->HostView();
    host.Call("bind", [&] { view->ProgApiPtrSet(&host); return 0; });
    bool ok = Op("initialize", [&] { return view->Initialize(); }) && Op("powerup", [&] { return view->PowerUp(); });
    if (ok) scan.assign(alg->m_PrimaryBadBlockInfo_p, alg->m_PrimaryBadBlockInfo_p + geo.blocks);
    ImagePageInfo window = host.ImageWindow();
    for (const auto& op : ops) {
      if (!ok) break;
      if (op == "erase") ok = Op(op, [&] { return alg->Erase(); });
      else if (op == "blankcheck") ok = Op(op, [&] { return alg->BlankCheck(); });
      else if (op == "program") ok = Op(op, [&] { return alg->Program(window); });
      else if (op == "verify") ok = Op(op, [&] { return alg->Verify(window); });
    }
    return Op("powerdown", [&] { return view->PowerDown(); }) && ok;
  }
  bool Op(const std::string& name, const std::function<int()>& f) {
    const size_t errors = prog->host.Exceptions().size();
    return prog->host.Call(name, f) == 0 && prog->host.Exceptions().size() == errors;
  }
  std::string Errors() const {
    std::string s;
    for (const auto& e : prog->host.Exceptions()) s += std::string(e.what()) + "\n";
    return s;
  }
  std::string Failures() const {
    std::string s;
    for (const auto& f : prog->host.Failures())
      s += " op " + std::to_string(int(f.op)) + " mask " + std::to_string(int(f.dut_mask)) + " block " +
           std::to_string(f.address >> 12) + " page " + std::to_string(f.address & 0xFFF) + ";";
    for (const auto& l : prog->host.EventLog()) s += "\n" + l;
    return s;
  }
  // Block `block` of DUT d (1-4) loses its factory mark, as a device programmed before may have.
  void WipeFactoryMark(int d, ULONG block) {
    std::vector<uint8_t> page(geo.PageBytes());
    for (ULONG p = 0; p < 2; ++p) {
      prog->nand[d - 1].ReadRaw(block * geo.pages_per_block + p, page.data());
      std::fill(page.begin() + geo.page_data, page.begin() + geo.page_data + 2, 0xFF);
      prog->nand[d - 1].WriteRaw(block * geo.pages_per_block + p, page.data());
    }
  }
  // A re-programming job over the same devices: a new engine and "bad block detection" 1.
  bool RunDetection(ULONG scheme, const std::vector<uint8_t>& image, const std::vector<std::string>& ops) {
    if (view) TWAlgorithm::AlgorithmDestruct(view);
    view = nullptr;
    prog->host.SetValue("bad block detection", 1);
    return Run(scheme, image, ops);
  }
  bool Logged(const std::string& part) const {
    const auto& log = prog->host.EventLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // The scan's DUT bits per block for these bad blocks (by DUT - 1).
  std::vector<UCHAR> ScanOf(const std::set<uint32_t> (&bad)[4]) const {
    std::vector<UCHAR> want(geo.blocks, 0);
    for (int d = 0; d < 4; ++d)
      for (uint32_t b : bad[d]) want[b] |= UCHAR(1u << d);
    return want;
  }
  // Raw page of the device in DUT d (1-4).
  std::vector<uint8_t> Raw(int d, ULONG block, ULONG page) const {
    std::vector<uint8_t> raw(geo.PageBytes());
    prog->nand[d - 1].ReadRaw(block * geo.pages_per_block + page, raw.data());
    return raw;
  }

  sim::NandGeometry geo;
  PartTables tables;
  std::unique_ptr<sim::SimProgrammer> prog;
  StdNand* nand = nullptr;
  std::vector<UCHAR> scan;  // per device block, the DUT bits the power-up scan found bad
  TWAlgorithm* view = nullptr;
};

}  // namespace geometry
