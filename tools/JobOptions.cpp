// The runner's options: flags and job files read into a job plan, every value checked, and a
// job that cannot run as given refused with a message naming what is wrong.
#include "tools/JobOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace nandjob {

using json = nlohmann::ordered_json;

namespace {

// Turns option text into entries of an Options object, whether it came from the command line or
// from a job file. ApplyFlag picks the handler by flag name, and the handlers share the small
// parsers for numbers, sockets, blocks, pages and hex bytes. A job file is rewritten into the same
// flag and value strings, so both sources pass the same checks. Order matters: a later single
// value or list replaces an earlier one, while faults such as --bad or --flip add up, so the job
// file has to be applied before the flags that override it. Bad input throws BadJob, and by then
// the options may be partly changed.
const char* const kValueFlags[] = {"--job", "--scheme", "--param", "--image", "--image-format", "--sockets",
                                   "--devices", "--bad", "--mark", "--fail-program", "--fail-erase", "--flip", "--id",
                                   "--controller", "--ops", "--read-out", "--report", "--log"};

}  // namespace

// The command line asks this before it takes a value, so a flag handled in ApplyFlag must also be
// in the table or it is refused as unknown. --job is listed without a branch there, because the
// runner sets it aside and reads the file itself.
bool IsValueFlag(const std::string& flag) {
  return std::find(std::begin(kValueFlags), std::end(kValueFlags), flag) != std::end(kValueFlags);
}

ULONG ParseNumber(const std::string& text, const std::string& what) {
  // A negative decimal is the 32-bit word the host keeps for it ("QMP Partition 2 Start=-1").
  if (!text.empty() && text[0] == '-') {
    const std::string digits = text.substr(1);
    // A leading zero is refused, which rules out "-0" and "-0x10" and leaves only plain decimal
    // for the call below.
    if (digits.empty() || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
      throw BadJob(what + ": \"" + text + "\" is not a number");
    const ULONG magnitude = ParseNumber(digits, what);
    if (magnitude > 0x80000000u) throw BadJob(what + ": \"" + text + "\" is out of range");
    // Two's complement by unsigned subtraction: "-1" gives 0xFFFFFFFF, and the lowest value,
    // "-2147483648", gives 0x80000000.
    return ULONG(0u - magnitude);
  }
  // A bare "0x" is too short to count as hex, so it falls to the decimal check and is refused for
  // its x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    throw BadJob(what + ": \"" + text + "\" is not a number");
  // strtoull reports overflow only through errno and does not clear it on success, so an old
  // ERANGE would refuse a good number. The second test below catches values that fit 64 bits but
  // not 32.
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || v > 0xFFFFFFFFull) throw BadJob(what + ": \"" + text + "\" is out of range");
  return ULONG(v);
}

namespace {

// A number out of range also answers false, so ApplyParam keeps it as text. The empty name is
// harmless because the message is dropped.
bool IsNumber(const std::string& text) {
  try {
    ParseNumber(text, "");
    return true;
  } catch (const BadJob&) {
    return false;
  }
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  // getline gives no item after a final separator. Adding the empty one makes "1,2," three items,
  // so the parser of the items refuses the last one instead of missing it. Empty text still gives
  // no items.
  if (!text.empty() && text.back() == sep) out.push_back("");
  return out;
}

// The 1 to 4 range is what lets the handlers index faults with s - 1.
int ParseSocket(const std::string& text, const std::string& what) {
  const ULONG s = ParseNumber(text, what);
  if (s < 1 || s > 4) throw BadJob(what + ": socket " + text + " is not 1 to 4");
  return int(s);
}

uint32_t ParseBlock(const std::string& text, const std::string& what) {
  const ULONG b = ParseNumber(text, what);
  if (b >= sim::SimNand::kBlocks) throw BadJob(what + ": block " + text + " is beyond the device (1024 blocks)");
  return b;
}

uint32_t ParsePage(const std::string& text, const std::string& what) {
  const ULONG p = ParseNumber(text, what);
  if (p >= sim::SimNand::kPagesPerBlock) throw BadJob(what + ": page " + text + " is beyond the block (64 pages)");
  return p;
}

// "S:rest" split into the socket and the fields after it; `fields` counts what must follow.
std::vector<std::string> SocketFields(const std::string& text, const std::string& what, size_t min, size_t max, int* socket) {
  std::vector<std::string> f = Split(text, ':');
  // The count is checked before f[0] is read, since empty text splits into nothing. With min 1 and
  // max 2, "3:1:4" passes as a socket and two fields.
  if (f.size() < 1 + min || f.size() > 1 + max) throw BadJob(what + ": \"" + text + "\" is malformed");
  *socket = ParseSocket(f[0], what);
  f.erase(f.begin());
  return f;
}

void ApplyBad(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--bad", 1, 1, &s);
  for (const auto& b : Split(f[0], ',')) o.plan.faults[s - 1].factory_bad.push_back(ParseBlock(b, "--bad"));
}

// Reads bytes in the order written and keeps leading zeros, which a number would lose: "20DA" and
// "0x20DA" both give 0x20, 0xDA. An odd count of digits is refused, because the last byte would be
// half given.
std::vector<uint8_t> ParseHexBytes(const std::string& text, const std::string& what, size_t max) {
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string hex = prefixed ? text.substr(2) : text;
  if (hex.empty() || hex.size() % 2 || hex.size() > 2 * max || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw BadJob(what + ": \"" + text + "\" is not 1 to " + std::to_string(max) + " bytes in hex");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

void ApplyMark(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--mark", 4, 4, &s);
  const uint32_t block = ParseBlock(f[0], "--mark"), page = ParsePage(f[1], "--mark");
  const ULONG offset = ParseNumber(f[2], "--mark");
  // This check must come before the subtraction below, which is unsigned and would wrap for an
  // offset past the page. At offset 2111 just one byte still fits.
  if (offset >= sim::SimNand::kPageBytes) throw BadJob("--mark: offset " + f[2] + " is beyond the page (2112 bytes)");
  std::vector<uint8_t> bytes = ParseHexBytes(f[3], "--mark", sim::SimNand::kPageBytes);
  if (bytes.size() > sim::SimNand::kPageBytes - offset)
    throw BadJob("--mark: " + std::to_string(bytes.size()) + " bytes at offset " + f[2] + " run past the page (2112 bytes)");
  o.plan.faults[s - 1].marks.push_back({block, page, offset, std::move(bytes)});
}

void ApplyFailProgram(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--fail-program", 1, 2, &s);
  // Page -1 stands for every page of the block, used when the text names none.
  o.plan.faults[s - 1].fail_program.push_back(
      {ParseBlock(f[0], "--fail-program"), f.size() > 1 ? int(ParsePage(f[1], "--fail-program")) : -1});
}

void ApplyFailErase(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--fail-erase", 1, 1, &s);
  o.plan.faults[s - 1].fail_erase.push_back(ParseBlock(f[0], "--fail-erase"));
}

void ApplyFlip(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--flip", 4, 4, &s);
  const ULONG offset = ParseNumber(f[2], "--flip");
  if (offset >= sim::SimNand::kPageBytes) throw BadJob("--flip: offset " + f[2] + " is beyond the page (2112 bytes)");
  const ULONG mask = ParseNumber(f[3], "--flip");
  // A zero mask would flip nothing, and a mask above 0xFF would lose bits in the cast to one byte.
  if (mask == 0 || mask > 0xFF) throw BadJob("--flip: mask " + f[3] + " is not 1 to 0xFF");
  o.plan.faults[s - 1].flips.push_back({ParseBlock(f[0], "--flip"), ParsePage(f[1], "--flip"), offset, uint8_t(mask)});
}

void ApplyId(Options& o, const std::string& v) {
  int s;
  auto f = SocketFields(v, "--id", 1, 1, &s);
  std::vector<uint8_t> id;
  // Only the hex parsing is inside the try, so a bad socket keeps its own message while bad bytes
  // get one that speaks of an ID.
  try {
    id = ParseHexBytes(f[0], "--id", 8);
  } catch (const BadJob&) {
    throw BadJob("--id: \"" + f[0] + "\" is not an ID in hex bytes");
  }
  // Assigned, not appended: a second --id for the same socket replaces the first.
  o.plan.faults[s - 1].id = id;
}

void ApplyParam(Options& o, const std::string& v) {
  // The first = splits, so a value may contain more of them but a name cannot.
  const size_t eq = v.find('=');
  if (eq == std::string::npos || eq == 0) throw BadJob("--param: \"" + v + "\" is not NAME=VALUE");
  const std::string name = v.substr(0, eq), value = v.substr(eq + 1);
  if (IsNumber(value)) {
    o.plan.values[name] = ParseNumber(value, "--param " + name);
    // A name lives in one map only. Erasing it from the other lets the last setting win even when
    // it changes from text to number or back.
    o.plan.strings.erase(name);
  } else {
    o.plan.strings[name] = value;
    o.plan.values.erase(name);
  }
}

void ApplySockets(Options& o, const std::string& v) {
  // The list replaces the default or an earlier one. Repeats are dropped and the order is kept, so
  // "2,1,2" gives 2, 1.
  o.plan.sockets.clear();
  for (const auto& s : Split(v, ',')) {
    const int n = ParseSocket(s, "--sockets");
    if (std::find(o.plan.sockets.begin(), o.plan.sockets.end(), n) == o.plan.sockets.end()) o.plan.sockets.push_back(n);
  }
}

void ApplyOps(Options& o, const std::string& v) {
  // Replaces the whole list. Unlike sockets, repeated operations stay, each in its place.
  o.plan.ops.clear();
  for (const auto& op : Split(v, ',')) {
    if (!sim::KnownOperation(op)) throw BadJob("--ops: unknown operation \"" + op + "\"");
    o.plan.ops.push_back(op);
  }
}

void ApplyController(Options& o, const std::string& v) {
  if (!sim::ControllerVersion(v, nullptr)) throw BadJob("--controller: unknown variant \"" + v + "\"");
  o.plan.controller = v;
}

}  // namespace

// The final message must keep its opening words "unknown option", because ApplyJobText recognizes
// an unknown key by them.
void ApplyFlag(Options& o, const std::string& flag, const std::string& v) {
  if (flag == "--scheme") o.plan.scheme = ParseNumber(v, "--scheme");
  else if (flag == "--param") ApplyParam(o, v);
  else if (flag == "--image") o.image_path = v;
  else if (flag == "--image-format") {
    if (v != "raw" && v != "data") throw BadJob("--image-format: \"" + v + "\" is neither raw nor data");
    o.image_format = v;
  } else if (flag == "--sockets") ApplySockets(o, v);
  else if (flag == "--devices") o.devices = v, o.devices_given = true;
  else if (flag == "--bad") ApplyBad(o, v);
  else if (flag == "--mark") ApplyMark(o, v);
  else if (flag == "--fail-program") ApplyFailProgram(o, v);
  else if (flag == "--fail-erase") ApplyFailErase(o, v);
  else if (flag == "--flip") ApplyFlip(o, v);
  else if (flag == "--id") ApplyId(o, v);
  else if (flag == "--controller") ApplyController(o, v);
  else if (flag == "--ops") ApplyOps(o, v);
  else if (flag == "--read-out") o.read_out = v;
  else if (flag == "--report") o.report = v;
  else if (flag == "--log") o.log = v;
  else throw BadJob("unknown option " + flag + " (--help lists them)");
}

// A job file holds the flags' values under their names without the dashes.
void ApplyJobFile(Options& o, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadJob("--job: cannot read " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  ApplyJobText(o, text.str(), path);
}

void ApplyJobText(Options& o, const std::string& content, const std::string& path) {
  json j;
  try {
    j = json::parse(content);
  } catch (const json::exception& e) {  // a syntax error, or a number beyond every type
    throw BadJob("--job: " + path + " is not valid JSON: " + e.what());
  }
  if (!j.is_object()) throw BadJob("--job: " + path + " must hold a JSON object");
  // Brings a JSON value back to the text a flag would have, so the number 60 and the string "60"
  // are read alike. Negative numbers, fractions, booleans and null are refused; a negative value
  // has to be written as a string, such as "-1".
  auto text = [&](const json& v, const std::string& key) -> std::string {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return std::to_string(v.get<int64_t>());
    throw BadJob("--job: " + path + ": \"" + key + "\" must be a string or a number");
  };
  auto list = [&](const json& v, const std::string& key) -> std::vector<std::string> {
    std::vector<std::string> out;
    if (v.is_array())
      for (const auto& e : v) out.push_back(text(e, key));
    else
      out.push_back(text(v, key));
    return out;
  };
  // Makes one comma-separated value from an array, so [1, 3] becomes "1,3", while a plain string
  // "1,3" passes through unchanged.
  auto joined = [&](const json& v, const std::string& key) {
    std::string s;
    for (const auto& e : list(v, key)) s += (s.empty() ? "" : ",") + e;
    return s;
  };
  // The ordered JSON type keeps the keys as written, so when two keys set the same parameter the
  // later one in the file wins.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    if (key == "params") {
      if (!v.is_object()) throw BadJob("--job: " + path + ": \"params\" must be an object");
      // The pair is joined again as NAME=VALUE and split at the first =, so it gets the same
      // number or text decision as --param.
      for (auto p = v.begin(); p != v.end(); ++p) ApplyParam(o, p.key() + "=" + text(p.value(), p.key()));
    } else if (key == "quiet") {
      if (!v.is_boolean()) throw BadJob("--job: " + path + ": \"quiet\" must be true or false");
      o.quiet = v.get<bool>();
    } else if (key == "sockets" || key == "ops") {
      ApplyFlag(o, "--" + key, joined(v, key));
    } else if (key == "bad" || key == "mark" || key == "fail_program" || key == "fail_erase" || key == "flip" || key == "id" ||
               key == "param") {
      std::string flag = "--" + key;
      std::replace(flag.begin(), flag.end(), '_', '-');
      // Each array element is applied as a flag of its own, the way a repeated flag on the command
      // line is; joining them with commas would break the S:B forms.
      for (const auto& e : list(v, key)) ApplyFlag(o, flag, e);
    } else {
      std::string flag = "--" + key;
      std::replace(flag.begin(), flag.end(), '_', '-');
      if (flag == "--job" || flag == "--help" || flag == "--list-schemes" || flag == "--quiet")
        throw BadJob("--job: " + path + ": \"" + key + "\" cannot be given in a job file");
      try {
        ApplyFlag(o, flag, text(v, key));
      } catch (const BadJob& e) {
        // Only the unknown-option message is reworded, to name the key as the file spells it.
        // Errors about a value go on unchanged.
        if (std::string(e.what()).rfind("unknown option", 0) == 0)
          throw BadJob("--job: " + path + ": unknown key \"" + key + "\"");
        throw;
      }
    }
  }
}

}  // namespace nandjob
