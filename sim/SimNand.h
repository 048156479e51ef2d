// Behavioural model of one NAND device in a socket, by default this part (1 Gbit, x8, 1,024
// blocks of 64 pages of 2,048 + 64 bytes), or any other geometry a test gives it. It sees the bus
// cycles that the controller model hands it (command, address, data in, data out) and keeps its
// contents in the raw dump layout (each page's data bytes followed by its spare bytes; on a x16
// device each word low byte first). Faults for tests are injected per device.
//
// Bus trace: with NAND_SIM_BUS_TRACE=<file> in the environment every device of the process
// appends its bus cycles to that file, one line per event, each headed by the device's number in
// creation order: "C xx" a command byte, "A xx" an address cycle, "I n=N h=H" / "O n=N h=H" a run
// of N data cycles in / out (H a hash of the bytes), "S xx xN" N status reads answering xx,
// "s xx" a status look-up by the controller. Two runs of the same job give the same file, so two
// builds of the engine can be compared bus cycle by bus cycle.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/STM_NAND01GW3B_VFBGA.h"

namespace sim {

struct SimClock;

// What a device's size and bus are: the one record a simulated device is built from.
struct NandGeometry {
  uint32_t bus_width;        // data lines: 8 or 16
  uint32_t page_data;        // bytes of a page's data area
  uint32_t page_spare;       // bytes of its spare area
  uint32_t pages_per_block;
  uint32_t blocks;
  uint32_t max_bad;          // bad blocks a device may have

  uint32_t UnitBytes() const { return bus_width / 8; }
  uint32_t PageBytes() const { return page_data + page_spare; }
  uint32_t Pages() const { return blocks * pages_per_block; }
  uint64_t BlockBytes() const { return uint64_t(pages_per_block) * PageBytes(); }
  uint64_t DeviceBytes() const { return uint64_t(Pages()) * PageBytes(); }
  // Row address cycles: two while the rows fit 16 bits, else three.
  uint32_t RowCycles() const { return Pages() > 0x10000 ? 3 : 2; }
  // The engine's address-cycle code for these cycles (4 or 5 in all).
  uint32_t AddrCycleCode() const { return RowCycles() == 3 ? 3 : 2; }
  bool operator==(const NandGeometry& o) const {
    return bus_width == o.bus_width && page_data == o.page_data && page_spare == o.page_spare &&
           pages_per_block == o.pages_per_block && blocks == o.blocks && max_bad == o.max_bad;
  }
};

// This part's geometry, read from its device tables.
NandGeometry ProductGeometry();

class SimNand {
 public:
  // This part's geometry as constants, for the runner's fixed-size buffers: the device tables'
  // own numbers.
  static constexpr uint32_t kPageData = kPartMainBytes;
  static constexpr uint32_t kPageSpare = kPartSpareBytes;
  static constexpr uint32_t kPageBytes = kPageData + kPageSpare;
  static constexpr uint32_t kPagesPerBlock = kPartPagesPerBlock;
  static constexpr uint32_t kBlocks = kPartBlocks;
  static constexpr uint32_t kPages = kBlocks * kPagesPerBlock;
  static constexpr uint64_t kDeviceBytes = uint64_t(kPages) * kPageBytes;  // 138,412,032
  // Status bits.
  static constexpr uint8_t kStatusFail = 0x01, kStatusReady = 0x40, kStatusNotProtected = 0x80;
  // Datasheet times, microseconds.
  static constexpr uint32_t kProgramUs = 200, kReadUs = 25, kEraseUs = 2000, kResetUs = 5;

  explicit SimNand(SimClock* clock = nullptr);
  SimNand(SimClock* clock, const NandGeometry& geometry);
  ~SimNand();
  SimNand(const SimNand&) = delete;
  SimNand& operator=(const SimNand&) = delete;

  // ---- bus cycles (the chip is selected and the cycle reached it)
  void Command(uint8_t cmd);
  void Address(uint8_t value);
  void DataIn(uint8_t value);
  uint8_t DataOut();
  // One data cycle on all the device's lines: a x8 device takes and gives the low byte (the
  // high lines read as `high`), a x16 device a whole word.
  void DataInWord(uint16_t value);
  uint16_t DataOutWord(uint16_t high = 0);
  // Runs of data cycles, as the controller's block paths issue them.
  void DataInBlock(const uint8_t* src, size_t count);
  void DataOutBlock(uint8_t* dst, size_t count);
  // Reads `count` data cycles and compares them with `expected` on the bits of `care`: answers
  // the number of differing bits.
  uint32_t DataOutCompare(const uint8_t* expected, size_t count, uint8_t care);
  bool Ready();
  uint8_t Status() const;
  // Duration of the operation that the last command started (0 for none), for the job-time
  // account; reading it clears it.
  uint32_t TakeStartedUs();

  const NandGeometry& Geometry() const { return m_geo; }
  bool Wide() const { return m_geo.bus_width == 16; }

  // ---- contents
  // Raw view of a page (data then spare); erased pages read 0xFF.
  void ReadRaw(uint32_t page, uint8_t* dst) const;
  void WriteRaw(uint32_t page, const uint8_t* src);  // sets the page exactly (not a program)
  bool PageProgrammed(uint32_t page) const { return m_page_state[page] != 0; }
  bool Allocated() const { return m_data != nullptr; }
  void EraseAll();
  bool SaveRaw(const std::string& path) const;
  bool LoadRaw(const std::string& path);
  // ---- contents kept in a file's own pages (sim/SimNandFile.cpp)
  // From now on the contents live in this open file (read-write): it is sized to the raw dump
  // and mapped shared, and what the device holds so far is copied into it. False, the contents
  // left where they were, when the file cannot be sized or mapped.
  bool MapFile(int fd);
  bool FileMapped() const { return m_file_mapped; }
  // Gives the storage's bytes from `offset` (a multiple of the memory page) their pages now,
  // so that a job writing there does not stop for each; safe from another thread beside the
  // device's own use (it changes no byte). Only storage that exists is touched (MakeStorage).
  void Prefault(uint64_t offset, uint64_t bytes) const;
  // The storage made now rather than on the first write.
  void MakeStorage() { EnsureStorage(); }
  // Makes the mapped file the dump SaveRaw writes: its erased pages written 0xFF through `fd`
  // (the programmed pages are in it already).
  bool WriteErased(int fd) const;
  // Lets the mapped file go, its pages with it (they are the file's): the device is left
  // erased, holding nothing.
  void ReleaseFile();

  // ---- fault injection
  void SetFactoryBad(uint32_t block);                 // spare byte 0 of pages 0 and 1 = 0x00, kept through erase
  // A target's own factory mark: these bytes at a page's byte offset (data then spare), kept
  // through erase as the part's own marks are. Answers false when they do not fit the page.
  bool SetFactoryBytes(uint32_t page, uint32_t offset, const std::vector<uint8_t>& bytes);
  void FailProgram(uint32_t block, int page = -1);    // -1: every page of the block
  void FailErase(uint32_t block);
  void SetBusyPolls(int polls);                       // every operation busy for N polls; -1 forever
  void ClearBusyFault() { m_busy_fault = -2; }
  void FlipOnRead(uint32_t page, uint32_t column, uint8_t bits);
  void SetId(const std::vector<uint8_t>& id) { m_id = id; }
  void SetOtpEntry(const std::vector<uint8_t>& sequence) { m_otp_entry = sequence; }
  void ClearFaults();

  // ---- what happened
  struct DoubleProgram {
    uint32_t page;
  };
  const std::vector<DoubleProgram>& DoublePrograms() const { return m_double_programs; }
  uint64_t ProtocolErrors() const { return m_protocol_errors; }
  const std::string& LastProtocolError() const { return m_last_error; }
  uint64_t Programs() const { return m_programs; }
  uint64_t Reads() const { return m_reads; }
  uint64_t Erases() const { return m_erases; }
  bool InOtpMode() const { return m_otp; }
  static constexpr uint32_t kOtpPages = 8;
  // Raw view of an OTP page (data then spare), and setting it exactly.
  void ReadOtpRaw(uint32_t page, uint8_t* dst) const;
  void WriteOtpRaw(uint32_t page, const uint8_t* src);

 private:
  enum State { IDLE, READ_ADDR, READ_DATA, RANDOM_ADDR, PROG_ADDR, PROG_DATA, ERASE_ADDR, ID_ADDR, ID_DATA, STATUS };
  struct Flip {
    uint32_t page, column;
    uint8_t bits;
  };

  uint8_t* PagePtr(uint32_t page);
  void EnsureStorage();
  uint8_t StatusNow() const;
  uint8_t DataOutCycle();
  // Bus trace (see above): a pending run of data cycles or status reads is written out when
  // another kind of event comes.
  enum TraceKind : char { TRACE_NONE = 0, TRACE_IN = 'I', TRACE_OUT = 'O', TRACE_STATUS = 'S' };
  void TraceEvent(char what, uint8_t value) const;
  void TraceData(TraceKind kind, const uint8_t* bytes, size_t count) const;
  void TraceStatusRead(uint8_t value) const;
  void TraceFlush() const;
  void StartBusy(int normal_polls, uint32_t us);
  void LoadPage();
  void ProgramPage();
  void EraseBlock();
  void WriteFactoryMarks(uint32_t block);
  uint32_t Row() const;
  void ProtocolError(const std::string& what);

  uint8_t* OtpPage(uint32_t page) { return m_otp_data.data() + size_t(page) * m_page_bytes; }
  const uint8_t* OtpPage(uint32_t page) const { return m_otp_data.data() + size_t(page) * m_page_bytes; }
  // The byte offset in the page register of the column the address cycles gave.
  uint32_t ColumnFromAddress() const;

  SimClock* m_clock;
  NandGeometry m_geo;
  uint32_t m_page_bytes;                     // m_geo.PageBytes()
  uint32_t m_col_mask = 0;                   // the column bits of the first two address cycles
  // The device's bytes, mapped on first write: the kernel's untouched pages cost nothing, however
  // large the device, and a job creates and drops four of them.
  struct Unmap {
    size_t bytes;
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], Unmap> m_data{nullptr, Unmap{0}};
  bool m_file_mapped = false;                // m_data is a device file's shared mapping
  std::vector<uint8_t> m_page_state;         // 0 erased, 1 programmed
  std::vector<uint8_t> m_otp_data;           // kOtpPages pages
  std::vector<uint8_t> m_reg;                // page register
  // A page read leaves the register equal to the page it read: the register then stands for
  // that page's stored bytes (or an erased page) until it is written or the page changes, so a
  // read moves each byte once, from the array to the bus. A program's set-up leaves it erased
  // the same way, filled only when the data does not cover the whole page.
  enum RegSource { REG_OWN, REG_ERASED, REG_PAGE };
  RegSource m_reg_source = REG_OWN;
  uint32_t m_reg_page = 0;                   // REG_PAGE: the page it stands for
  std::vector<uint8_t> m_erased;             // one erased page
  const uint8_t* RegData() const;
  uint8_t* RegOwn();                         // the register's own bytes, holding what it reads
  void RegDetach(uint32_t first_page, uint32_t pages);  // those pages change: the register keeps its bytes
  State m_state = IDLE;
  State m_before_status = IDLE;
  int m_addr_cycles = 0;
  uint8_t m_addr[5] = {};
  uint32_t m_col = 0;                        // byte offset in the page register
  uint32_t m_row = 0;
  uint32_t m_id_pos = 0;
  uint8_t m_status = kStatusReady | kStatusNotProtected;
  int m_busy_polls = 0;                      // status polls still answered busy; -1 forever
  bool m_busy_timed = false;                 // a normal operation also ends with simulated time
  uint64_t m_busy_end_us = 0;
  uint32_t m_started_us = 0;
  bool m_otp = false;
  size_t m_otp_progress = 0;
  std::vector<uint8_t> m_id = {0x20, 0xF1, 0x00, 0x1D};
  std::vector<uint8_t> m_otp_entry;
  int m_busy_fault = -2;                     // -2 none
  std::vector<uint8_t> m_fail_program;       // per page
  std::vector<uint8_t> m_fail_erase;         // per block
  std::vector<uint8_t> m_factory_bad;        // per block: kFactoryMark | kFactoryBytes
  struct FactoryBytes {
    uint32_t page, offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<FactoryBytes> m_factory_bytes;  // marks rewritten after every erase, in order given
  static constexpr uint8_t kFactoryMark = 1, kFactoryBytes = 2;
  std::vector<Flip> m_flips;
  std::vector<DoubleProgram> m_double_programs;
  uint64_t m_protocol_errors = 0;
  std::string m_last_error;
  uint64_t m_programs = 0, m_reads = 0, m_erases = 0;
  uint32_t m_trace_id = 0;                   // 0: no trace
  mutable TraceKind m_trace_kind = TRACE_NONE;
  mutable uint64_t m_trace_count = 0, m_trace_hash = 0;
  mutable uint8_t m_trace_status = 0;
};

}  // namespace sim
