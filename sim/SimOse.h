// The kernel stand-in: the host's process, the start-up process and the module's process, with
// signal buffers, queues and receive by selection.
//
// Process model: the module's process runs on a thread of its own, but it and the calling
// (host) thread never run at once. Starting the module, sending it a signal and ending it hand
// the run to the module, which hands it back when it blocks in Receive or ends. So each of those
// calls returns with the module blocked again, every test sees one fixed order of events, and
// everything the two threads share passes between them under the kernel's lock. A Receive by
// the host therefore never blocks: with nothing it selects queued it answers null.
#pragma once
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lm/OseKernel.h"

namespace sim {

class SimOse : public OseKernel {
 public:
  static constexpr PROCESS kHostPid = 1;
  static constexpr PROCESS kStartupPid = 2;

  SimOse();   // installs itself as the kernel
  ~SimOse() override;  // ends the module, releases every buffer, uninstalls
  SimOse(const SimOse&) = delete;
  SimOse& operator=(const SimOse&) = delete;

  // Creates the module's process from its descriptor and runs it until it blocks.
  void StartModule(const OseProcessDescriptor& process);
  bool ModuleRunning() const;
  PROCESS ModulePid() const;
  std::string ModuleName() const;
  // What escaped the module's entry, other than its own end ("" if nothing).
  std::string ModuleFault() const;
  size_t LiveBuffers() const;
  size_t Queued(PROCESS pid) const;

  // Host side: allocate, fill word 1 if the length has room for it, send.
  void SendSignal(PROCESS to, SIGSELECT sig_no, OSBUFSIZE length, void* object = nullptr);

  union SIGNAL* Alloc(OSBUFSIZE size, SIGSELECT sig_no) override;
  void FreeBuf(union SIGNAL** sig) override;
  void Send(union SIGNAL** sig, PROCESS to) override;
  union SIGNAL* Receive(const SIGSELECT* selection) override;
  PROCESS Sender(union SIGNAL** sig) override;
  OSBUFSIZE SigSize(union SIGNAL** sig) override;
  PROCESS CurrentProcess() override;
  void KillProc(PROCESS pid) override;

 private:
  struct Buffer {
    std::unique_ptr<std::max_align_t[]> storage;
    OSBUFSIZE size;
    PROCESS sender;
  };
  enum Runner { HOST, MODULE };

  bool InModule() const;  // caller holds the lock
  Buffer& Find(union SIGNAL* sig);
  void Release(union SIGNAL* sig);
  // Gives the run to the other thread and waits until it is given back.
  void HandOver(std::unique_lock<std::mutex>& lock, Runner to);
  void EndModule();
  void ModuleMain(void (*entry)());

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  Runner m_runner = HOST;
  std::thread m_thread;
  std::thread::id m_module_tid;
  bool m_module_alive = false;
  bool m_kill = false;
  PROCESS m_module_pid = 0;
  PROCESS m_next_pid = 3;
  std::string m_module_name;
  std::string m_fault;
  std::map<union SIGNAL*, Buffer> m_buffers;
  std::map<PROCESS, std::deque<union SIGNAL*>> m_queues;
};

}  // namespace sim
