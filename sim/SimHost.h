// The simulated programmer firmware: the host side of the programming interface. It holds a
// job's named parameters, image and block maps, records what the algorithm asks of it (event
// log, power and pins, socket failures, memory) and keeps simulated time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "include/FlashProgAPI.h"
#include "include/ImagePageInfo.h"

namespace sim {

// What ExceptionThrow raises: the host unwinds the running operation with it.
struct HostException : std::runtime_error {
  HostException(ULONG code, int line, std::string source, std::string message, bool has_message);
  ULONG code;
  int line;
  std::string source;
  std::string message;
  bool has_message;
};

// Simulated time, advanced by the host's waits and the kernel delay, never by sleeping.
struct SimClock {
  uint64_t us = 0;
  uint32_t us_offset = 0;  // added to the kernel clock reading, to bring a wrap near
  void Advance(uint64_t micro) { us += micro; }
  uint32_t KernelMicroSec() const { return uint32_t(us + us_offset); }
};

struct FailRecord {
  AlgorithmTypes::DEV_OP_E op;
  UCHAR dut_mask;
  ULONG address;
  ULONG data;
};

class SimBoard;
class SimFpga;

// What the host's stream was asked (MassStorageStreamCtl), in order.
struct StreamCall {
  int command;  // 1 query, 2 advance, 3 seek
  uint64_t state;
  uint64_t position;
  bool answer;
};

class SimHost : public FlashProgAPI {
 public:
  // With a board, the host keeps the DUT mode register's active mask (bits 12-15) equal to the
  // sockets that are enabled, not failed and in the gang, as the programmer firmware does.
  SimHost(SimClock* clock, SimBoard* board = nullptr);
  ~SimHost() override;

  // ---- job set-up
  void SetValue(const std::string& name, ULONG value) { m_values[name] = value; }
  void ClearValue(const std::string& name) { m_values.erase(name); }
  void SetString(const std::string& name, const std::string& text) { m_strings[name] = text; }
  void SetDevParmString(int index, const std::string& text) { m_devparm_strings[index] = text; }
  void SetOptionFlag(int option, bool on) { m_options[option] = on; }
  void SetSocketEnabled(int socket, bool on) { m_socket_enabled[socket - 1] = on; }
  void SetImage(std::vector<uint8_t> image, ULONG page_bytes, ULONG pages_per_block);
  // An image that stays outside the host's memory (a file, a generator): `read` fills `len`
  // bytes from image offset `offset`, always inside the `bytes` of the image. Every block starts
  // used in both maps, as with SetImage.
  typedef std::function<void(uint64_t offset, uint8_t* dst, size_t len)> ImageReader;
  void SetImageSource(ImageReader read, uint64_t bytes, ULONG page_bytes, ULONG pages_per_block);
  // The host's image buffer, as large as the part's image: what was loaded fills its start and
  // the rest reads erased, its blocks unused in both maps until a scheme flags them. Without it
  // the image ends with what was loaded.
  void SetImageSize(uint64_t bytes);
  uint64_t ImageSize() const { return m_image_size; }
  // Image bytes as ImageBufGet delivers them: erased past what was loaded.
  void ImageRead(uint64_t offset, uint8_t* dst, size_t len);
  static const size_t kDefaultWorkSpace = 1 << 20;
  void SetWorkSpaceSize(size_t bytes) { m_workspace.assign(bytes, 0); }
  void SetSysEvt(int answer, int after_calls = 0) { m_sysevt_answer = answer, m_sysevt_after = after_calls; }
  void SetJobType(int type) { m_job_type = type; }
  void SetCurrentOp(int op) { m_current_op = op; }
  void SetMemAllocLimit(size_t bytes) { m_mem_limit = bytes; }
  // Called at every pending-event poll (between blocks of a long operation); null removes it.
  void SetEventHook(std::function<void()> hook) { m_event_hook = std::move(hook); }
  // An image window over the whole loaded image (what SetImage or SetImageSource gave).
  ImagePageInfo ImageWindow();

  // ---- mass storage: the job's image as a stream for the controller's streaming interface
  // The controller whose ring the host fills at each query and seek.
  void AttachController(SimFpga* fpga) { m_fpga = fpga; }
  void SetStreamState(uint64_t state) { m_stream_state = state; }
  void SetStreamRefusesSeek(bool refuse) { m_stream_refuse_seek = refuse; }
  void SetStreamPosition(uint64_t pos) { m_stream_pos = pos; }  // as if sought there
  uint64_t StreamPosition() const { return m_stream_pos; }
  uint64_t StreamFetchPosition() const { return m_stream_fetch; }
  const std::vector<StreamCall>& StreamCalls() const { return m_stream_calls; }
  int StreamSeeks() const;
  // Advances whose position did not match what the controller had loaded.
  int StreamMismatches() const { return m_stream_mismatches; }
  // The controller's load: the next bytes of the stream (0xFF beyond the image).
  void StreamFetch(uint8_t* dst, size_t bytes);

  // ---- the operation boundary: runs an operation of the algorithm as the host would, catching
  // the unwinding of ExceptionThrow and recording it. Answers the operation's result, or -1 when
  // it was unwound.
  int Call(const std::string& op, const std::function<int()>& f);

  // ---- what the algorithm did
  const std::vector<std::string>& EventLog() const { return m_event_log; }
  const std::vector<std::string>& Calls() const { return m_calls; }  // power, pins, modes, in order
  const std::vector<HostException>& Exceptions() const { return m_exceptions; }
  const std::vector<FailRecord>& Failures() const { return m_failures; }
  // Names asked as a number (SFValueGet) that the job holds as text, with the text; each once.
  const std::vector<std::pair<std::string, std::string>>& TextForNumber() const { return m_text_for_number; }
  bool SocketFailed(int dut) const { return (m_failed_duts >> (dut - 1)) & 1; }
  UCHAR FailedDUTMask() const { return m_failed_duts; }
  // Some socket of the job has not failed.
  bool AnySocketLeft() const { return (EnabledDUTMask() & UCHAR(~m_failed_duts)) != 0; }
  int DUTState(int socket) const { return m_dut_state[socket - 1]; }
  size_t MemLiveBlocks() const { return m_mem_live.size(); }
  size_t MemLiveBytes() const;
  uint64_t MemAllocCount() const { return m_mem_allocs; }
  bool BlockUsed(int map, ULONG sector) const;
  int BlockMapUpdates() const { return m_map_updates; }
  bool BBScanDone() const { return m_bbscan_done; }
  bool DevicePowered() const { return m_device_powered; }
  SimClock& Clock() { return *m_clock; }
  void ClearLogs();

  // ---- FlashProgAPI
  void PowerSupply1Set(USHORT level, int flag) override;
  void PowerSupply2Set(USHORT level, int flag) override;
  void PowerSupply3Set(USHORT level, int flag) override;
  void PinDriveSet(ULONG pin, int level, int a, int b) override;
  int SysEvtChk() override;
  void PinConfigSet(ULONG pin, int mode, int flag) override;
  void MicroSecWait(ULONG us) override;
  void MilliSecWait(ULONG ms) override;
  BusAddr DUTBaseAddrGet() override;
  BusAddr GangSktBaseAddrGet() override;
  BusAddr CompareDataAddrGet() override;
  BusAddr CompareMaskAddrGet() override;
  const char* DevParmStringGet(int index) override;
  bool OptionFlagGet(int option) override;
  BusAddr SingleSktBaseAddrGet() override;
  void NandPinsInit(int count, ULONG we, ULONG oe, ULONG ale, ULONG cle) override;
  int DUTFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dut_mask, ULONG address, ULONG data) override;
  bool ImageBlockUsedGet(int map, ULONG sector) override;
  void ImageBlockUsedSet(int map, ULONG sector, bool used) override;
  void HWModeSet(int mode) override;
  void* MemAlloc(ULONG bytes) override;
  void MemFree(void* block) override;
  bool SFValueGet(const char* name, ULONG* value) override;
  bool SFStringGet(const char* name, char** text) override;
  void Post2EvtLog(const char* text) override;
  bool PinAvailableGet(ULONG pin) override;
  [[noreturn]] void ExceptionThrow(ULONG code, int line, const char* source, const char* message) override;
  void DUTStateSet(int state, int socket) override;
  int* CurrentOpGet() override;
  int SocketEnabledGet(int socket) override;
  ULONG WorkSpaceGet(UCHAR** buffer) override;
  ULONG ImageBufGet(ULONG offset, UCHAR** buffer, ULONG length) override;
  void SktModeSet(int mode) override;
  BusAddr RegisterAddrGet(int id) override;
  void BBScanDoneSet(bool done) override;
  void DevicePoweredSet(bool powered) override;
  void ImageBlockMapUpdate() override;
  int JobTypeGet() override;
  bool MassStorageStreamCtl(int command, uint64_t* state, uint64_t* position, uint64_t extra) override;

 private:
  void Record(const std::string& call);
  void StreamPrefill();
  void SyncDUTMask();
  UCHAR EnabledDUTMask() const;
  void MarkAllBlocksUsed(ULONG page_bytes, ULONG pages_per_block);

  SimClock* m_clock;
  SimBoard* m_board;
  std::function<void()> m_event_hook;
  std::map<std::string, ULONG> m_values;
  std::map<std::string, std::string> m_strings;
  std::map<std::string, std::vector<char>> m_string_bufs;
  std::map<int, std::string> m_devparm_strings;
  std::map<int, bool> m_options;
  bool m_socket_enabled[4] = {true, true, true, true};
  int m_dut_state[4] = {1, 1, 1, 1};
  UCHAR m_failed_duts = 0;
  std::vector<uint8_t> m_image;
  ImageReader m_image_reader;  // set: the image is read through it, m_image stays empty
  uint64_t m_image_bytes = 0;  // loaded
  uint64_t m_image_size = 0;   // the host's image: at least what was loaded
  uint64_t m_image_block_bytes = 0;
  std::vector<uint8_t> m_workspace;
  std::vector<bool> m_block_used[2];
  int m_map_updates = 0;
  int m_sysevt_answer = 0;
  int m_sysevt_after = 0;
  int m_job_type = 1;
  int m_current_op = 3;
  bool m_bbscan_done = false;
  bool m_device_powered = false;
  size_t m_mem_limit = SIZE_MAX;
  std::map<void*, size_t> m_mem_live;
  uint64_t m_mem_allocs = 0;
  std::vector<std::string> m_event_log;
  std::vector<std::string> m_calls;
  std::vector<HostException> m_exceptions;
  std::vector<FailRecord> m_failures;
  std::vector<std::pair<std::string, std::string>> m_text_for_number;
  SimFpga* m_fpga = nullptr;
  uint64_t m_stream_state = 1;
  bool m_stream_refuse_seek = false;
  uint64_t m_stream_pos = 0;    // the stream byte at the start of the ring buffer the host fills
  uint64_t m_stream_fetch = 0;  // the next byte the controller's loads take
  int m_stream_mismatches = 0;
  std::vector<StreamCall> m_stream_calls;
};

}  // namespace sim
