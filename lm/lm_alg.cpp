#include "lm/lm_alg.h"

#include <exception>

#include "include/TWAlgorithm.h"
#include "lm/Platform.h"

namespace {

LmAlgCreateFn g_create = nullptr;

const SIGSELECT kBindOnly[] = {1, LM_SIG_BIND};
const SIGSELECT kAnySignal[] = {0};

// A step of the module's process that may raise an error through the host. No host operation
// is running to take the unwinding, and it must not end the process: it ends here, on the
// console, and the exchange goes on.
template <class Step>
void RunGuarded(const char* what, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    dbgprintf("LmAlgInit():  %s raised an error: %s\n", what, e.what());
  } catch (...) {
    dbgprintf("LmAlgInit():  %s raised an error\n", what);
  }
}

void ReplyTo(OseKernel& os, union SIGNAL** request, SIGSELECT sig_no, OSBUFSIZE length, void* object) {
  union SIGNAL* reply = os.Alloc(length, sig_no);
  if (length >= LM_BIND_SIG_LEN) reply->alg.object_p = object;
  os.Send(&reply, os.Sender(request));
}

void UnknownSignal(OseKernel& os, union SIGNAL** sig) {
  dbgprintf("LmAlgInit(): Received unknown signal\n");
  os.FreeBuf(sig);
}

}  // namespace

void LmAlgCreateSet(LmAlgCreateFn create) { g_create = create; }

void LmAlgInit() {
  OseKernel& os = *OseKernelGet();
  TWAlgorithm* alg_p = nullptr;
  RunGuarded("AlgoCreate", [&] { alg_p = (g_create ? g_create : AlgoCreate)(); });

  if (!alg_p) {
    dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
  } else {
    for (;;) {
      union SIGNAL* request = os.Receive(kBindOnly);
      // Too short to carry the host's object: not a bind request.
      if (os.SigSize(&request) < LM_BIND_SIG_LEN) {
        UnknownSignal(os, &request);
        continue;
      }
      dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
      ProgAPI* api = static_cast<ProgAPI*>(request->alg.object_p);
      RunGuarded("ProgApiPtrSet", [&] { alg_p->ProgApiPtrSet(api); });
      ReplyTo(os, &request, LM_SIG_BIND, LM_BIND_SIG_LEN, alg_p);
      dbgprintf("LmAlgInit():  Sent ptr to TWAlgorithm.\n");
      os.FreeBuf(&request);
      break;
    }
  }

  for (;;) {
    union SIGNAL* sig = os.Receive(kAnySignal);
    if (sig->sig_no != LM_SIG_DESTROY) {
      UnknownSignal(os, &sig);
      continue;
    }
    if (alg_p) {
      TWAlgorithm* doomed = alg_p;
      alg_p = nullptr;  // held no longer, even if its destruction is cut short
      RunGuarded("AlgorithmDestruct", [&] { TWAlgorithm::AlgorithmDestruct(doomed); });
    }
    ReplyTo(os, &sig, LM_SIG_DESTROY, LM_DESTROY_SIG_LEN, nullptr);
    os.FreeBuf(&sig);
  }
}

void lm_alg_main() {
  OseKernel* os = OseKernelGet();
  if (!os) return;
  LmAlgInit();
  os->KillProc(os->CurrentProcess());
}

const OseProcessDescriptor lm_alg_main_proc = {"lm_alg_main", OSE_PRI_PROC, 13, 4000, lm_alg_main};
