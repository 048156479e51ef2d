// nandjob: plays the host for one job on the simulated programmer, as a production programmer
// would, and leaves the programmed devices behind as raw device files.
//
// Without arguments it runs a demo job: four sockets with a few factory bad blocks, a generated
// image, erase + blank check + program + verify with "Skip Bad Blocks".
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/RawFile.h"
#include "sim/SimJob.h"
#include "tools/JobOptions.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

using nandjob::ApplyFlag;
using nandjob::ApplyJobFile;
using nandjob::BadJob;
using nandjob::Options;

const char kUsage[] =
    "usage: nandjob [options]\n"
    "  --job FILE             JSON job file (flags below override it)\n"
    "  --scheme N             \"Bad block handling type\" (decimal or 0x hex; default 1)\n"
    "  --param NAME=VALUE     a named job parameter (repeatable; numbers decimal, -decimal or 0x hex,\n"
    "                         else text)\n"
    "  --image FILE           raw image: pages of 2112 bytes (2048 data + 64 spare)\n"
    "  --image-format raw|data  data: pages of 2048 bytes, spare filled with 0xFF\n"
    "  --sockets 1,2,3,4      user socket numbers in the job (default all)\n"
    "  --devices DIR          device files socket1.nand .. socket4.nand (created erased when absent;\n"
    "                         default: a new temporary set)\n"
    "  --bad S:B[,B...]       factory bad blocks written into a device file being created\n"
    "  --mark S:B:P:OFFSET:HEX  a target's own factory mark: these bytes (hex) at byte OFFSET of\n"
    "                         block B page P (data then spare) of a device file being created, kept\n"
    "                         through erase (e.g. 2:5:0:2096:00 marks spare byte 48 of block 5)\n"
    "  --fail-program S:B[:P] program fails on socket S, block B (page P, default every page)\n"
    "  --fail-erase S:B       erase fails on socket S, block B\n"
    "  --flip S:B:P:OFFSET:MASK  bits flipped when socket S reads block B page P at byte OFFSET\n"
    "  --id S:HEX             socket S answers this ID (bytes in hex, e.g. 20F1001D or 0x20F1001D)\n"
    "  --controller standard|tsop16|accelerated|rd  FPGA variant (default accelerated)\n"
    "  --ops LIST             operations in order (default erase,blankcheck,program,verify;\n"
    "                         also idcheck, read)\n"
    "  --read-out FILE        the image a read operation brings back\n"
    "  --report FILE          the job's result as JSON\n"
    "  --log FILE             the event log and the socket summary\n"
    "  --list-schemes         the registered bad-block schemes\n"
    "  --param-names          with --list-schemes: each scheme's job parameters\n"
    "  --no-stream            on the rd controller, run the walk without streaming from mass storage\n"
    "  --quiet                no progress, no event log on stdout\n"
    "  --version              the program's name and version\n"
    "  --help                 this text\n"
    "exit code: 0 every socket in the job passed, 1 some socket failed, 2 bad job (nothing run, or\n"
    "refused by the system at set-up or for a parameter; no device file touched)\n";

std::vector<uint8_t> DemoImage() {
  // 24 blocks; each page carries its number, and the spare its complement.
  const size_t pages = 24 * sim::SimNand::kPagesPerBlock;
  std::vector<uint8_t> image(pages * sim::SimNand::kPageBytes);
  for (size_t p = 0; p < pages; ++p) {
    uint8_t* page = image.data() + p * sim::SimNand::kPageBytes;
    for (uint32_t i = 0; i < sim::SimNand::kPageData; ++i) page[i] = uint8_t(p + i / 256);
    for (uint32_t i = 0; i < sim::SimNand::kPageSpare; ++i) page[sim::SimNand::kPageData + i] = 0xFF;
  }
  return image;
}

// The image stays in its file; the host reads the windows it hands over from there, each with
// one read.
void OpenImage(const Options& o, sim::JobPlan* plan) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(o.image_path, ec);
  const int fd = ::open(o.image_path.c_str(), O_RDONLY | O_CLOEXEC);
  auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
    if (*f >= 0) ::close(*f);
    delete f;
  });
  if (ec || fd < 0) throw BadJob("--image: cannot read " + o.image_path + ": " + std::strerror(errno ? errno : ENOENT));
  const bool data = o.image_format == "data";
  const uint64_t page_in = data ? sim::SimNand::kPageData : sim::SimNand::kPageBytes;
  if (size % page_in) {
    const uint64_t other = data ? sim::SimNand::kPageBytes : sim::SimNand::kPageData;
    throw BadJob("--image: " + o.image_path + " holds " + std::to_string(size) + " bytes, not a whole number of " +
                 std::to_string(page_in) + "-byte pages (--image-format " + o.image_format + ")" +
                 (size % other ? std::string() : "; --image-format " + std::string(data ? "raw" : "data") +
                                                     " would fit (" + std::to_string(other) + "-byte pages)"));
  }
  const uint64_t pages = uint64_t(size) / page_in;
  if (pages > sim::SimNand::kPages)
    throw BadJob("--image: " + o.image_path + " holds " + std::to_string(size) + " bytes, more than the device's " +
                 std::to_string(uint64_t(sim::SimNand::kPages) * page_in) + " in " + o.image_format + " pages");
  const std::string path = o.image_path;
  const uint64_t file_bytes = size;
  // Bytes past the file's end read erased; so does the spare of data pages, which have none.
  plan->image_source = [file, path, data, file_bytes](uint64_t offset, uint8_t* dst, size_t len) {
    if (!data) {
      const uint64_t n = offset < file_bytes ? std::min<uint64_t>(len, file_bytes - offset) : 0;
      if (!sim::ReadAt(*file, dst, n, offset)) throw std::runtime_error("cannot read " + path);
      std::memset(dst + n, 0xFF, len - size_t(n));
      return;
    }
    const uint64_t page = sim::SimNand::kPageBytes, data_bytes = sim::SimNand::kPageData;
    const uint64_t first = offset / page, last = (offset + len + page - 1) / page;
    const uint64_t from = std::min(first * data_bytes, file_bytes), to = std::min(last * data_bytes, file_bytes);
    std::vector<uint8_t> in(to - from);
    if (!sim::ReadAt(*file, in.data(), in.size(), from)) throw std::runtime_error("cannot read " + path);
    std::memset(dst, 0xFF, len);
    for (uint64_t p = first; p < last; ++p) {
      const uint64_t lo = std::max(offset, p * page), hi = std::min(offset + len, p * page + data_bytes);
      const uint64_t at = (p - first) * data_bytes + (lo - p * page);
      if (lo >= hi || at >= in.size()) continue;
      std::memcpy(dst + (lo - offset), in.data() + at, size_t(std::min(hi - lo, in.size() - at)));
    }
  };
  plan->image_bytes = pages * sim::SimNand::kPageBytes;
}

std::string DevicePath(const std::string& dir, int socket) {
  return (fs::path(dir) / ("socket" + std::to_string(socket) + ".nand")).string();
}

// Loads the device files that exist; answers which sockets' devices are new.
std::vector<bool> LoadDevices(sim::SimProgrammer& prog, const Options& o) {
  std::vector<bool> fresh(4, true);
  for (int s = 1; s <= 4; ++s) {
    const std::string path = DevicePath(o.devices, s);
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size != sim::SimNand::kDeviceBytes)
      throw BadJob("--devices: " + path + " holds " + (ec ? std::string("unreadable") : std::to_string(size)) +
                   " bytes, a device file holds " + std::to_string(sim::SimNand::kDeviceBytes));
    if (!sim::DeviceOfSocket(prog, s).LoadRaw(path)) throw BadJob("--devices: cannot read " + path);
    fresh[size_t(s - 1)] = false;
    if (!o.plan.faults[s - 1].factory_bad.empty())
      throw BadJob("--bad: " + path + " exists; factory bad blocks go only into a device file being created");
    if (!o.plan.faults[s - 1].marks.empty())
      throw BadJob("--mark: " + path + " exists; factory marks go only into a device file being created");
  }
  return fresh;
}

// Written whole to a temporary file first, so that a failure never leaves half a file.
bool WriteAtomic(const std::string& path, const std::function<bool(const std::string&)>& write) {
  const std::string tmp = path + ".tmp";
  if (!write(tmp)) {
    std::remove(tmp.c_str());
    return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) std::remove(tmp.c_str());
  return !ec;
}

// A new folder of the job's own for the devices, when none is given.
bool MakeTempFolder(std::string* path) {
  char dir[] = "/tmp/nandjob-XXXXXX";
  if (!mkdtemp(dir)) return false;
  *path = dir;
  return true;
}

// Each socket's device file in the making: an unnamed file in the device folder that holds the
// device's contents from the start (its mapping is the device's storage), given the device
// file's name only when the job has ended well enough to write devices. So a device file is
// whole or untouched however the job ends, and no second copy of a device is written at the
// end. Where the folder or its file system gives no such file, the device is kept in memory and
// saved when the job ends, as before.
class DeviceFiles {
 public:
  DeviceFiles(sim::SimProgrammer& prog, Options& o) : m_prog(prog), m_o(o) {
    if (!MakeFolder() || !RoomForDevices()) return;
    for (int s = 1; s <= 4; ++s) {
      File& f = m_files[s - 1];
      f.fd = ::open(m_o.devices.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (f.fd < 0) {  // no unnamed files here: a temporary name, removed unless the job ends
        f.named = DevicePath(m_o.devices, s) + ".tmp";
        f.fd = ::open(f.named.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (f.fd < 0) f.named.clear();
      }
      if (f.fd >= 0 && !sim::DeviceOfSocket(m_prog, s).MapFile(f.fd)) Close(f);
    }
  }
  ~DeviceFiles() { Discard(); }
  DeviceFiles(const DeviceFiles&) = delete;
  DeviceFiles& operator=(const DeviceFiles&) = delete;

  bool FolderReady() const { return m_folder_ready; }

  // Writes the four device files side by side; answers for each socket whether it was written.
  std::vector<bool> Commit() {
    bool ok[4] = {};  // one element per writer (a vector<bool> packs them into shared words)
    std::vector<std::thread> writers;
    for (int s = 1; s <= 4; ++s)
      writers.emplace_back([this, s, &ok] { ok[s - 1] = CommitOne(s); });
    for (auto& w : writers) w.join();
    m_made.clear();
    return std::vector<bool>(ok, ok + 4);
  }

  // Nothing is written: the files made for the job go, and the folders it made.
  void Discard() {
    for (File& f : m_files) Close(f);
    for (auto d = m_made.rbegin(); d != m_made.rend(); ++d) {
      std::error_code ec;
      fs::remove(*d, ec);
    }
    m_made.clear();
  }

 private:
  struct File {
    int fd = -1;
    std::string named;  // the temporary name, where the file is not unnamed
  };

  // The folder, made now if the job may write into it; the folders made are removed unless
  // the devices are written.
  bool MakeFolder() {
    if (!m_o.devices_given) {
      if (!MakeTempFolder(&m_o.devices)) return false;
      m_made.push_back(m_o.devices);
      return m_folder_ready = true;
    }
    std::error_code ec;
    std::vector<fs::path> missing;
    for (fs::path p = fs::absolute(m_o.devices, ec); !ec && !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    if (ec) return false;
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
      if (!fs::create_directory(*p, ec) || ec) return false;
      m_made.push_back(*p);
    }
    return m_folder_ready = fs::is_directory(m_o.devices, ec);
  }

  // A page of a mapped file that its file system has no room for stops the process, so the
  // devices go into files only where the four of them fit; elsewhere the memory copies are
  // saved at the end and a full folder is reported as before.
  bool RoomForDevices() const {
    struct statvfs fsinfo;
    return ::statvfs(m_o.devices.c_str(), &fsinfo) == 0 &&
           uint64_t(fsinfo.f_bavail) * fsinfo.f_frsize >= 4 * sim::SimNand::kDeviceBytes;
  }

  void Close(File& f) {
    if (f.fd >= 0) ::close(f.fd);
    if (!f.named.empty()) std::remove(f.named.c_str());
    f.fd = -1;
    f.named.clear();
  }

  bool CommitOne(int s) {
    const std::string path = DevicePath(m_o.devices, s);
    sim::SimNand& dev = sim::DeviceOfSocket(m_prog, s);
    File& f = m_files[s - 1];
    // The mapping goes here, beside the others, rather than one after the other at the end.
    if (dev.FileMapped() && dev.WriteErased(f.fd) && Name(f, path)) return dev.ReleaseFile(), true;
    Close(f);
    return WriteAtomic(path, [&](const std::string& tmp) { return dev.SaveRaw(tmp); });
  }

  // The finished file takes the device file's name in one step.
  bool Name(File& f, const std::string& path) {
    if (f.named.empty()) {
      f.named = path + ".tmp";
      const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
      std::remove(f.named.c_str());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, f.named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        f.named.clear();
        return false;
      }
    }
    std::error_code ec;
    fs::rename(f.named, path, ec);
    if (ec) return false;
    f.named.clear();
    Close(f);
    return true;
  }

  sim::SimProgrammer& m_prog;
  Options& m_o;
  File m_files[4];
  std::vector<fs::path> m_made;  // folders made for the job, outermost first
  bool m_folder_ready = false;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  return WriteAtomic(path, [&](const std::string& tmp) {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
  });
}

std::string Chomp(const std::string& line) {
  return (!line.empty() && line.back() == '\n') ? line.substr(0, line.size() - 1) : line;
}

json Report(const sim::JobResult& r) {
  json j;
  j["scheme"] = {{"id", r.scheme_id}, {"name", r.scheme_name}};
  j["operations"] = json::array();
  for (const auto& o : r.ops)
    j["operations"].push_back({{"op", o.op},
                               {"result", o.result},
                               {"error", o.error ? json{{"code", o.code},
                                                        {"message", o.message},
                                                        {"source", o.source},
                                                        {"line", o.line},
                                                        {"log_before", o.log_before}}
                                                  : json(nullptr)}});
  j["sockets"] = json::array();
  for (const auto& s : r.sockets) {
    json stopped = nullptr;  // the operation that left this socket unfinished
    if (s.enabled && !s.passed && !s.failed && r.stop_op >= 0) {
      const sim::OpResult& o = r.ops[size_t(r.stop_op)];
      stopped = {{"op", o.op}, {"result", o.result}, {"code", o.error ? json(o.code) : json(nullptr)},
                 {"message", o.message}, {"log_before", o.log_before}};
    }
    j["sockets"].push_back({{"socket", s.socket},
                            {"enabled", s.enabled},
                            {"passed", s.passed},
                            {"failed_op", s.failed ? json(s.failed_op) : json(nullptr)},
                            {"fail_block", s.fail_block >= 0 ? json(s.fail_block) : json(nullptr)},
                            {"fail_page", s.fail_page >= 0 ? json(s.fail_page) : json(nullptr)},
                            {"bad_blocks", s.bad_blocks},
                            {"stopped_by", stopped}});
  }
  j["text_for_number"] = json::array();
  for (const auto& t : r.text_for_number) j["text_for_number"].push_back({{"name", t.first}, {"text", t.second}});
  j["event_log"] = r.event_log;
  j["simulated_time_us"] = r.sim_time_ns / 1000;
  return j;
}

void ListSchemes(bool param_names) {
  for (int i = 0; i < BadBlockMgr::NumBBSchemes(); ++i) {
    BadBlockMgr::BB_QUERY_FUNC q = BadBlockMgr::BBSchemeAt(i);
    void* id = nullptr;
    const char* name = nullptr;
    if (!q || !q(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) || !BadBlockMgr::BBSchemeGetName(q, &name)) continue;
    std::printf("%5lu (0x%lX)  %s\n", (unsigned long)reinterpret_cast<uintptr_t>(id),
                (unsigned long)reinterpret_cast<uintptr_t>(id), name ? name : "");
    if (!param_names) continue;
    for (const BBParamDecl* d : BadBlockMgr::SchemeParams(q))
      std::printf("               \"%s\"%s\n", d->m_name, d->m_mandatory ? " (mandatory)" : "");
  }
}

int Run(int argc, char** argv) {
  Options o;
  std::vector<std::pair<std::string, std::string>> flags;
  std::string job_file;
  bool no_stream = false;
  bool param_names = false;
  for (int i = 1; i < argc; ++i) param_names = param_names || std::string(argv[i]) == "--param-names";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("nandjob %s\n", NANDJOB_VERSION);
      return 0;
    }
    if (a == "--list-schemes") {
      ListSchemes(param_names);
      return 0;
    }
    if (a == "--param-names") continue;
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (a == "--no-stream") {
      no_stream = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) throw BadJob("unexpected argument \"" + a + "\" (--help lists the options)");
    std::string flag = a, value;
    const size_t eq = a.find('=');
    if (eq != std::string::npos) flag = a.substr(0, eq);
    if (!nandjob::IsValueFlag(flag))
      throw BadJob("unknown option " + flag + " (--help lists them)");
    if (eq != std::string::npos) {
      value = a.substr(eq + 1);
    } else {
      if (i + 1 >= argc) throw BadJob(a + " needs a value");
      value = argv[++i];
    }
    if (flag == "--job")
      job_file = value;
    else
      flags.emplace_back(flag, value);
  }
  if (param_names) throw BadJob("--param-names goes with --list-schemes");
  const bool demo = argc == 1;
  if (!job_file.empty()) ApplyJobFile(o, job_file);
  for (const auto& f : flags) ApplyFlag(o, f.first, f.second);
  if (no_stream) o.plan.values["Disable Rapid-Drive"] = 1;
  if (demo) {
    o.plan.faults[0].factory_bad = {7};
    o.plan.faults[1].factory_bad = {2, 3, 20};
    o.plan.faults[2].factory_bad = {100};
  }

  if (sim::SchemeName(o.plan.scheme).empty())
    throw BadJob("--scheme: no scheme has the number " + std::to_string(o.plan.scheme) + " (--list-schemes lists them)");
  if (o.image_path.empty())
    o.plan.image = DemoImage();
  else
    OpenImage(o, &o.plan);

  if (o.devices_given) {
    std::error_code ec;
    if (fs::exists(o.devices, ec) && !fs::is_directory(o.devices, ec)) throw BadJob("--devices: " + o.devices + " is not a folder");
  }

  sim::SimProgrammer prog;
  DeviceFiles files(prog, o);
  const std::vector<bool> fresh = LoadDevices(prog, o);
  sim::SimJob job(prog);
  const bool progress = !o.quiet && isatty(2);
  if (progress)
    job.SetProgress([](const std::string& op, uint64_t done, uint64_t total) {
      if (total) std::fprintf(stderr, "\r%s: %3u%%", op.c_str(), unsigned(std::min<uint64_t>(100, done * 100 / total)));
    });
  const sim::JobResult r = job.Run(o.plan, fresh);
  if (progress) std::fputs("\r               \r", stderr);

  // A job the system refused touched no device: it is reported, and no device file is written.
  std::string refusal;
  if (r.refused) refusal = "the system refused the job at set-up: " + sim::StopReason(r.ops.front());
  else if (!r.text_for_number.empty())
    refusal = "--param \"" + r.text_for_number[0].first + "\": the job asks a number, not \"" + r.text_for_number[0].second + "\"";
  int rc = !refusal.empty() ? 2 : r.AllPassed() ? 0 : 1;

  // The devices, then what the job brought back and said.
  if (refusal.empty()) {
    std::error_code ec;
    // The folder is made before the job where it can be, with the devices' files in it.
    if (!files.FolderReady()) {
      if (!o.devices_given) {
        if (!MakeTempFolder(&o.devices))
          throw BadJob(std::string("cannot make a temporary device folder: ") + std::strerror(errno));
      } else if (fs::create_directories(o.devices, ec), ec || !fs::is_directory(o.devices)) {
        throw BadJob("--devices: cannot make the folder " + o.devices);
      }
    }
    const std::vector<bool> written = files.Commit();
    for (int s = 1; s <= 4; ++s)
      if (!written[size_t(s - 1)]) {
        std::fprintf(stderr, "nandjob: cannot write %s\n", DevicePath(o.devices, s).c_str());
        rc = 2;
      }
    if (!o.read_out.empty() && !WriteFile(o.read_out, std::string(r.read_out.begin(), r.read_out.end()))) {
      std::fprintf(stderr, "nandjob: cannot write %s\n", o.read_out.c_str());
      rc = 2;
    }
  }
  std::string summary;
  if (refusal.empty())
    for (const auto& s : r.sockets) summary += sim::SocketLine(r, s) + "\n";
  if (!o.quiet) {
    std::printf("scheme %lu (0x%lX) %s; devices in %s\n", (unsigned long)r.scheme_id, (unsigned long)r.scheme_id,
                r.scheme_name.c_str(), refusal.empty() ? o.devices.c_str() : "(none written)");
    std::printf("event log:\n");
    for (const auto& l : r.event_log) std::printf("  %s\n", Chomp(l).c_str());
  }
  // Errors go to standard output with the log, or alone to standard error when quiet.
  for (const auto& op : r.ops)
    if (op.error) std::fprintf(o.quiet ? stderr : stdout, "%s\n", sim::StopReason(op).c_str());
  std::fputs(summary.c_str(), stdout);
  if (!o.log.empty()) {
    std::string text;
    for (const auto& l : r.event_log) text += Chomp(l) + "\n";
    if (!WriteFile(o.log, text + summary)) {
      std::fprintf(stderr, "nandjob: cannot write %s\n", o.log.c_str());
      rc = 2;
    }
  }
  if (!o.report.empty() && !WriteFile(o.report, Report(r).dump(2) + "\n")) {
    std::fprintf(stderr, "nandjob: cannot write %s\n", o.report.c_str());
    rc = 2;
  }
  if (!refusal.empty()) std::fprintf(stderr, "nandjob: %s\n", refusal.c_str());
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const BadJob& e) {
    std::fprintf(stderr, "nandjob: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nandjob: %s\n", e.what());
    return 2;
  }
}
