/*
 * Common state and default behaviour of every algorithm object. The host pointer must be set
 * before Initialize, which fetches the socket windows, and before PowerUp, which drives the
 * supplies; without it these calls do nothing and still return 0. AlgorithmDestruct ends the
 * object's life according to its type word.
 */
#include "include/TWAlgorithm.h"

#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "lm/Platform.h"

TWAlgorithm::TWAlgorithm(const DEVPARMS* parms, const DEVPINS* pins)
    : TWAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_DEFAULT, PROG_API_TYPE_DEFAULT) {}

TWAlgorithm::TWAlgorithm(const DEVPARMS* parms, const DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                         PROG_API_TYPE_E api_type)
    : m_ProgAPI_p(nullptr), m_DevParms_p(parms), m_DevPins_p(pins), m_AlgoType(type), m_APIType(api_type) {
  for (auto& w : m_WindowAddr) w = 0;
  dbgprintf("TWAlgorithm Constructed\n");
}

TWAlgorithm::~TWAlgorithm() {}

void TWAlgorithm::ProgApiPtrSet(ProgAPI* api) {
  m_ProgAPI_p = api;
  if (APITypeGet() == PROG_API_TYPE_FLASH) LM_Phapi::LMRegisterAPI(api);
}

int TWAlgorithm::Initialize() {
  if (!m_ProgAPI_p) return 0;
  BusAddr dut = m_ProgAPI_p->DUTBaseAddrGet();
  BusAddr gang = m_ProgAPI_p->GangSktBaseAddrGet();
  // DUT addresses land at indices 0, 2 and 4, gang addresses at 1, 3 and 5, leaving 6 and 7 for
  // the compare windows.
  for (int i = 0; i < 3; ++i) {
    m_WindowAddr[2 * i] = dut;
    m_WindowAddr[2 * i + 1] = gang;
  }
  m_WindowAddr[6] = m_ProgAPI_p->CompareDataAddrGet();
  m_WindowAddr[7] = m_ProgAPI_p->CompareMaskAddrGet();
  dbgprintf("TWAlgorithm Initialized\n");
  return 0;
}

const DEVPARMS* TWAlgorithm::GetDevParms() { return m_DevParms_p; }
const DEVPINS* TWAlgorithm::GetDevPins() { return m_DevPins_p; }
ULONG TWAlgorithm::AlgoTypeGet() { return m_AlgoType; }
PROG_API_TYPE_E TWAlgorithm::APITypeGet() { return PROG_API_TYPE_E(m_APIType); }

int TWAlgorithm::PowerUp() {
  if (!m_ProgAPI_p || !m_DevParms_p) return 0;
  // Levels pass through in 10 mV units: a Vcc1 of 330 asks for 3.3 V.
  m_ProgAPI_p->PowerSupply1Set(m_DevParms_p->Vcc1, 1);
  m_ProgAPI_p->PowerSupply2Set(m_DevParms_p->Vcc2, 1);
  m_ProgAPI_p->PowerSupply3Set(m_DevParms_p->Vcc3, 1);
  return 0;
}

int TWAlgorithm::PowerDown() {
  if (!m_ProgAPI_p) return 0;
  m_ProgAPI_p->PowerSupply1Set(0, 1);
  m_ProgAPI_p->PowerSupply2Set(0, 1);
  m_ProgAPI_p->PowerSupply3Set(0, 1);
  return 0;
}

void TWAlgorithm::AlgorithmDestruct(TWAlgorithm* view) {
  if (!view) return;
  ULONG type_word = view->AlgoTypeGet();
  // The mask drops the arena bit, so 0x80000005 still selects ALGO_TYPE_NAND (5).
  switch (type_word & 0xFFFF) {
    case AlgorithmTypes::ALGO_TYPE_3:
    case AlgorithmTypes::ALGO_TYPE_4:
      delete view;
      break;
    case AlgorithmTypes::ALGO_TYPE_NAND:
    case AlgorithmTypes::ALGO_TYPE_8:
    case AlgorithmTypes::ALGO_TYPE_9: {
      FlashAlg64* full = FlashAlg64::FromHostView(view);
      // The arena bit lives in the stored word: AlgoTypeGet hides it.
      if (view->m_AlgoType & ALGO_TYPE_IN_ARENA) {
        dbgprintf("TWAlg Destruct: manual delete from LM_Phapi buffer\n");
        // Arena memory did not come from new, so the destructor runs alone and the buffer is then
        // returned. AlignedBufFree gets the full object's address, not the view's.
        full->~FlashAlg64();
        LM_Phapi::AlignedBufFree(full);
      } else {
        delete full;
      }
      break;
    }
    case AlgorithmTypes::ALGO_TYPE_6:
      // The arena bit is not consulted for this type, so such an object must have been created
      // with new.
      delete FlashAlg64::FromHostView(view);
      break;
    // Types 1 and 2 end here and stay alive; their owner must destroy them.
    default:
      break;
  }
}
