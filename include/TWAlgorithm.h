// The host's view of an algorithm object: the operations it calls, in its table order.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/DevRecords.h"
#include "include/FlashProgAPI.h"

class TWAlgorithm {
 public:
  TWAlgorithm(const DEVPARMS* parms, const DEVPINS* pins);
  TWAlgorithm(const DEVPARMS* parms, const DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E api_type);

  virtual void ProgApiPtrSet(ProgAPI* api);
  virtual int Initialize();
  virtual const DEVPARMS* GetDevParms();
  virtual const DEVPINS* GetDevPins();
  virtual ULONG AlgoTypeGet();
  virtual PROG_API_TYPE_E APITypeGet();
  virtual int PowerUp();
  virtual int PowerDown();

  // Destroys an object given by its host view, by its type word.
  static void AlgorithmDestruct(TWAlgorithm* view);

  // Type word bit: the object lives in the binding's arena.
  static const ULONG ALGO_TYPE_IN_ARENA = 0x80000000u;

  // Socket windows fetched by Initialize: DUT, gang (three times), compare data, compare mask.
  enum { WIN_COUNT = 8 };
  BusAddr WindowAddrGet(int i) const { return m_WindowAddr[i]; }

 protected:
  virtual ~TWAlgorithm();

  ProgAPI* m_ProgAPI_p;
  const DEVPARMS* m_DevParms_p;
  const DEVPINS* m_DevPins_p;
  ULONG m_AlgoType;
  ULONG m_APIType;
  BusAddr m_WindowAddr[WIN_COUNT];
};
