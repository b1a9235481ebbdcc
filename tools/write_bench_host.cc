// Writes a host for the benchmarks: a node file of any number of records,
// quiet (no traffic), busy (traffic on every record and period) or
// tenth (busy, every tenth record having counted a message more today:
// a run a few minutes after a busy one), and optionally a netmail
// directory already holding many messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_host.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quorix-bench-host <directory> <records> quiet|busy|tenth [messages]\n");
    return 2;
  }
  std::string directory = std::filesystem::absolute(argv[1]).lexically_normal().string();
  long records = std::strtol(argv[2], nullptr, 10);
  const bool tenth = std::strcmp(argv[3], "tenth") == 0;
  const bool busy = tenth || std::strcmp(argv[3], "busy") == 0;
  long messages = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;

  quorix::sample::Host host = quorix::sample::sampleHost(directory);
  host.nodes.clear();
  if (!quorix::sample::writeHost(host, directory)) return 1;
  std::ofstream out(directory + "/zumek.nd", std::ios::binary | std::ios::trunc);
  quorix::sample::Node node;
  for (long i = 0; i < records; ++i) {
    node.address = {2, static_cast<uint16_t>(100 + i / 60000), static_cast<uint16_t>(i % 60000), 0};
    node.name = "Node number " + std::to_string(i);
    for (int s = 0; s < 8; ++s) {
      uint32_t v = busy ? static_cast<uint32_t>(i * 7 + s + 1) : 0;
      node.in.messages[s] = v;
      node.out.messages[s] = v / 2;
      node.in.bytes[s] = v * 1733u;
      node.out.bytes[s] = v * 977u;
    }
    if (tenth && i % 10 == 0) ++node.in.messages[0];
    node.in.since = node.out.since = 1766361600u;
    quorix::NodeRecord record = quorix::sample::nodeRecord(node);
    out.write(reinterpret_cast<const char*>(record.bytes.data()), 512);
  }
  out.close();
  for (long m = 1; m <= messages; ++m) {
    std::ofstream msg(host.netmailDirectory + "/" + std::to_string(m) + ".MSG", std::ios::binary);
    msg << std::string(190, '\0') << "old message\r" << '\0';
  }
  return out ? 0 : 1;
}
