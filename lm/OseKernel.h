// The kernel services of the load module's own process: signal buffers with their lengths, send,
// receive by selection, the sender of a signal, the running process and its end, and a
// millisecond delay. The platform installs its kernel (OseKernelSet), as it installs the
// platform services.
#pragma once
#include "include/AlgorithmTypes.h"

typedef ULONG SIGSELECT;
typedef ULONG OSBUFSIZE;
typedef ULONG PROCESS;
typedef ULONG OSTIME;
typedef ULONG OSPRIORITY;

// The module's signal records (lm/lm_alg.h). Word 0 of every signal is its number.
union SIGNAL;

// Every signal buffer has room for a signal number and a pointer, whatever length is asked for
// (the smallest pool buffer); the length a buffer reports is always the one asked for.
const OSBUFSIZE OSE_SIGNAL_MIN_STORAGE = 2 * sizeof(void*);

enum OSE_PROC_TYPE_E { OSE_PRI_PROC = 0, OSE_BG_PROC = 1 };

// What the start-up needs to create a process of the module.
struct OseProcessDescriptor {
  const char* name;
  OSE_PROC_TYPE_E type;
  OSPRIORITY priority;
  OSBUFSIZE stack_size;
  void (*entry)();
};

class OseKernel {
 public:
  virtual ~OseKernel() {}
  // A buffer of `size` bytes numbered `sig_no`, owned by the calling process.
  virtual union SIGNAL* Alloc(OSBUFSIZE size, SIGSELECT sig_no) = 0;
  // These take the caller's pointer and set it to null: the buffer is no longer the caller's.
  virtual void FreeBuf(union SIGNAL** sig) = 0;
  virtual void Send(union SIGNAL** sig, PROCESS to) = 0;
  // The first queued signal that the selection takes: selection[0] = count n, then n signal
  // numbers; n = 0 takes any signal. Signals not taken stay queued in their order.
  virtual union SIGNAL* Receive(const SIGSELECT* selection) = 0;
  virtual PROCESS Sender(union SIGNAL** sig) = 0;
  virtual OSBUFSIZE SigSize(union SIGNAL** sig) = 0;
  virtual PROCESS CurrentProcess() = 0;
  // Ends a process; called for the caller's own process it does not return.
  virtual void KillProc(PROCESS pid) = 0;
  // The kernel's millisecond delay; by default the platform's.
  virtual void Delay(OSTIME ms);
};

void OseKernelSet(OseKernel* kernel);
OseKernel* OseKernelGet();  // null until the platform installs one
