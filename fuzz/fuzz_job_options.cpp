// The runner's reading of job files and flags: any input either becomes a plan or is refused with
// the runner's own message; no other exception, no crash.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "tools/JobOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  nandjob::Options o;
  const uint8_t mode = in.Byte();
  try {
    if (mode & 1) {
      // Lines "--flag value": flags as the command line gives them, "--param" values included.
      const std::string text = in.Rest();
      size_t pos = 0;
      while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t sp = line.find(' ');
        const std::string flag = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (nandjob::IsValueFlag(flag) && flag != "--job") nandjob::ApplyFlag(o, flag, value);
      }
    } else {
      nandjob::ApplyJobText(o, in.Rest(), "fuzz.json");
    }
  } catch (const nandjob::BadJob&) {
  }
  return 0;
}
