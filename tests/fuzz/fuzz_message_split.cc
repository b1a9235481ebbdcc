// Report text of any bytes through both message writers' splitting: the
// bodies of the parts, in order, are the report with nothing lost or
// repeated (as message text: line ends as "\r", 0x01 as "@", NUL dropped,
// "SEEN-BY:" at a line start defused), every part is a whole message, and
// the part numbers and notices follow the parts.
#include <cstdlib>
#include <vector>

#include "fido/netmail_writer.h"
#include "fido/packet_writer.h"
#include "fuzz_input.h"
#include "interop/fido_readers.h"
#include "memory_env.h"
#include "platform/path.h"

namespace {

using namespace quorix;

const std::string kPid = kPidLine;
const std::string kFrom = "\r ...continued from previous msg\r\r";
const std::string kNext = "\rcontinued in next msg...\r";

std::string asMessageText(std::string_view report) {
  std::string out;
  for (char c : report) {
    if (c == '\0') continue;
    out += c == '\n' ? '\r' : c == '\x01' ? '@' : c;
  }
  return out;
}

std::string undoDefusing(std::string text) {
  for (size_t at = text.find("SEEN+BY:"); at != std::string::npos; at = text.find("SEEN+BY:", at + 1)) {
    text[at + 4] = '-';
  }
  return text;
}

// The body of part `part` of `parts` between its kludges and its end.
std::string body(const std::string& text, size_t part, size_t parts, const std::string& end) {
  size_t pid = text.find(kPid);
  if (pid == std::string::npos) std::abort();
  std::string rest = text.substr(pid + kPid.size());
  if (part >= 2) {
    if (rest.compare(0, kFrom.size(), kFrom) != 0) std::abort();
    rest.erase(0, kFrom.size());
  }
  if (rest.size() < end.size() || rest.compare(rest.size() - end.size(), end.size(), end) != 0) std::abort();
  rest.erase(rest.size() - end.size());
  if (part < parts) {
    if (rest.size() < kNext.size() || rest.compare(rest.size() - kNext.size(), kNext.size(), kNext) != 0) std::abort();
    rest.erase(rest.size() - kNext.size());
  }
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int16_t splits[] = {0, 1, 2, -1, 16, 3};
  int16_t splitKb = splits[input.byte() % 6];
  std::string report(input.rest().substr(0, 6000));
  if (splitKb == 0 && report.size() > 1500) report.resize(1500);  // one part per piece
  const std::string expected = undoDefusing(asMessageText(report));

  MemoryEnv env;
  env.directories = {".", "/net", "/out"};
  env.files["./r"] = std::make_shared<std::string>(report);
  setClock(env.fakeClock, 2026, 12, 22, 14, 25, 36, 47);
  SerialSource serials(env.clock());
  BufferedFile reportFile(openFile(env, "./r", OpenMode::ReadWrite, Share::Any));

  NetmailRequest netmail;
  netmail.directory = "/net";
  netmail.destination = {2, 240, 5, 1};
  netmail.origin = {2, 240, 1, 0};
  netmail.fromName = kProgramIdentification;
  netmail.toName = "Sysop";
  netmail.subject = "node_stats";
  netmail.splitKb = splitKb;
  struct : PostingProgress {
    void creatingNetmail() override {}
    void creatingPacket() override {}
    void netmailLockNotUsed(const Status&) override {}
  } progress;
  if (!writeNetmail(env, reportFile, netmail, serials, progress).status.ok()) std::abort();
  // Part n is message n + 1: number 1 stays free for a tosser's mark.
  auto message = [](size_t part) { return "/net/" + netmailFileName(static_cast<int>(part) + 1); };
  size_t parts = 0;
  while (env.files.count(message(parts + 1))) ++parts;
  if (parts == 0 || env.files.size() != parts + 1) std::abort();  // nothing temporary left behind
  std::string bodies;
  for (size_t part = 1; part <= parts; ++part) {
    std::string msg = env.text(message(part));
    std::string subject = msg.substr(72, msg.find('\0', 72) - 72);
    if (subject != (part == 1 ? "node stats" : "node stats [part " + std::to_string(part) + "]")) std::abort();
    bodies += body(msg.substr(190), part, parts, std::string("\r\r--- \r") + '\0');
  }
  if (undoDefusing(bodies) != expected) std::abort();

  EchomailRequest echo;
  echo.destination = netmail.destination;
  echo.origin = netmail.origin;
  echo.fromName = kProgramIdentification;
  echo.toName = "*.*";
  echo.subject = "node_stats";
  echo.areaTag = "traffic";
  echo.splitKb = splitKb;
  echo.originText = "an_origin";
  std::unique_ptr<Packet> packet;
  if (!createPacket(packet, env, "/out", echo.destination, echo.origin).ok()) std::abort();
  if (!packet) std::abort();
  if (!writePacketMessages(env, reportFile, *packet, echo, serials).ok()) std::abort();
  if (!closePacket(env, *packet).ok()) std::abort();
  interop::PacketFile read;
  if (!interop::readPacket(env.text("/out/" + packetFileName(env.fakeClock.seconds)), read) || !read.ended)
    std::abort();
  // Pieces of 98 characters here, of 148 in the netmail: the parts may differ.
  parts = read.messages.size();
  bodies.clear();
  for (size_t part = 1; part <= parts; ++part) {
    const std::string& text = read.messages[part - 1].text;
    if (text.rfind("AREA:TRAFFIC\r\x01MSGID: 2:240/1.0 ", 0) != 0) std::abort();
    const std::string& subject = read.messages[part - 1].subject;
    if (subject != (part == 1 ? "node stats" : "node stats [part " + std::to_string(part) + "]")) std::abort();
    bodies += body(text, part, parts, "--- \r * Origin: an origin (2:240/1.0)\rSEEN-BY: 240/1\r\x01PATH: 240/1\r");
  }
  if (undoDefusing(bodies) != expected) std::abort();
  return 0;
}
