// The runner's options: what flags and job files give, read into a job plan.
#pragma once
#include <stdexcept>
#include <string>

#include "sim/SimJob.h"

namespace nandjob {

// A job that cannot run as given: exit code 2 with the message.
struct BadJob : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  sim::JobPlan plan;
  std::string image_path, image_format = "raw", devices, read_out, report, log;
  bool quiet = false;
  bool devices_given = false;
};

// A flag that takes a value ("--scheme", ...).
bool IsValueFlag(const std::string& flag);
// A number as the runner reads one: decimal, 0x hex, or a negative decimal as its 32-bit word.
ULONG ParseNumber(const std::string& text, const std::string& what);
// One flag with its value; BadJob names what is wrong.
void ApplyFlag(Options& o, const std::string& flag, const std::string& value);
// A job file holds the flags' values under their names without the dashes; `path` names it in
// messages.
void ApplyJobFile(Options& o, const std::string& path);
void ApplyJobText(Options& o, const std::string& content, const std::string& path);

}  // namespace nandjob
