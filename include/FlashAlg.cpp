/*
 * Base flash algorithm whose operations all refuse to run until a derived class overrides them. A
 * host pointer set through ProgApiPtrSet receives the refusals; before that they go to LM_Phapi.
 * Only the sector getters do real work here.
 */
#include "include/FlashAlg.h"

#include "lm/LM_Phapi.h"

namespace {
const char kSrc[] = "include\\FlashAlg";
}

// The FLASH interface type makes TWAlgorithm::ProgApiPtrSet register the host with LM_Phapi. A
// derived class that AlgorithmDestruct must free has to change m_AlgoType, since type FLASH is
// left alone there.
FlashAlg::FlashAlg(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors)
    : TWAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH),
      m_FlashProgAPI_p(nullptr),
      m_DevSectors_p(sectors) {}

FlashAlg::~FlashAlg() {}

void FlashAlg::NotImplemented(int line) {
  // The host's ExceptionThrow does not return, so the LM_Phapi call is reached only while no host
  // is set.
  if (m_FlashProgAPI_p) m_FlashProgAPI_p->ExceptionThrow(33, line, kSrc, nullptr);
  LM_Phapi::ExceptionThrow(33, line, kSrc, nullptr);
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
  TWAlgorithm::ProgApiPtrSet(api);
  m_FlashProgAPI_p = api;
}

// Each stub passes its own __LINE__, which with kSrc tells the refused operations apart in the
// report.
int FlashAlg::PowerUp() { NotImplemented(__LINE__); return 0; }
int FlashAlg::PowerDown() { NotImplemented(__LINE__); return 0; }
int FlashAlg::IDCheck() { NotImplemented(__LINE__); return 0; }
int FlashAlg::BlankCheck() { NotImplemented(__LINE__); return 2; }
int FlashAlg::Erase() { NotImplemented(__LINE__); return 2; }
int FlashAlg::Program() { NotImplemented(__LINE__); return 2; }
int FlashAlg::Protect() { NotImplemented(__LINE__); return 2; }
int FlashAlg::Verify() { NotImplemented(__LINE__); return 2; }
const DEVSECTORS* FlashAlg::GetDevSectors() { return m_DevSectors_p; }
// Without a parameter record the count is 0, so a loop over sectors does nothing.
ULONG FlashAlg::GetNumSectors() { return m_DevParms_p ? m_DevParms_p->NumSectors : 0; }
int FlashAlg::Read() { NotImplemented(__LINE__); return 2; }
int FlashAlg::Function1(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::Function2(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::Function3(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::Op1(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::Op2(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::Op3(void*, int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::EraseBlock(int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::ProgramBlock(int) { NotImplemented(__LINE__); return 0; }
int FlashAlg::ProtectBlock(int) { NotImplemented(__LINE__); return 0; }
