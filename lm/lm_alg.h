// The load module's own process: it creates the algorithm object and hands it to the host
// through the start-up signal exchange, then destroys it on the host's request.
#pragma once
#include "include/FlashProgAPI.h"
#include "lm/OseKernel.h"

class TWAlgorithm;

// Signal numbers of the exchange (bind: host interface in, algorithm object out; destroy).
const SIGSELECT LM_SIG_BIND = 3;
const SIGSELECT LM_SIG_DESTROY = 4;
// The start-up process ends the module on this signal.
const SIGSELECT LM_SIG_END_MODULE = 252;
// Lengths of the replies, in the platform's 32-bit words: number and object, number alone.
const OSBUFSIZE LM_BIND_SIG_LEN = 8;
const OSBUFSIZE LM_DESTROY_SIG_LEN = 4;

// Word 0 the number, word 1 the object (the host's ProgAPI in, the TWAlgorithm view out).
// A 64-bit build keeps the pointer in a wider second field; lengths stay the 32-bit ones.
struct LmAlgSignal {
  SIGSELECT sig_no;
  void* object_p;
};

union SIGNAL {
  SIGSELECT sig_no;
  LmAlgSignal alg;
};
static_assert(sizeof(union SIGNAL) <= OSE_SIGNAL_MIN_STORAGE, "a signal record must fit the smallest buffer");

// Builds the part's algorithm object; null when it cannot.
TWAlgorithm* AlgoCreate();

// The creation LmAlgInit calls: AlgoCreate unless replaced (null restores AlgoCreate).
typedef TWAlgorithm* (*LmAlgCreateFn)();
void LmAlgCreateSet(LmAlgCreateFn create);

// Creates the object and serves the exchange; never returns.
void LmAlgInit();
// Entry of the module's process.
void lm_alg_main();

// The module's process as the start-up creates it, and the module heap behind malloc and new.
extern const OseProcessDescriptor lm_alg_main_proc;
const ULONG LM_HEAP_SIZE = 0x1A6E8;
