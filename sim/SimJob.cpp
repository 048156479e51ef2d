#include "sim/SimJob.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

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

const size_t kBlockBytes = size_t(kPageBytes) * kPagesPerBlock;
// The host's image: the part's 1,024 image blocks.
const uint64_t kImageBytes = uint64_t(SimNand::kBlocks) * kBlockBytes;

// What the host answers for its current operation during a read-back.
const int kHostOpRead = 13;

// What an operation's progress counts: the pages the devices programmed or read.
enum class Moves { kNone, kPrograms, kReads };

// One operation the runner can ask for: its name, what the host answers as its current operation
// while it runs, the engine's call (whole, or in windows of the host's image when the algorithm
// pages its image), the answer of a pass, and what it reports.
struct Operation {
  const char* name;
  int host_op;
  int (*whole)(FlashAlg&);
  int (*paged)(AlgImagePaging&, ImagePageInfo&);  // null: the call never takes a window
  int pass;
  bool ends_job;    // another answer ends the job at once (after the ID check's the job goes on)
  bool reads_back;  // the windows bring the devices' data back into the job's read-out
  Moves moves;      // what its progress reports count (kNone: it reports none)
};

const Operation kOperations[] = {
    {"idcheck", AlgorithmTypes::DEV_OP_IDCHECK, [](FlashAlg& a) { return a.IDCheck(); }, nullptr, 1, false, false,
     Moves::kNone},
    {"erase", AlgorithmTypes::DEV_OP_ERASE, [](FlashAlg& a) { return a.Erase(); }, nullptr, 0, true, false, Moves::kNone},
    {"blankcheck", AlgorithmTypes::DEV_OP_BLANKCHECK, [](FlashAlg& a) { return a.BlankCheck(); }, nullptr, 0, true, false,
     Moves::kNone},
    {"program", AlgorithmTypes::DEV_OP_PROGRAM, [](FlashAlg& a) { return a.Program(); },
     [](AlgImagePaging& a, ImagePageInfo& w) { return a.Program(w); }, 0, true, false, Moves::kPrograms},
    {"verify", AlgorithmTypes::DEV_OP_VERIFY, [](FlashAlg& a) { return a.Verify(); },
     [](AlgImagePaging& a, ImagePageInfo& w) { return a.Verify(w); }, 0, true, false, Moves::kReads},
    {"read", kHostOpRead, [](FlashAlg& a) { return a.Read(); },
     [](AlgImagePaging& a, ImagePageInfo& w) { return a.Read(w); }, 0, true, true, Moves::kReads},
};

const Operation* FindOperation(const std::string& name) {
  for (const auto& o : kOperations)
    if (name == o.name) return &o;
  return nullptr;
}

uint64_t ImageBytes(const JobPlan& plan) { return plan.image_source ? plan.image_bytes : plan.image.size(); }

SimHost::ImageReader Reader(const JobPlan& plan) {
  if (plan.image_source) return plan.image_source;
  const uint8_t* data = plan.image.data();
  return [data](uint64_t offset, uint8_t* dst, size_t len) { std::memcpy(dst, data + offset, len); };
}

uint64_t PagesMoved(SimProgrammer& prog, Moves moves) {
  uint64_t n = 0;
  for (auto& d : prog.nand) n += moves == Moves::kPrograms ? d.Programs() : d.Reads();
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

bool KnownOperation(const std::string& op) { return FindOperation(op) != nullptr; }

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
  // Each block is read a page at a time up to its first byte of data.
  std::vector<uint8_t> piece(kPageBytes);
  const size_t file_blocks = size_t((bytes + kBlockBytes - 1) / kBlockBytes);
  for (size_t b = 0; b < m_used.size(); ++b) {
    if (b < file_blocks) {
      const uint64_t end = std::min<uint64_t>(uint64_t(b + 1) * kBlockBytes, bytes);
      for (uint64_t at = uint64_t(b) * kBlockBytes; at < end && !m_used[b]; at += kPageBytes) {
        const size_t n = size_t(std::min<uint64_t>(kPageBytes, end - at));
        read(at, piece.data(), n);
        m_used[b] = std::any_of(piece.begin(), piece.begin() + long(n), [](uint8_t v) { return v != 0xFF; });
      }
    }
    host.ImageBlockUsedSet(1, ULONG(b), m_used[b]);
  }
  // Map 0 is what an erase covers: the whole device.
  for (ULONG b = 0; b < SimNand::kBlocks; ++b) host.ImageBlockUsedSet(0, b, true);
  uint16_t version = SimFpga::kVersionAccel;
  ControllerVersion(plan.controller, &version);
  m_prog.fpga.SetVersion(version, 6);
}

namespace {

// A job that programs writes its image's span of every device: one thread for each device gives
// that span its memory pages beside the job (from power-up on, through erase and blank check), so
// the job's own writes do not stop for the kernel to zero each page. The threads only fault pages
// in, and stop when the operations end.
class Prefaulter {
 public:
  void Start(SimProgrammer& prog, const JobPlan& plan) {
    if (std::find(plan.ops.begin(), plan.ops.end(), "program") == plan.ops.end()) return;
    const uint64_t bytes = ImageBytes(plan);
    if (!bytes) return;
    std::vector<SimNand*> devs;
    for (int s : plan.sockets)
      if (s >= 1 && s <= 4) devs.push_back(&DeviceOfSocket(prog, s));
    // Every storage and every thread exists before the first page is given: mapping storage or a
    // thread's stack waits for the address space, which a thread giving pages holds.
    for (SimNand* dev : devs) dev->MakeStorage();
    for (SimNand* dev : devs)
      m_threads.emplace_back([this, dev, bytes] {
        while (!m_go.load(std::memory_order_acquire) && !m_stop) std::this_thread::yield();
        const uint64_t kPiece = uint64_t(8) << 20;
        for (uint64_t at = 0; at < bytes && !m_stop; at += kPiece) dev->Prefault(at, std::min(kPiece, bytes - at));
      });
    m_go = true;
  }
  ~Prefaulter() { Stop(); }
  void Stop() {
    m_stop = true;
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }

 private:
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_go{false};
  std::atomic<bool> m_stop{false};
};

// One job played on the bound module, in steps that share the host, the plan and the result.
class JobRun {
 public:
  JobRun(SimProgrammer& prog, const JobPlan& plan, JobResult& r) : m_prog(prog), m_host(prog.host), m_plan(plan), m_r(r) {}

  // Progress of the operations that move pages, reported from the host's pending-event poll.
  void ReportProgress(const std::function<void(const std::string&, uint64_t, uint64_t)>& progress, uint64_t total) {
    m_host.SetEventHook([this, &progress, total] {
      if (m_current && m_current->moves != Moves::kNone)
        progress(m_current->name, PagesMoved(m_prog, m_current->moves) - m_moved_before, total);
    });
  }

  // Bind, set up and power up, the asked operations, power down, destroy.
  void Play() {
    SimModule module;
    m_view = module.Bind(&m_host);
    m_r.bound = m_view != nullptr;
    if (!m_view) return;
    m_alg = FlashAlg64::FromHostView(m_view);
    m_window = m_host.ImageWindow();
    const bool ok = SetUp();
    m_paged = m_alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr);
    m_buf.assign(size_t(kWindowBlocks) * kBlockBytes + 1, 0xFF);
    if (ok) Operations();
    m_prefault.Stop();
    // Power-down keeps the host's current operation at the last one.
    Step("powerdown", nullptr, [&] { return m_view->PowerDown(); });
    module.Destroy();
  }

 private:
  // Initialize and PowerUp, both serving the job's first operation; then each socket's bad
  // blocks as the power-up scan found them. False when the job cannot go on.
  bool SetUp() {
    const Operation* first = m_plan.ops.empty() ? nullptr : FindOperation(m_plan.ops.front());
    const int host_op = first ? first->host_op : int(AlgorithmTypes::DEV_OP_NONE);
    m_host.SetCurrentOp(host_op);
    bool ok = Step("initialize", nullptr, [&] { return m_view->Initialize(); });
    m_r.refused = !ok && m_r.ops.back().error;
    if (!ok) return false;
    // A job the system took gets its pages from here on; a refused one has touched no device.
    m_prefault.Start(m_prog, m_plan);
    m_host.SetCurrentOp(host_op);
    ok = Step("powerup", nullptr, [&] { return m_view->PowerUp(); });
    if (ok) NoteBadBlocks();
    return ok;
  }

  void NoteBadBlocks() {
    const StdNand* nand = dynamic_cast<const StdNand*>(m_alg);
    if (!nand) return;
    for (int s = 1; s <= 4; ++s) m_r.sockets.push_back({s, false, false, false, 0, -1, -1, nand->ScannedBadBlocks(DutOfSocket(s))});
  }

  // The asked operations in order, while a socket is left and each answers its pass (the ID
  // check's answer lets the job go on).
  void Operations() {
    for (const auto& name : m_plan.ops) {
      if (!m_host.AnySocketLeft()) break;
      const Operation* op = FindOperation(name);
      if (!op) continue;
      FlashAlg& flash = *m_alg;
      const bool ok = m_paged && op->paged ? Windows(*op) : Step(op->name, op, [&] { return op->whole(flash); });
      if (!ok || (op->ends_job && m_r.ops.back().result != op->pass)) break;
    }
  }

  // The host hands its whole image over in windows of whole blocks, one operation call each; a
  // read's window starts erased and is kept after the call. Only the blocks up to the last one
  // the file fills or a map flags are refreshed: the rest of the window stays erased.
  bool Windows(const Operation& op) {
    const uint64_t bytes = ImageBytes(m_plan);
    if (op.reads_back) m_r.read_out.assign(size_t(bytes), 0xFF);
    AlgImagePaging& paging = *m_alg;
    return Step(op.name, &op, [&] {
      const ULONG blocks = SimNand::kBlocks;
      int result = 0;
      size_t dirty = 0;  // the buffer is erased from here on
      for (ULONG start = 0; start < blocks && result == 0; start += kWindowBlocks) {
        const ULONG n = std::min(kWindowBlocks, blocks - start);
        const uint64_t offset = uint64_t(start) * kBlockBytes;
        const size_t len = size_t(n) * kBlockBytes;
        size_t extent = size_t(std::min<uint64_t>(len, bytes > offset ? bytes - offset : 0));
        for (ULONG b = n; b-- > 0;)
          if (m_host.BlockUsed(1, start + b)) {
            extent = std::max(extent, size_t(b + 1) * kBlockBytes);
            break;
          }
        // The image read fills its extent whole (erased past the image): only the rest, up to
        // what an earlier window left dirty, is erased here.
        const size_t read = op.reads_back ? 0 : extent, erase = std::max(extent, dirty);
        if (erase > read) std::memset(m_buf.data() + read, 0xFF, erase - read);
        if (read) m_host.ImageRead(offset, m_buf.data(), read);
        dirty = extent;
        ImagePageInfo w = m_window;
        w.BufStart = m_buf.data();
        w.BufEnd = m_buf.data() + len - 1;
        w.ImageOffsetLo = ULONG(offset);
        w.ImageOffsetHi = ULONG(offset >> 32);
        w.StartBlk = start;
        w.NumBlks = n;
        // On the streaming controller the host's image is also its mass storage.
        if (m_plan.controller == "rd") w.SourceMode = kSourceModeStream;
        result = op.paged(paging, w);
        if (op.reads_back && offset < bytes)
          std::memcpy(m_r.read_out.data() + offset, m_buf.data(), size_t(std::min<uint64_t>(len, bytes - offset)));
      }
      return result;
    });
  }

  // One call through the host, which unwinds an error as the real host does; its result and
  // error go into the job's operations. False when the job cannot go on: an error, or a number
  // asked under a name the job holds as text (the job would run on a guess).
  bool Step(const char* name, const Operation* op, const std::function<int()>& f) {
    if (op) m_host.SetCurrentOp(op->host_op);
    m_current = op;
    m_moved_before = op ? PagesMoved(m_prog, op->moves) : 0;
    const size_t errors = m_host.Exceptions().size(), logged = m_host.EventLog().size();
    OpResult o;
    o.op = name;
    o.result = m_host.Call(name, f);
    if (m_host.Exceptions().size() > errors) Record(m_host.Exceptions().back(), logged, o);
    m_r.ops.push_back(o);
    m_current = nullptr;
    return !o.error && m_host.TextForNumber().empty();
  }

  // The error, and the event-log line the operation posted before it (the error's own text is
  // posted too; the line before it is the one wanted).
  void Record(const HostException& e, size_t logged, OpResult& o) {
    o.error = true;
    o.code = e.code;
    o.message = e.message;
    o.has_message = e.has_message;
    o.source = e.source;
    o.line = e.line;
    const std::vector<std::string>& log = m_host.EventLog();
    for (size_t i = log.size(); i > logged && o.log_before.empty(); --i) {
      const std::string line = LogLine(log[i - 1]);
      if (!line.empty() && line != LogLine(o.message)) o.log_before = line;
    }
  }

  SimProgrammer& m_prog;
  SimHost& m_host;
  const JobPlan& m_plan;
  JobResult& m_r;
  TWAlgorithm* m_view = nullptr;
  FlashAlg64* m_alg = nullptr;
  ImagePageInfo m_window{};
  bool m_paged = false;
  std::vector<uint8_t> m_buf;  // the host's window, kept over the job's operations
  const Operation* m_current = nullptr;  // the asked operation running now
  uint64_t m_moved_before = 0;           // pages the devices had moved when it began
  Prefaulter m_prefault;
};

// Each socket's end: in the job, passed, and its first failure record.
void CollectSockets(SimHost& host, const JobPlan& plan, JobResult& r) {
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
}

// A job that did not run to its end passes no socket: an operation the host unwound, or one that
// answered other than its pass (a pending event, an access failure), left the image unwritten or
// unchecked on every socket still in the job.
void JudgeStop(SimHost& host, JobResult& r) {
  for (size_t i = 0; i < r.ops.size(); ++i) {
    const OpResult& o = r.ops[i];
    const Operation* op = FindOperation(o.op);
    const int pass = op ? op->pass : 0;
    if (o.error || (o.result != pass && o.op != "powerdown")) {
      if (!r.stopped) r.stop_op = int(i);
      r.stopped = true;
    }
  }
  r.text_for_number = host.TextForNumber();
  if (r.stopped || !r.text_for_number.empty())
    for (auto& s : r.sockets) s.passed = false;
}

}  // namespace

JobResult SimJob::Run(const JobPlan& plan, const std::vector<bool>& fresh) {
  JobResult r;
  SimHost& host = m_prog.host;
  InjectFaults(plan, fresh);
  SetUpHost(plan);
  r.scheme_id = plan.scheme;
  r.scheme_name = SchemeName(plan.scheme);
  {
    JobRun run(m_prog, plan, r);
    if (m_progress)
      run.ReportProgress(m_progress, uint64_t(std::count(m_used.begin(), m_used.end(), true)) * kPagesPerBlock * plan.sockets.size());
    run.Play();
    host.SetEventHook(nullptr);
  }
  // The devices' arrays are written with streaming stores: whoever reads them next, in any thread,
  // finds every page in memory.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  CollectSockets(host, plan, r);
  JudgeStop(host, r);
  r.event_log = host.EventLog();
  r.sim_time_ns = m_prog.fpga.SimTimeNs();
  return r;
}

}  // namespace sim
