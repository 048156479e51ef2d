// Whole reads and writes on a file descriptor: the loops that short transfers need.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace sim {

inline bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

inline bool ReadAll(int fd, uint8_t* bytes, size_t count) {
  while (count) {
    const ssize_t n = ::read(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

// `count` bytes from byte `at` of the file, the file position left alone.
inline bool ReadAt(int fd, uint8_t* bytes, uint64_t count, uint64_t at) {
  while (count) {
    const ssize_t n = ::pread(fd, bytes, size_t(count), off_t(at));
    if (n <= 0) return false;
    bytes += n, count -= uint64_t(n), at += uint64_t(n);
  }
  return true;
}

// `count` bytes to byte `at` of the file, the file position left alone.
inline bool WriteAt(int fd, const uint8_t* bytes, uint64_t count, uint64_t at) {
  while (count) {
    const ssize_t n = ::pwrite(fd, bytes, size_t(count), off_t(at));
    if (n <= 0) return false;
    bytes += n, count -= uint64_t(n), at += uint64_t(n);
  }
  return true;
}

}  // namespace sim
