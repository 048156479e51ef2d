// A device's contents kept in a file: the raw dump's own pages, so that a job's pages are
// written once, into the file that is left behind.
#include <sys/mman.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/RawFile.h"
#include "sim/SimNand.h"

namespace sim {

namespace {

bool AllErased(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    if (w != ~uint64_t(0)) return false;
  }
  for (; i < count; ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

}  // namespace

bool SimNand::SaveRaw(const std::string& path) const {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const uint32_t ppb = m_geo.pages_per_block;
  std::vector<uint8_t> chunk(size_t(m_geo.BlockBytes()));
  bool ok = true;
  for (uint32_t b = 0; b < m_geo.blocks && ok; ++b) {
    for (uint32_t p = 0; p < ppb; ++p) ReadRaw(b * ppb + p, chunk.data() + size_t(p) * m_page_bytes);
    ok = WriteAll(fd, chunk.data(), chunk.size());
  }
  return ::close(fd) == 0 && ok;
}

bool SimNand::LoadRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && uint64_t(st.st_size) == m_geo.DeviceBytes();
  // A block at a time; all-0xFF pages are erased and cost no storage.
  const uint32_t ppb = m_geo.pages_per_block;
  std::vector<uint8_t> chunk(size_t(m_geo.BlockBytes()));
  for (uint32_t b = 0; b < m_geo.blocks && ok; ++b) {
    if (!(ok = ReadAll(fd, chunk.data(), chunk.size()))) break;
    for (uint32_t p = 0; p < ppb; ++p) {
      const uint8_t* page = chunk.data() + size_t(p) * m_page_bytes;
      if (AllErased(page, m_page_bytes))
        m_page_state[b * ppb + p] = 0;
      else
        WriteRaw(b * ppb + p, page);
    }
  }
  ::close(fd);
  return ok;
}

bool SimNand::MapFile(int fd) {
  const size_t bytes = size_t(m_geo.DeviceBytes());
  if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) return false;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  uint8_t* file = static_cast<uint8_t*>(p);
  // Only the programmed pages mean anything; erased ones are written when the file is finished.
  if (m_data)
    for (uint32_t page = 0; page < m_geo.Pages(); ++page)
      if (m_page_state[page])
        std::memcpy(file + uint64_t(page) * m_page_bytes, m_data.get() + uint64_t(page) * m_page_bytes, m_page_bytes);
  m_data = std::unique_ptr<uint8_t[], Unmap>(file, Unmap{bytes});
  m_file_mapped = true;
  return true;
}

void SimNand::Prefault(uint64_t offset, uint64_t bytes) const {
  // A hint only: where the kernel cannot, the pages come when they are first written.
  const uint64_t end = std::min<uint64_t>(offset + bytes, m_geo.DeviceBytes());
  if (m_data && offset < end) ::madvise(m_data.get() + offset, size_t(end - offset), MADV_POPULATE_WRITE);
}

void SimNand::ReleaseFile() {
  if (!m_file_mapped) return;
  RegDetach(0, m_geo.Pages());
  // Without recency the kernel drops the mapping's pages without marking each one used first.
  ::madvise(m_data.get(), size_t(m_geo.DeviceBytes()), MADV_RANDOM);
  ::madvise(m_data.get(), size_t(m_geo.DeviceBytes()), MADV_DONTNEED);
  m_data.reset();
  m_file_mapped = false;
  std::fill(m_page_state.begin(), m_page_state.end(), 0);
}

bool SimNand::WriteErased(int fd) const {
  if (!m_file_mapped) return false;
  // Runs of erased pages, a buffer of 0xFF at a time: the file's holes are filled as a plain
  // write fills them, without first being mapped and zeroed.
  static const std::vector<uint8_t> erased(size_t(1) << 20, 0xFF);
  const uint32_t pages = m_geo.Pages();
  for (uint32_t page = 0; page < pages;) {
    if (m_page_state[page]) {
      ++page;
      continue;
    }
    uint32_t end = page;
    while (end < pages && !m_page_state[end]) ++end;
    const uint64_t stop = uint64_t(end) * m_page_bytes;
    for (uint64_t at = uint64_t(page) * m_page_bytes; at < stop; at += erased.size())
      if (!WriteAt(fd, erased.data(), std::min<uint64_t>(erased.size(), stop - at), at)) return false;
    page = end;
  }
  return true;
}

}  // namespace sim
