// One job on the simulated programmer, played as a production host plays it: the devices set up
// (from device files or erased, with injected faults), the load module started and bound, the
// job's parameters and image handed over, Initialize, PowerUp, the asked operations, PowerDown,
// the object destroyed, and what every socket ended with collected.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "sim/SimProgrammer.h"

namespace sim {

// Faults injected into one socket's device for the job.
struct SocketFaults {
  std::vector<uint32_t> factory_bad;                   // marks written into a device being created
  std::vector<std::pair<uint32_t, int>> fail_program;  // block, page (-1 every page)
  std::vector<uint32_t> fail_erase;
  struct Flip {
    uint32_t block, page, offset;
    uint8_t mask;
  };
  std::vector<Flip> flips;
  std::vector<uint8_t> id;  // empty: the part's own
  // A target's own factory marks: bytes at a page's byte offset (data then spare), written into
  // a device being created and kept through erase.
  struct Mark {
    uint32_t block, page, offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<Mark> marks;
};

struct JobPlan {
  ULONG scheme = 1;                             // "Bad block handling type"
  std::map<std::string, ULONG> values;          // named numeric job parameters
  std::map<std::string, std::string> strings;   // named text job parameters
  std::vector<uint8_t> image;                   // raw pages of 2,112 bytes
  // Or an image read where it lies (a file, a generator), so the host never holds it whole.
  SimHost::ImageReader image_source;
  uint64_t image_bytes = 0;
  std::vector<int> sockets = {1, 2, 3, 4};      // user socket numbers in the job
  std::string controller = "accelerated";       // standard, tsop16, accelerated, rd
  std::vector<std::string> ops = {"erase", "blankcheck", "program", "verify"};
  SocketFaults faults[4];                       // by user socket number - 1
};

struct OpResult {
  std::string op;
  int result = 0;
  bool error = false;
  ULONG code = 0;
  std::string message;  // the text posted with the error ("" when none was)
  bool has_message = false;
  std::string source;   // where the error was reported
  int line = 0;
  // The event-log line the operation posted just before its error ("" when none): often the
  // one that explains it.
  std::string log_before;
};

struct SocketResult {
  int socket = 0;
  bool enabled = false;
  bool passed = false;
  bool failed = false;  // the socket has a failure record
  int failed_op = 0;    // its DEV_OP_E (the ID check's is 0 too)
  long fail_block = -1, fail_page = -1;
  std::vector<ULONG> bad_blocks;  // as the power-up scan found them
};

struct JobResult {
  ULONG scheme_id = 0;
  std::string scheme_name;
  bool bound = false;
  bool stopped = false;  // an operation was unwound or did not answer its pass
  int stop_op = -1;      // index in ops of the first operation that stopped the job
  // Set-up refused the job (Initialize reported an error): no device was touched.
  bool refused = false;
  // Named parameters the system asked as a number but the job holds as text: name, text.
  std::vector<std::pair<std::string, std::string>> text_for_number;
  std::vector<OpResult> ops;
  std::vector<SocketResult> sockets;  // user sockets 1 to 4
  std::vector<std::string> event_log;
  std::vector<uint8_t> read_out;      // what a read operation brought back
  uint64_t sim_time_ns = 0;           // the time the job would take on the real devices
  bool AllPassed() const;
};

// The device of user socket s (1-4): the socket shown to users is 5 minus the DUT.
inline int DutOfSocket(int socket) { return 5 - socket; }
inline SimNand& DeviceOfSocket(SimProgrammer& prog, int socket) { return prog.nand[DutOfSocket(socket) - 1]; }

// Controller variant names and their version register values; false for an unknown name.
bool ControllerVersion(const std::string& name, uint16_t* version);
// Display name of the registered scheme with this number; "" when none has it.
std::string SchemeName(ULONG id);
// Operation names the runner knows.
bool KnownOperation(const std::string& op);

// A socket failure's operation code as users read it: "ID check", "program", ...
const char* OperationName(int dev_op);
// What an operation that ended the job said: "program: error 553: <the system's message>",
// with the place it was reported when it gave no message, or "program answered 1"; then the
// event-log line posted just before the error, when there is one.
std::string StopReason(const OpResult& o);
// The socket's summary line: "Skt3: PASS", "Skt2: FAIL in ID check (operation 0) at block 0
// page 0", or what stopped the job for a socket that did not fail in its own right.
std::string SocketLine(const JobResult& r, const SocketResult& s);

class SimJob {
 public:
  explicit SimJob(SimProgrammer& prog) : m_prog(prog) {}
  // Called from the host's pending-event poll with the pages programmed or read so far.
  void SetProgress(std::function<void(const std::string& op, uint64_t done, uint64_t total)> progress) {
    m_progress = std::move(progress);
  }
  // Runs the job on the devices as they are now (load them first); the faults of the plan are
  // injected, factory marks only into devices whose socket is listed in `fresh`.
  JobResult Run(const JobPlan& plan, const std::vector<bool>& fresh = {true, true, true, true});

 private:
  void InjectFaults(const JobPlan& plan, const std::vector<bool>& fresh);
  void SetUpHost(const JobPlan& plan);

  SimProgrammer& m_prog;
  std::vector<bool> m_used;  // per image block: holds data (the host's block map)
  std::function<void(const std::string&, uint64_t, uint64_t)> m_progress;
};

}  // namespace sim
