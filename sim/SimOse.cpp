/*
 * Runs one module process on its own thread and passes signals between it and the host, so that
 * only one side runs at a time. m_runner says whose turn it is, and HandOver changes it under
 * m_mutex. A host Send to the live module lets it run until it blocks in Receive or ends, so its
 * answers are already queued when Send returns. m_buffers owns every signal's storage and the
 * queues hold bare pointers into it.
 */
#include "sim/SimOse.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "lm/lm_alg.h"

namespace sim {

namespace {
// Unwinds the module's process to its entry when it ends.
struct ProcessEnd {};
}  // namespace

SimOse::SimOse() { OseKernelSet(this); }

// The module ends while this kernel is still installed, and a kernel set since by another SimOse
// is left in place.
SimOse::~SimOse() {
  EndModule();
  if (OseKernelGet() == this) OseKernelSet(nullptr);
}

// Called with m_mutex held. The alive test comes first because a thread id may be reused once its
// thread has ended.
bool SimOse::InModule() const { return m_module_alive && std::this_thread::get_id() == m_module_tid; }

// Looks the address up without reading through it, so a freed or foreign pointer throws instead of
// being touched. The caller holds m_mutex.
SimOse::Buffer& SimOse::Find(union SIGNAL* sig) {
  auto it = m_buffers.find(sig);
  if (!sig || it == m_buffers.end()) throw std::logic_error("SimOse: not a live signal buffer");
  return it->second;
}

void SimOse::Release(union SIGNAL* sig) { m_buffers.erase(sig); }

// ---------------------------------------------------------------- the module's process

void SimOse::StartModule(const OseProcessDescriptor& process) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_module_alive) throw std::logic_error("SimOse: the module is already running");
  // An ended module leaves its thread joinable, and assigning over a joinable std::thread
  // terminates the program. Its last work was done under the lock now held, so the join does not
  // wait on this mutex.
  if (m_thread.joinable()) m_thread.join();
  m_module_pid = m_next_pid++;
  m_module_name = process.name;
  m_module_alive = true;
  m_kill = false;
  m_fault.clear();
  m_runner = MODULE;
  m_thread = std::thread(&SimOse::ModuleMain, this, process.entry);
  // Returns once the module has blocked in its first unmet Receive or has ended; a fault is then
  // already in m_fault.
  m_cv.wait(lock, [&] { return m_runner == HOST; });
}

void SimOse::ModuleMain(void (*entry)()) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_module_tid = std::this_thread::get_id();
  }
  // Stays empty when the entry returns or ProcessEnd unwinds it.
  std::string fault;
  try {
    entry();
  } catch (const ProcessEnd&) {
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "unknown exception";
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fault = fault;
  m_module_alive = false;
  // A dead process's queue goes with it.
  for (union SIGNAL* sig : m_queues[m_module_pid]) Release(sig);
  m_queues.erase(m_module_pid);
  m_runner = HOST;
  m_cv.notify_all();
}

// The caller holds the lock, which the wait gives up so that the other side can take it. The
// predicate absorbs spurious wake-ups.
void SimOse::HandOver(std::unique_lock<std::mutex>& lock, Runner to) {
  m_runner = to;
  m_cv.notify_all();
  m_cv.wait(lock, [&] { return m_runner != to; });
}

// The kill is carried out by the module's own thread: its blocked Receive wakes, sees m_kill and
// throws. With no module alive only the join is left, so repeated calls do no harm.
void SimOse::EndModule() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_module_alive) {
    m_kill = true;
    HandOver(lock, MODULE);
  }
  lock.unlock();
  if (m_thread.joinable()) m_thread.join();
}

bool SimOse::ModuleRunning() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_module_alive;
}

PROCESS SimOse::ModulePid() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_module_pid;
}

std::string SimOse::ModuleName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_module_name;
}

std::string SimOse::ModuleFault() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fault;
}

// Counts queued buffers and those still held by either side, including any a module held when it
// ended.
size_t SimOse::LiveBuffers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_buffers.size();
}

size_t SimOse::Queued(PROCESS pid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_queues.find(pid);
  return it == m_queues.end() ? 0 : it->second.size();
}

// ---------------------------------------------------------------- signals

void SimOse::SendSignal(PROCESS to, SIGSELECT sig_no, OSBUFSIZE length, void* object) {
  union SIGNAL* sig = Alloc(length, sig_no);
  // A signal too short for the pointer goes out without it.
  if (length >= LM_BIND_SIG_LEN) sig->alg.object_p = object;
  Send(&sig, to);
}

union SIGNAL* SimOse::Alloc(OSBUFSIZE size, SIGSELECT sig_no) {
  const size_t bytes = std::max<size_t>(size, OSE_SIGNAL_MIN_STORAGE);
  // Rounds up to whole aligned units: with a 32-byte unit, 40 bytes give (40 + 31) / 32 = 2. The
  // buffer records the size asked for, which SigSize answers.
  const size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  Buffer buf{std::unique_ptr<std::max_align_t[]>(new std::max_align_t[units]), size, 0};
  std::memset(buf.storage.get(), 0, units * sizeof(std::max_align_t));
  union SIGNAL* sig = reinterpret_cast<union SIGNAL*>(buf.storage.get());
  sig->sig_no = sig_no;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffers.emplace(sig, std::move(buf));
  return sig;
}

void SimOse::FreeBuf(union SIGNAL** sig) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Find(*sig);
  Release(*sig);
  *sig = nullptr;
}

void SimOse::Send(union SIGNAL** sig, PROCESS to) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Buffer& buf = Find(*sig);
  buf.sender = InModule() ? m_module_pid : kHostPid;
  union SIGNAL* s = *sig;
  *sig = nullptr;

  if (to == kStartupPid && s->sig_no == LM_SIG_END_MODULE) {
    // The start-up process waits for this one alone and ends the module on it.
    Release(s);
    if (InModule()) throw ProcessEnd();
    // EndModule takes the same non-recursive mutex.
    lock.unlock();
    EndModule();
    return;
  }
  if (to == m_module_pid && !m_module_alive) {
    Release(s);  // to a process that is gone
    return;
  }
  m_queues[to].push_back(s);
  if (to == m_module_pid && !InModule()) HandOver(lock, MODULE);
}

// Takes the oldest signal that matches and leaves the others in order: with 5 and 7 queued, {1, 7}
// yields 7 and 5 stays. A count of 0 accepts any. The host gets null when nothing matches.
union SIGNAL* SimOse::Receive(const SIGSELECT* selection) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const bool module = InModule();
  auto& queue = m_queues[module ? m_module_pid : kHostPid];
  for (;;) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      const SIGSELECT n = selection[0];
      if (n == 0 || std::find(selection + 1, selection + 1 + n, (*it)->sig_no) != selection + 1 + n) {
        union SIGNAL* sig = *it;
        queue.erase(it);
        return sig;
      }
    }
    if (!module) return nullptr;
    // Reached if module code swallowed the first ProcessEnd and receives again; blocking here
    // would leave EndModule's join waiting for good.
    if (m_kill) throw ProcessEnd();
    HandOver(lock, HOST);  // blocked: the host runs until it wakes the module again
    if (m_kill) throw ProcessEnd();
  }
}

PROCESS SimOse::Sender(union SIGNAL** sig) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Find(*sig).sender;
}

OSBUFSIZE SimOse::SigSize(union SIGNAL** sig) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Find(*sig).size;
}

PROCESS SimOse::CurrentProcess() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return InModule() ? m_module_pid : kHostPid;
}

void SimOse::KillProc(PROCESS pid) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pid != m_module_pid) return;  // the host's and the start-up's processes outlive the module
    // The module cannot join its own thread, so it unwinds instead.
    if (InModule()) throw ProcessEnd();
  }
  EndModule();
}

}  // namespace sim
