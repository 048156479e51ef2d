// The end-to-end tests' kit: one job case played whole (through sim::SimJob on a test's
// programmer, or through the nandjob binary on new device files), and every socket's device
// compared byte for byte (main + spare) with what a scheme's reference says it must hold.
// Scheme-specific layouts stay in each scheme's *Reference.h; they fill a Device here.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "JobImage.h"
#include "sim/SimJob.h"
#include "sim/SimNand.h"
#include "tools/Nandjob.h"

namespace e2e {

const uint32_t kPage = sim::SimNand::kPageBytes;
const uint32_t kMain = sim::SimNand::kPageData;
const uint32_t kPages = sim::SimNand::kPagesPerBlock;
const uint32_t kBlocks = sim::SimNand::kBlocks;
const size_t kBlockBytes = size_t(kPage) * kPages;

using Bytes = std::vector<uint8_t>;

using jobimage::Image;

Bytes ImagePage(const Bytes& img, uint32_t block, uint32_t page);
// Blocks of an image that hold data (not all erased).
std::set<uint32_t> UsedBlocks(const Bytes& img);

// One socket's device as the job must leave it.
struct Device {
  std::set<uint32_t> bad;                  // factory bad: erased but for their marks
  std::map<uint32_t, uint32_t> holds;      // device block -> image block it carries
  // By image page (image block x pages per block + page), wherever its block went:
  std::map<uint32_t, Bytes> pages;         // pages the scheme builds, exact bytes
  std::set<uint32_t> erased_pages;         // pages the scheme leaves erased
  std::map<uint32_t, std::vector<Bytes>> kept = {};  // device blocks as they were, page for page
};

// A device from a placement: per device block the image block it holds (-1: erased), factory
// bad blocks erased but for their marks; a placement on a bad block fails the test.
Device Placed(const std::vector<long>& image_of, const std::set<uint32_t>& bad);

// An image page by its block and page, for images generated where they are read; blocks past
// the image read erased.
using PageSource = std::function<void(uint32_t block, uint32_t page, uint8_t* out)>;
PageSource PagesOf(const Bytes& img);

Bytes ReadPage(const sim::SimNand& dev, uint32_t page);
std::string FirstDifference(const Bytes& got, const Bytes& want);
// Every page of the device against the expectation; the first difference fails the test.
void ExpectDevice(const sim::SimNand& dev, const Device& want, const PageSource& img, const std::string& who);
void ExpectDevice(const sim::SimNand& dev, const Device& want, const Bytes& img, const std::string& who);

// One job through the runner binary: the image written to a file, factory bad blocks per socket
// on new device files. The folder (devices/, report.json) is removed when the run goes.
struct NandjobRun {
  NandjobRun(std::vector<std::string> args, const Bytes& img, const std::set<uint32_t> bad[4]);
  ~NandjobRun();
  NandjobRun(const NandjobRun&) = delete;
  NandjobRun& operator=(const NandjobRun&) = delete;
  std::string Device(int socket) const { return devices + "/socket" + std::to_string(socket) + ".nand"; }
  nlohmann::json Report() const;  // null when there is none

  std::string dir, devices, report;
  nandjob::Outcome outcome;
  int exit_code = -1;
};

// One job: the scheme, its named parameters, the image and the factory bad blocks per socket.
struct Case {
  std::string name;                     // leads every failure message
  ULONG scheme = 1;
  std::map<std::string, ULONG> values;  // named numeric job parameters
  Bytes image;
  std::set<uint32_t> bad[4];            // by user socket - 1
  std::vector<std::string> args;        // through nandjob: further arguments
  std::vector<std::string> ops = {};    // through SimJob: the operations (empty: the plan's own)
  // Or an image of `source_blocks` blocks generated page by page (through SimJob only).
  PageSource source = nullptr;
  uint32_t source_blocks = 0;
  // Text job parameters (through SimJob; through nandjob they are --param arguments).
  std::map<std::string, std::string> strings = {};
};

// What a played job left: the result (through SimJob) or the run and its report (through
// nandjob), and the four devices.
class Outcome {
 public:
  sim::JobResult result;  // through SimJob
  std::shared_ptr<NandjobRun> run;  // through nandjob
  nlohmann::json report;

  const sim::SimNand& Device(int socket) const;  // user socket 1-4
  // Every socket's device against its reference, by user socket (1-4).
  void ExpectEverySocket(const std::function<e2e::Device(int socket)>& reference) const;
  void ExpectEverySocket(const e2e::Device (&reference)[4]) const;
  // No operation reported an error (the job's result, or the report's operations).
  void ExpectNoOperationError() const;
  // Through nandjob: the system refused the job at set-up: exit 2, the report holding an
  // operation error with this code and message, and no device file written.
  void ExpectRefusedAtSetUp(ULONG code, const std::string& message) const;
  // Every socket's pass and the bad blocks its scan found (from the result or the report).
  void ExpectSockets(const std::function<bool(int socket)>& passed) const;
  // Through nandjob: the job ran with no operation error and exit 1, every socket but `socket`
  // passed, and the event log holds `line`, the one that says why that socket failed.
  void ExpectOneSocketFailedAlone(int socket, const std::string& line) const;
  // The event log's lines that start with `prefix`, in order (through SimJob).
  std::vector<std::string> LinesStarting(const std::string& prefix) const;
  // No page of any device was programmed twice (through SimJob).
  void ExpectNoDoublePrograms() const;

  const Case& job() const { return *m_job_p; }

 private:
  friend Outcome RunSchemeJob(const Case&, sim::SimProgrammer&);
  friend Outcome RunSchemeJob(const Case&);
  const Case* m_job_p = nullptr;  // the played case, which outlives its outcome
  sim::SimProgrammer* m_prog_p = nullptr;
  std::shared_ptr<sim::SimNand> m_loaded[4];
};

// The plan of a case for sim::SimJob.
sim::JobPlan PlanOf(const Case& c);
// The case through sim::SimJob on the programmer's devices as they are.
Outcome RunSchemeJob(const Case& c, sim::SimProgrammer& prog);
// The case through the nandjob binary on new device files (its values as --param NAME=VALUE).
Outcome RunSchemeJob(const Case& c);

}  // namespace e2e
