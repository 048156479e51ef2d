// A flash device algorithm: the erase/program/verify family of operations.
#pragma once
#include "include/TWAlgorithm.h"

// Operations are virtual and refuse by default, so a part's class overrides just what it supports.
// Their order follows the host's table; inserting one in between shifts the slots after it.
class FlashAlg : public TWAlgorithm {
 public:
  FlashAlg(const DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors);

  void ProgApiPtrSet(ProgAPI* api) override;
  int PowerUp() override;
  int PowerDown() override;
  virtual int IDCheck();
  virtual int BlankCheck();
  virtual int Erase();
  virtual int Program();
  virtual int Protect();
  virtual int Verify();
  virtual const DEVSECTORS* GetDevSectors();
  virtual ULONG GetNumSectors();
  virtual int Read();
  virtual int Function1(void* arg, int n);
  virtual int Function2(void* arg, int n);
  virtual int Function3(void* arg, int n);
  virtual int Op1(void* arg, int n);
  virtual int Op2(void* arg, int n);
  virtual int Op3(void* arg, int n);
  virtual int EraseBlock(int block);
  virtual int ProgramBlock(int block);
  virtual int ProtectBlock(int block);

 protected:
  // Protected, so outside code cannot delete through a FlashAlg pointer; AlgorithmDestruct is the
  // way out.
  ~FlashAlg() override;
  // Reports error 33 (not implemented) through the host.
  void NotImplemented(int line);

  // Same host object as m_ProgAPI_p, null until ProgApiPtrSet; not owned.
  ProgAPI* m_FlashProgAPI_p;
  const DEVSECTORS* m_DevSectors_p;
};
