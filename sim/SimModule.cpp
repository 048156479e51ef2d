#include "sim/SimModule.h"

#include "lm/lm_alg.h"

namespace sim {

namespace {

// The module's process answers before it blocks again, so the reply, if any, is queued already.
union SIGNAL* ReplyFor(SimOse& ose, SIGSELECT sig_no) {
  const SIGSELECT select[] = {1, sig_no};
  return ose.Receive(select);
}

}  // namespace

SimModule::SimModule() : m_ose(new SimOse) { m_ose->StartModule(lm_alg_main_proc); }

SimModule::~SimModule() { m_ose.reset(); }

TWAlgorithm* SimModule::Bind(FlashProgAPI* host) {
  m_ose->SendSignal(m_ose->ModulePid(), LM_SIG_BIND, LM_BIND_SIG_LEN, host);
  union SIGNAL* reply = ReplyFor(*m_ose, LM_SIG_BIND);
  if (!reply) return nullptr;
  TWAlgorithm* view = static_cast<TWAlgorithm*>(reply->alg.object_p);
  m_ose->FreeBuf(&reply);
  return view;
}

bool SimModule::Destroy() {
  m_ose->SendSignal(m_ose->ModulePid(), LM_SIG_DESTROY, LM_DESTROY_SIG_LEN);
  union SIGNAL* reply = ReplyFor(*m_ose, LM_SIG_DESTROY);
  if (!reply) return false;
  m_ose->FreeBuf(&reply);
  return true;
}

}  // namespace sim
