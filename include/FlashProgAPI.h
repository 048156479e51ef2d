// The host programming interface: the programmer firmware's object through which the algorithm
// reaches power, pins, registers, job parameters, image data, socket state and the event log.
// Operations are kept in the host's table order.
#pragma once
#include "include/AlgorithmTypes.h"

class FlashProgAPI {
 public:
  virtual ~FlashProgAPI() {}

  // Supply levels in 10 mV (0 = off); flag 1 on a sequence's last call.
  virtual void PowerSupply1Set(USHORT level, int flag) = 0;
  virtual void PowerSupply2Set(USHORT level, int flag) = 0;
  virtual void PowerSupply3Set(USHORT level, int flag) = 0;
  virtual void PinDriveSet(ULONG pin, int level, int a, int b) = 0;
  // Nonzero: a pending system event asks the operation to stop.
  virtual int SysEvtChk() = 0;
  virtual void PinConfigSet(ULONG pin, int mode, int flag) = 0;
  virtual void MicroSecWait(ULONG us) = 0;
  virtual void MilliSecWait(ULONG ms) = 0;
  virtual BusAddr DUTBaseAddrGet() = 0;
  virtual BusAddr GangSktBaseAddrGet() = 0;
  virtual BusAddr CompareDataAddrGet() = 0;
  virtual BusAddr CompareMaskAddrGet() = 0;
  // Device-parameter strings; 18 = user data bytes (decimal). Null when absent.
  virtual const char* DevParmStringGet(int index) = 0;
  // Option 8: with 16-bit devices, the image holds each word low byte first.
  virtual bool OptionFlagGet(int option) = 0;
  virtual BusAddr SingleSktBaseAddrGet() = 0;
  virtual void NandPinsInit(int count, ULONG we, ULONG oe, ULONG ale, ULONG cle) = 0;
  // Fails the DUTs in the mask; answers 0 when that leaves the job without a socket.
  virtual int DUTFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dut_mask, ULONG address, ULONG data) = 0;
  // Map 1 = program/verify/blank side, 0 = read/erase side.
  virtual bool ImageBlockUsedGet(int map, ULONG sector) = 0;
  virtual void ImageBlockUsedSet(int map, ULONG sector, bool used) = 0;
  virtual void HWModeSet(int mode) = 0;
  virtual void* MemAlloc(ULONG bytes) = 0;
  virtual void MemFree(void* block) = 0;
  virtual bool SFValueGet(const char* name, ULONG* value) = 0;
  virtual bool SFStringGet(const char* name, char** text) = 0;
  virtual void Post2EvtLog(const char* text) = 0;
  virtual bool PinAvailableGet(ULONG pin) = 0;
  // Ends the running operation; does not return.
  [[noreturn]] virtual void ExceptionThrow(ULONG code, int line, const char* source, const char* message) = 0;
  // State 1 = back in the gang, 4 = out; socket number 1-4.
  virtual void DUTStateSet(int state, int socket) = 0;
  virtual int* CurrentOpGet() = 0;
  virtual int SocketEnabledGet(int socket) = 0;
  virtual ULONG WorkSpaceGet(UCHAR** buffer) = 0;
  // Copies image bytes from the byte offset (pages of main + spare) to *buffer; answers the count.
  virtual ULONG ImageBufGet(ULONG offset, UCHAR** buffer, ULONG length) = 0;
  // 1 gang, 2 single.
  virtual void SktModeSet(int mode) = 0;
  virtual BusAddr RegisterAddrGet(int id) = 0;
  virtual void BBScanDoneSet(bool done) = 0;
  virtual void DevicePoweredSet(bool powered) = 0;
  virtual void ImageBlockMapUpdate() = 0;
  // 1 = program.
  virtual int JobTypeGet() = 0;
  // Commands 1 query, 2 advance, 3 seek.
  virtual bool MassStorageStreamCtl(int command, uint64_t* state, uint64_t* position, uint64_t extra) = 0;
};

typedef FlashProgAPI ProgAPI;
