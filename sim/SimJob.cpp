#include "sim/SimJob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "include/ImagePageInfo.h"
#include "nand/stdnand.h"
#include "sim/SimModule.h"

namespace sim {

namespace {

const ULONG kPageBytes = SimNand::kPageBytes;
const ULONG kPagesPerBlock = SimNand::kPagesPerBlock;
// Image blocks in one window of the host's image (8.6 MB).
const ULONG kWindowBlocks = 64;

struct Controller {
  const char* name;
  uint16_t version;
};
// "standard" is any plain version from 8 up; 12 is the one the driver expects by default.
const Controller kControllers[] = {{"standard", 0x000C}, {"tsop16", SimFpga::kVersionTsop16},
                                   {"accelerated", SimFpga::kVersionAccel}, {"rd", SimFpga::kVersionRD}};

const char* const kOperations[] = {"idcheck", "erase", "blankcheck", "program", "verify", "read"};

const size_t kBlockBytes = size_t(kPageBytes) * kPagesPerBlock;
// The host's image: the part's 1,024 image blocks.
const uint64_t kImageBytes = uint64_t(SimNand::kBlocks) * kBlockBytes;

// What the host answers for its current operation while the runner's operation runs.
int HostOpCode(const std::string& op) {
  if (op == "idcheck") return AlgorithmTypes::DEV_OP_IDCHECK;
  if (op == "blankcheck") return AlgorithmTypes::DEV_OP_BLANKCHECK;
  if (op == "erase") return AlgorithmTypes::DEV_OP_ERASE;
  if (op == "program") return AlgorithmTypes::DEV_OP_PROGRAM;
  if (op == "verify") return AlgorithmTypes::DEV_OP_VERIFY;
  if (op == "read") return 13;
  return AlgorithmTypes::DEV_OP_NONE;
}

uint64_t ImageBytes(const JobPlan& plan) { return plan.image_source ? plan.image_bytes : plan.image.size(); }

SimHost::ImageReader Reader(const JobPlan& plan) {
  if (plan.image_source) return plan.image_source;
  const uint8_t* data = plan.image.data();
  return [data](uint64_t offset, uint8_t* dst, size_t len) { std::memcpy(dst, data + offset, len); };
}

uint64_t PagesMoved(SimProgrammer& prog, const std::string& op) {
  uint64_t n = 0;
  for (auto& d : prog.nand) n += (op == "program") ? d.Programs() : d.Reads();
  return n;
}

}  // namespace

bool JobResult::AllPassed() const {
  for (const auto& s : sockets)
    if (s.enabled && !s.passed) return false;
  return true;
}

bool ControllerVersion(const std::string& name, uint16_t* version) {
  for (const auto& c : kControllers)
    if (name == c.name) {
      if (version) *version = c.version;
      return true;
    }
  return false;
}

std::string SchemeName(ULONG id) {
  BadBlockMgr::BB_QUERY_FUNC query = nullptr;
  const char* name = nullptr;
  if (BadBlockMgr::GetBBSchemeCallBack(int(id), &query) && BadBlockMgr::BBSchemeGetName(query, &name) && name) return name;
  return "";
}

bool KnownOperation(const std::string& op) {
  return std::find(std::begin(kOperations), std::end(kOperations), op) != std::end(kOperations);
}

const char* OperationName(int op) {
  switch (op) {
    case AlgorithmTypes::DEV_OP_IDCHECK: return "ID check";
    case AlgorithmTypes::DEV_OP_BLANKCHECK: return "blank check";
    case AlgorithmTypes::DEV_OP_ERASE: return "erase";
    case AlgorithmTypes::DEV_OP_PROGRAM: return "program";
    case AlgorithmTypes::DEV_OP_VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read or bad-block check";  // the scan and the schemes report 6 too
    case AlgorithmTypes::DEV_OP_BBSCAN_INCOMPLETE: return "bad-block scan";
    default: return "operation";
  }
}

// A posted text as one line, without its line ends.
static std::string LogLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// What ended the job early: "program: error 40 at bbm/BadBlockMgr line 391", "erase: error 553:
// Missing parameter: X", or "program answered 1" for an operation that gave up without an error.
std::string StopReason(const OpResult& o) {
  if (!o.error) return o.op + " answered " + std::to_string(o.result);
  std::string text = o.op + ": error " + std::to_string(o.code);
  if (o.has_message && !o.message.empty())
    text += ": " + LogLine(o.message);
  else
    text += " at " + o.source + " line " + std::to_string(o.line);
  if (!o.log_before.empty()) text += "; the event log before it: \"" + o.log_before + "\"";
  return text;
}

// A socket that failed names its failure; one that the job left unfinished names what stopped it.
std::string SocketLine(const JobResult& r, const SocketResult& s) {
  char line[160];
  if (!s.enabled)
    std::snprintf(line, sizeof line, "Skt%d: not in the job", s.socket);
  else if (s.passed)
    std::snprintf(line, sizeof line, "Skt%d: PASS", s.socket);
  else if (s.failed)
    std::snprintf(line, sizeof line, "Skt%d: FAIL in %s (operation %d) at block %ld page %ld", s.socket, OperationName(s.failed_op),
                  s.failed_op, s.fail_block, s.fail_page);
  else if (r.stop_op >= 0)
    return "Skt" + std::to_string(s.socket) + ": FAIL (the job stopped in " + StopReason(r.ops[size_t(r.stop_op)]) + ")";
  else if (!r.text_for_number.empty())
    return "Skt" + std::to_string(s.socket) + ": FAIL (the job stopped: \"" + r.text_for_number[0].first +
           "\" must be a number)";
  else
    std::snprintf(line, sizeof line, "Skt%d: FAIL (the job stopped before its end)", s.socket);
  return line;
}

void SimJob::InjectFaults(const JobPlan& plan, const std::vector<bool>& fresh) {
  for (int s = 1; s <= 4; ++s) {
    const SocketFaults& f = plan.faults[s - 1];
    SimNand& dev = DeviceOfSocket(m_prog, s);
    if (s - 1 < int(fresh.size()) && fresh[size_t(s - 1)])
    {
      for (uint32_t b : f.factory_bad) dev.SetFactoryBad(b);
      for (const auto& m : f.marks) dev.SetFactoryBytes(m.block * kPagesPerBlock + m.page, m.offset, m.bytes);
    }
    for (const auto& p : f.fail_program) dev.FailProgram(p.first, p.second);
    for (uint32_t b : f.fail_erase) dev.FailErase(b);
    for (const auto& fl : f.flips) dev.FlipOnRead(fl.block * kPagesPerBlock + fl.page, fl.offset, fl.mask);
    if (!f.id.empty()) dev.SetId(f.id);
  }
}

void SimJob::SetUpHost(const JobPlan& plan) {
  SimHost& host = m_prog.host;
  host.SetJobType(1);
  host.SetValue("Bad block handling type", plan.scheme);
  for (const auto& v : plan.values) host.SetValue(v.first, v.second);
  for (const auto& s : plan.strings) host.SetString(s.first, s.second);
  for (int s = 1; s <= 4; ++s)
    host.SetSocketEnabled(s, std::find(plan.sockets.begin(), plan.sockets.end(), s) != plan.sockets.end());
  const uint64_t bytes = ImageBytes(plan);
  // A real host reports the data file's size, which the schemes compare with their room.
  host.SetDevParmString(18, std::to_string(bytes));
  const SimHost::ImageReader read = Reader(plan);
  if (plan.image_source)
    host.SetImageSource(read, bytes, kPageBytes, kPagesPerBlock);
  else
    host.SetImage(plan.image, kPageBytes, kPagesPerBlock);
  host.SetImageSize(kImageBytes);
  // A real host marks the sectors of the data file that hold data; the rest of its image is
  // erased and unused until a scheme flags it.
  m_used.assign(SimNand::kBlocks, false);
  std::vector<uint8_t> block(kBlockBytes);
  const size_t file_blocks = size_t((bytes + kBlockBytes - 1) / kBlockBytes);
  for (size_t b = 0; b < m_used.size(); ++b) {
    if (b < file_blocks) {
      const size_t n = size_t(std::min<uint64_t>(kBlockBytes, bytes - uint64_t(b) * kBlockBytes));
      read(uint64_t(b) * kBlockBytes, block.data(), n);
      m_used[b] = std::any_of(block.begin(), block.begin() + long(n), [](uint8_t v) { return v != 0xFF; });
    }
    host.ImageBlockUsedSet(1, ULONG(b), m_used[b]);
  }
  // Map 0 is what an erase covers: the whole device.
  for (ULONG b = 0; b < SimNand::kBlocks; ++b) host.ImageBlockUsedSet(0, b, true);
  uint16_t version = SimFpga::kVersionAccel;
  ControllerVersion(plan.controller, &version);
  m_prog.fpga.SetVersion(version, 6);
}

JobResult SimJob::Run(const JobPlan& plan, const std::vector<bool>& fresh) {
  JobResult r;
  SimHost& host = m_prog.host;
  InjectFaults(plan, fresh);
  SetUpHost(plan);
  r.scheme_id = plan.scheme;
  r.scheme_name = SchemeName(plan.scheme);

  std::string current_op;
  uint64_t moved_before = 0;  // pages the devices had moved when the operation began
  if (m_progress) {
    const uint64_t total = uint64_t(std::count(m_used.begin(), m_used.end(), true)) * kPagesPerBlock * plan.sockets.size();
    host.SetEventHook([&, total] {
      if (current_op == "program" || current_op == "verify" || current_op == "read")
        m_progress(current_op, PagesMoved(m_prog, current_op) - moved_before, total);
    });
  }

  {
    SimModule module;
    TWAlgorithm* view = module.Bind(&host);
    r.bound = view != nullptr;
    if (view) {
      FlashAlg64* alg = FlashAlg64::FromHostView(view);
      StdNand* nand = dynamic_cast<StdNand*>(alg);
      ImagePageInfo window = host.ImageWindow();

      auto run = [&](const std::string& op, const std::function<int()>& f) {
        current_op = op;
        // Set-up and power-up serve the job's first operation; power-down keeps the last one.
        if (op == "initialize" || op == "powerup")
          host.SetCurrentOp(HostOpCode(plan.ops.empty() ? std::string() : plan.ops.front()));
        else if (op != "powerdown")
          host.SetCurrentOp(HostOpCode(op));
        moved_before = PagesMoved(m_prog, op);
        const size_t errors = host.Exceptions().size(), logged = host.EventLog().size();
        OpResult o;
        o.op = op;
        o.result = host.Call(op, f);
        if (host.Exceptions().size() > errors) {
          o.error = true;
          const HostException& e = host.Exceptions().back();
          o.code = e.code;
          o.message = e.message;
          o.has_message = e.has_message;
          o.source = e.source;
          o.line = e.line;
          // The error's own text is posted too; the line before it is the one wanted.
          const std::vector<std::string>& log = host.EventLog();
          for (size_t i = log.size(); i > logged && o.log_before.empty(); --i) {
            const std::string line = LogLine(log[i - 1]);
            if (!line.empty() && line != LogLine(o.message)) o.log_before = line;
          }
        }
        r.ops.push_back(o);
        current_op.clear();
        // A number asked under a name the job holds as text ends the job: it would run on a guess.
        return !o.error && host.TextForNumber().empty();
      };

      bool ok = run("initialize", [&] { return view->Initialize(); });
      r.refused = !ok && r.ops.back().error;
      if (ok) ok = run("powerup", [&] { return view->PowerUp(); });
      if (ok && nand && nand->m_PrimaryBadBlockInfo_p) {
        for (int s = 1; s <= 4; ++s) {
          const UCHAR bit = UCHAR(1u << (DutOfSocket(s) - 1));
          std::vector<ULONG> bad;
          for (ULONG b = 0; b < nand->m_DevBlocks; ++b)
            if (nand->m_PrimaryBadBlockInfo_p[b] & bit) bad.push_back(b);
          r.sockets.push_back({s, false, false, false, 0, -1, -1, bad});
        }
      }
      const bool paged = alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr);
      // The host hands its whole image over in windows of whole blocks, one operation call each;
      // a read's window starts erased and is kept after the call. Only the blocks up to the last
      // one the file fills or a map flags are refreshed: the rest of the window stays erased.
      const uint64_t bytes = ImageBytes(plan);
      std::vector<uint8_t> buf(size_t(kWindowBlocks) * kBlockBytes + 1, 0xFF);
      auto windows = [&](const std::string& op, bool reading, const std::function<int(ImagePageInfo&)>& call) {
        const ULONG blocks = SimNand::kBlocks;
        if (reading) r.read_out.assign(size_t(bytes), 0xFF);
        return run(op, [&] {
          int result = 0;
          size_t dirty = 0;  // the buffer is erased from here on
          for (ULONG start = 0; start < blocks && result == 0; start += kWindowBlocks) {
            const ULONG n = std::min(kWindowBlocks, blocks - start);
            const uint64_t offset = uint64_t(start) * kBlockBytes;
            const size_t len = size_t(n) * kBlockBytes;
            size_t extent = size_t(std::min<uint64_t>(len, bytes > offset ? bytes - offset : 0));
            for (ULONG b = n; b-- > 0;)
              if (host.BlockUsed(1, start + b)) {
                extent = std::max(extent, size_t(b + 1) * kBlockBytes);
                break;
              }
            std::memset(buf.data(), 0xFF, std::max(extent, dirty));
            if (!reading) host.ImageRead(offset, buf.data(), extent);
            dirty = extent;
            ImagePageInfo w = window;
            w.BufStart = buf.data();
            w.BufEnd = buf.data() + len - 1;
            w.ImageOffsetLo = ULONG(offset);
            w.ImageOffsetHi = ULONG(offset >> 32);
            w.StartBlk = start;
            w.NumBlks = n;
            // On the streaming controller the host's image is also its mass storage.
            if (plan.controller == "rd") w.SourceMode = kSourceModeStream;
            result = call(w);
            if (reading && offset < bytes)
              std::memcpy(r.read_out.data() + offset, buf.data(), size_t(std::min<uint64_t>(len, bytes - offset)));
          }
          return result;
        });
      };
      for (const auto& op : plan.ops) {
        if (!ok || !host.AnySocketLeft()) break;
        FlashAlg* flash = alg;
        AlgImagePaging* paging = alg;
        if (op == "idcheck") ok = run(op, [&] { return flash->IDCheck(); });
        else if (op == "erase") ok = run(op, [&] { return flash->Erase(); });
        else if (op == "blankcheck") ok = run(op, [&] { return flash->BlankCheck(); });
        else if (op == "program")
          ok = paged ? windows(op, false, [&](ImagePageInfo& w) { return paging->Program(w); })
                     : run(op, [&] { return flash->Program(); });
        else if (op == "verify")
          ok = paged ? windows(op, false, [&](ImagePageInfo& w) { return paging->Verify(w); })
                     : run(op, [&] { return flash->Verify(); });
        else if (op == "read")
          ok = paged ? windows(op, true, [&](ImagePageInfo& w) { return paging->Read(w); })
                     : run(op, [&] { return flash->Read(); });
        // IDCheck answers 1 for a pass; every other operation 0, and anything else ends the job
        // (a pending event, or no socket left).
        if (op != "idcheck" && !r.ops.empty() && r.ops.back().result != 0) ok = false;
      }
      run("powerdown", [&] { return view->PowerDown(); });
      module.Destroy();
    }
  }
  host.SetEventHook(nullptr);

  if (r.sockets.empty())
    for (int s = 1; s <= 4; ++s) r.sockets.push_back({s, false, false, false, 0, -1, -1, {}});
  for (auto& s : r.sockets) {
    const int dut = DutOfSocket(s.socket);
    s.enabled = std::find(plan.sockets.begin(), plan.sockets.end(), s.socket) != plan.sockets.end();
    s.passed = s.enabled && r.bound && !host.SocketFailed(dut);
    for (const auto& f : host.Failures())
      if (f.dut_mask & (1u << (dut - 1))) {
        s.failed = true;
        s.failed_op = int(f.op);
        s.fail_block = long(f.address >> 12);
        s.fail_page = long(f.address & 0xFFF);
        break;
      }
  }
  // A job that did not run to its end passes no socket: an operation the host unwound, or one
  // that answered other than its pass (a pending event, an access failure), left the image
  // unwritten or unchecked on every socket still in the job.
  for (size_t i = 0; i < r.ops.size(); ++i) {
    const OpResult& o = r.ops[i];
    const int pass = o.op == "idcheck" ? 1 : 0;
    if (o.error || (o.result != pass && o.op != "powerdown")) {
      if (!r.stopped) r.stop_op = int(i);
      r.stopped = true;
    }
  }
  r.text_for_number = host.TextForNumber();
  if (r.stopped || !r.text_for_number.empty())
    for (auto& s : r.sockets) s.passed = false;
  r.event_log = host.EventLog();
  r.sim_time_ns = m_prog.fpga.SimTimeNs();
  return r;
}

}  // namespace sim
