// The floor a whole job is measured against: one plain process that reads an image once and
// writes four device files from it, each the image's bytes followed by erased (0xFF) bytes up to
// a device's size. No model, no checks: only the bytes a job must read and write.
//
// usage: process_floor IMAGE FOLDER   (writes FOLDER/socket1.nand .. socket4.nand)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/RawFile.h"
#include "sim/SimNand.h"

using sim::WriteAll;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: process_floor IMAGE FOLDER\n", stderr);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0) {
    std::perror(argv[1]);
    return 2;
  }
  int out[4];
  for (int s = 0; s < 4; ++s) {
    const std::string path = std::string(argv[2]) + "/socket" + std::to_string(s + 1) + ".nand";
    out[s] = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out[s] < 0) {
      std::perror(path.c_str());
      return 2;
    }
  }
  // A block at a time, as a job moves its image.
  const size_t chunk = size_t(sim::SimNand::kPageBytes) * sim::SimNand::kPagesPerBlock;
  std::vector<uint8_t> buf(chunk);
  uint64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), chunk);
    if (n < 0) return 2;
    if (n == 0) break;
    for (int s = 0; s < 4; ++s)
      if (!WriteAll(out[s], buf.data(), size_t(n))) return 2;
    done += uint64_t(n);
  }
  std::memset(buf.data(), 0xFF, chunk);
  while (done < sim::SimNand::kDeviceBytes) {
    const size_t n = size_t(std::min<uint64_t>(chunk, sim::SimNand::kDeviceBytes - done));
    for (int s = 0; s < 4; ++s)
      if (!WriteAll(out[s], buf.data(), n)) return 2;
    done += n;
  }
  for (int s = 0; s < 4; ++s)
    if (::close(out[s]) != 0) return 2;
  ::close(in);
  return 0;
}
