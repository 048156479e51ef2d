#include "E2EKit.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace e2e {

Bytes ImagePage(const Bytes& img, uint32_t block, uint32_t page) {
  const uint8_t* p = img.data() + block * kBlockBytes + size_t(page) * kPage;
  return Bytes(p, p + kPage);
}

std::set<uint32_t> UsedBlocks(const Bytes& img) {
  std::set<uint32_t> used;
  for (uint32_t b = 0; b < img.size() / kBlockBytes; ++b)
    if (std::any_of(img.begin() + long(b * kBlockBytes), img.begin() + long((b + 1) * kBlockBytes),
                    [](uint8_t v) { return v != 0xFF; }))
      used.insert(b);
  return used;
}

Device Placed(const std::vector<long>& image_of, const std::set<uint32_t>& bad) {
  Device d;
  d.bad = bad;
  for (uint32_t b = 0; b < image_of.size(); ++b)
    if (image_of[b] >= 0) {
      EXPECT_FALSE(bad.count(b)) << "the reference puts data on bad block " << b;
      d.holds[b] = uint32_t(image_of[b]);
    }
  return d;
}

PageSource PagesOf(const Bytes& img) {
  return [&img](uint32_t block, uint32_t page, uint8_t* out) {
    if (size_t(block + 1) * kBlockBytes > img.size()) {
      std::fill(out, out + kPage, 0xFF);
      return;
    }
    const uint8_t* p = img.data() + block * kBlockBytes + size_t(page) * kPage;
    std::copy(p, p + kPage, out);
  };
}

Bytes ReadPage(const sim::SimNand& dev, uint32_t page) {
  Bytes out(kPage);
  dev.ReadRaw(page, out.data());
  return out;
}

std::string FirstDifference(const Bytes& got, const Bytes& want) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
  return "";
}

void ExpectDevice(const sim::SimNand& dev, const Device& want, const Bytes& img, const std::string& who) {
  ExpectDevice(dev, want, PagesOf(img), who);
}

void ExpectDevice(const sim::SimNand& dev, const Device& want, const PageSource& img, const std::string& who) {
  const Bytes erased(kPage, 0xFF);
  for (uint32_t d = 0; d < kBlocks; ++d) {
    const auto held = want.holds.find(d);
    for (uint32_t p = 0; p < kPages; ++p) {
      const uint32_t abs = d * kPages + p;
      const Bytes got = ReadPage(dev, abs);
      Bytes expect = erased;
      std::string what = "erased";
      if (want.kept.count(d)) {
        expect = want.kept.at(d)[p];
        what = "kept as it was";
      } else if (want.bad.count(d)) {
        if (p < 2) expect[kMain] = 0x00;  // the factory mark
        what = "erased with its factory mark";
      } else if (held != want.holds.end()) {
        const uint32_t rel = held->second * kPages + p;
        if (want.erased_pages.count(rel)) {
          what = "erased (left out)";
        } else if (want.pages.count(rel)) {
          expect = want.pages.at(rel);
          what = "the built page of image block " + std::to_string(held->second);
        } else {
          img(held->second, p, expect.data());
          what = "image block " + std::to_string(held->second);
        }
      }
      ASSERT_TRUE(got == expect) << who << " block " << d << " page " << p << " should be " << what << "; "
                                 << FirstDifference(got, expect);
    }
  }
}

NandjobRun::NandjobRun(std::vector<std::string> args, const Bytes& img, const std::set<uint32_t> bad[4]) {
  char tmpl[] = "/tmp/nandjob-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir = tmpl;
  devices = dir + "/devices";
  report = dir + "/report.json";
  const std::string image = dir + "/image.raw";
  jobimage::WriteFile(image, img);
  args.insert(args.begin(), "--quiet");
  args.insert(args.end(), {"--devices", devices, "--image", image, "--report", report});
  nandjob::AddBad(args, bad);
  outcome = nandjob::Run(args);
  exit_code = outcome.exit_code;
}

NandjobRun::~NandjobRun() {
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

nlohmann::json NandjobRun::Report() const {
  std::ifstream in(report);
  if (!in) return nullptr;
  return nlohmann::json::parse(in, nullptr, false);
}

const sim::SimNand& Outcome::Device(int socket) const {
  if (m_prog_p) return sim::DeviceOfSocket(*m_prog_p, socket);
  return *m_loaded[socket - 1];
}

void Outcome::ExpectEverySocket(const std::function<e2e::Device(int socket)>& reference) const {
  for (int s = 1; s <= 4; ++s) {
    const std::string who = job().name + (run ? " nandjob" : "") + " Skt" + std::to_string(s);
    if (!m_prog_p && !m_loaded[s - 1]) {
      ADD_FAILURE() << who << ": no device file";
      continue;
    }
    ExpectDevice(Device(s), reference(s), job().source ? job().source : PagesOf(job().image), who);
  }
}

void Outcome::ExpectEverySocket(const e2e::Device (&reference)[4]) const {
  ExpectEverySocket([&](int s) { return reference[s - 1]; });
}

void Outcome::ExpectNoOperationError() const {
  if (run) {
    EXPECT_EQ(run->exit_code, 0) << job().name << ": " << run->outcome.err;
    ASSERT_TRUE(report.is_object()) << job().name << ": no report";
    for (const auto& op : report["operations"]) EXPECT_TRUE(op["error"].is_null()) << job().name << ": " << op.dump();
    return;
  }
  for (const auto& o : result.ops) EXPECT_FALSE(o.error) << job().name << " " << o.op << ": " << o.code << " " << o.message;
}

void Outcome::ExpectRefusedAtSetUp(ULONG code, const std::string& message) const {
  ASSERT_TRUE(run) << job().name << ": not played through nandjob";
  EXPECT_EQ(run->exit_code, 2) << job().name << ": " << run->outcome.err;
  ASSERT_TRUE(report.is_object()) << job().name << ": no report";
  bool found = false;
  for (const auto& op : report["operations"])
    if (!op["error"].is_null()) {
      found = true;
      EXPECT_EQ(op["error"]["code"], code) << job().name;
      EXPECT_EQ(op["error"]["message"], message) << job().name;
    }
  EXPECT_TRUE(found) << job().name << ": no operation error";
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(std::filesystem::exists(run->Device(s))) << job().name << " Skt" << s;
}

void Outcome::ExpectSockets(const std::function<bool(int socket)>& passed) const {
  for (int s = 1; s <= 4; ++s) {
    const std::vector<uint32_t> bad(job().bad[s - 1].begin(), job().bad[s - 1].end());
    if (run) {
      ASSERT_TRUE(report.is_object() && report["sockets"].size() == 4u) << job().name << ": no sockets in the report";
      const auto& js = report["sockets"][size_t(s - 1)];
      EXPECT_EQ(js["socket"], s);
      EXPECT_EQ(js["passed"].get<bool>(), passed(s)) << job().name << " Skt" << s;
      EXPECT_EQ(js["bad_blocks"].get<std::vector<uint32_t>>(), bad) << job().name << " Skt" << s;
    } else {
      ASSERT_EQ(result.sockets.size(), 4u) << job().name;
      const sim::SocketResult& got = result.sockets[size_t(s - 1)];
      EXPECT_EQ(got.passed, passed(s)) << job().name << " Skt" << s;
      EXPECT_EQ(got.bad_blocks, std::vector<ULONG>(bad.begin(), bad.end())) << job().name << " Skt" << s;
    }
  }
}

void Outcome::ExpectOneSocketFailedAlone(int socket, const std::string& line) const {
  ASSERT_TRUE(run) << job().name << ": not played through nandjob";
  EXPECT_EQ(run->exit_code, 1) << job().name << ": " << run->outcome.err;
  ASSERT_TRUE(report.is_object()) << job().name << ": no report";
  for (const auto& op : report["operations"]) EXPECT_TRUE(op["error"].is_null()) << job().name << ": " << op.dump();
  ExpectSockets([&](int s) { return s != socket; });
  bool logged = false;
  for (const auto& l : report["event_log"]) logged = logged || l == line;
  EXPECT_TRUE(logged) << job().name << ": no event-log line \"" << line << "\"";
}

std::vector<std::string> Outcome::LinesStarting(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const auto& l : result.event_log)
    if (l.compare(0, prefix.size(), prefix) == 0) lines.push_back(l);
  return lines;
}

void Outcome::ExpectNoDoublePrograms() const {
  ASSERT_NE(m_prog_p, nullptr);
  for (auto& d : m_prog_p->nand) EXPECT_TRUE(d.DoublePrograms().empty()) << job().name;
}

sim::JobPlan PlanOf(const Case& c) {
  sim::JobPlan plan;
  plan.scheme = c.scheme;
  plan.values = c.values;
  for (const auto& t : c.strings) plan.strings[t.first] = t.second;
  plan.image = c.image;
  if (!c.ops.empty()) plan.ops = c.ops;
  if (c.source) {
    plan.image_bytes = uint64_t(c.source_blocks) * kBlockBytes;
    // The host reads the image as a byte stream: pages made one at a time as it goes.
    plan.image_source = [source = c.source](uint64_t offset, uint8_t* dst, size_t len) {
      Bytes page(kPage);
      uint64_t cached = ~uint64_t(0);
      for (size_t n = 0; n < len; ++n) {
        const uint64_t at = offset + n, index = at / kPage;
        if (index != cached) {
          source(uint32_t(index / kPages), uint32_t(index % kPages), page.data());
          cached = index;
        }
        dst[n] = page[at % kPage];
      }
    };
  }
  for (int s = 0; s < 4; ++s) plan.faults[s].factory_bad.assign(c.bad[s].begin(), c.bad[s].end());
  return plan;
}

Outcome RunSchemeJob(const Case& c, sim::SimProgrammer& prog) {
  Outcome o;
  o.m_job_p = &c;
  o.m_prog_p = &prog;
  o.result = sim::SimJob(prog).Run(PlanOf(c));
  return o;
}

Outcome RunSchemeJob(const Case& c) {
  Outcome o;
  o.m_job_p = &c;
  char scheme[16];
  std::snprintf(scheme, sizeof scheme, "0x%lx", static_cast<unsigned long>(c.scheme));
  std::vector<std::string> args = {"--scheme", scheme};
  for (const auto& v : c.values) args.insert(args.end(), {"--param", v.first + "=" + std::to_string(v.second)});
  args.insert(args.end(), c.args.begin(), c.args.end());
  o.run = std::make_shared<NandjobRun>(args, c.image, c.bad);
  EXPECT_FALSE(o.run->dir.empty()) << c.name << ": no folder for the run";
  o.report = o.run->Report();
  for (int s = 1; s <= 4; ++s) {
    auto dev = std::make_shared<sim::SimNand>();
    if (dev->LoadRaw(o.run->Device(s))) o.m_loaded[s - 1] = dev;
  }
  return o;
}

}  // namespace e2e
