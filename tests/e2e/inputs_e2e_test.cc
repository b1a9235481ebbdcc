// Every input of doc/inputs.md, walked on the real binary: each row of its
// tables holds probes (the run's words, its exit code, a text its console
// must or must not hold), and each probe runs against a fresh sample host.
// The document is the test's table, so the two cannot drift; a row without
// a probe fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace quorix {
namespace {

struct Probe {
  std::string row;   // the row's first cell, for the failure's message
  std::string text;  // the probe as written
};

// The probes of every table row of the document.
std::vector<Probe> documentProbes(std::vector<std::string>& rowsWithout) {
  std::ifstream in(std::string(QUORIX_INPUTS_DOC));
  std::vector<Probe> probes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| ", 0) != 0 || line.rfind("| input |", 0) == 0) continue;
    const size_t last = line.rfind(" | ");
    const std::string first = line.substr(2, line.find(" | ") - 2);
    const std::string cell = line.substr(last + 3);
    size_t found = 0;
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
      const size_t end = cell.find('`', at + 1);
      if (end == std::string::npos) break;
      const std::string probe = cell.substr(at + 1, end - at - 1);
      if (probe.find(" => ") != std::string::npos) {
        probes.push_back({first, probe});
        ++found;
      }
      at = end + 1;
    }
    if (found == 0) rowsWithout.push_back(first);
  }
  return probes;
}

// A probe's word with its escapes taken: \s \n \r \t \0 \xHH, and {c*N}
// for N times the character c (itself one of those escapes, or a plain one).
std::string unescaped(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '\\' && i + 1 < word.size()) {
      const char e = word[++i];
      switch (e) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x':
          out += static_cast<char>(std::stoi(word.substr(i + 1, 2), nullptr, 16));
          i += 2;
          break;
        default: out += e;
      }
      continue;
    }
    const size_t star = word.find('*', i);
    const size_t close = word.find('}', i);
    if (c == '{' && star != std::string::npos && close != std::string::npos && star < close && star <= i + 5) {
      const std::string unit = unescaped(word.substr(i + 1, star - i - 1));
      const size_t count = std::stoul(word.substr(star + 1, close - star - 1));
      for (size_t n = 0; n < count; ++n) out += unit;
      i = close;
      continue;
    }
    out += c;
  }
  return out;
}

void cutFile(const std::string& path, size_t size) { std::filesystem::resize_file(path, size); }

TEST(InputsE2E, EveryRowOfTheInventoryHolds) {
  std::vector<std::string> rowsWithout;
  const std::vector<Probe> probes = documentProbes(rowsWithout);
  ASSERT_GT(probes.size(), 40u) << "doc/inputs.md was not read";
  EXPECT_TRUE(rowsWithout.empty()) << "rows without a probe: " << ::testing::PrintToString(rowsWithout);
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.row + ": " + probe.text);
    const size_t arrow = probe.text.find(" => ");
    std::string expect = probe.text.substr(arrow + 4);
    std::string must, mustNot;
    if (const size_t at = expect.find(" !~ "); at != std::string::npos) {
      mustNot = unescaped(expect.substr(at + 4));
      expect.resize(at);
    } else if (const size_t at2 = expect.find(" ~ "); at2 != std::string::npos) {
      must = unescaped(expect.substr(at2 + 3));
      expect.resize(at2);
    }
    const int exitCode = std::stoi(expect);

    HostFixture f;
    ProcessOptions options = f.options();
    std::vector<std::string> args;
    std::istringstream words(probe.text.substr(0, arrow));
    for (std::string word; words >> word;) {
      if (word.rfind("opt:", 0) == 0) {
        writeText(f.work + "/probe.opt", unescaped(word.substr(4)));
        args.push_back("-@probe.opt");
      } else if (word.rfind("env:", 0) == 0) {
        const size_t eq = word.find('=');
        const std::string name = word.substr(4, eq - 4);
        const std::string value = unescaped(word.substr(eq + 1));
        if (value.empty()) {
          options.env.erase(name);
        } else {
          options.env[name] = value;
        }
      } else if (word.rfind("cf:cut=", 0) == 0) {
        cutFile(f.host + "/zumek.cf", std::stoul(word.substr(7)));
      } else if (word.rfind("nd:cut=", 0) == 0) {
        cutFile(f.host + "/zumek.nd", std::stoul(word.substr(7)));
      } else if (word.rfind("cf:byte=", 0) == 0) {
        const size_t colon = word.find(':', 8);
        std::string config = readText(f.host + "/zumek.cf");
        config[std::stoul(word.substr(8, colon - 8))] = static_cast<char>(std::stoi(word.substr(colon + 1)));
        writeText(f.host + "/zumek.cf", config);
      } else if (word.rfind("cf:text=", 0) == 0 || word.rfind("nd:text=", 0) == 0) {
        const std::string path = f.host + (word[0] == 'c' ? "/zumek.cf" : "/zumek.nd");
        const size_t colon = word.find(':', 8);
        const std::string text = unescaped(word.substr(colon + 1));
        std::string bytes = readText(path);
        bytes.replace(std::stoul(word.substr(8, colon - 8)), text.size(), text);
        writeText(path, bytes);
      } else if (word.rfind("ser:", 0) == 0) {
        writeText(f.host + "/quorix.ser", unescaped(word.substr(4)));
      } else if (word.rfind("lck:", 0) == 0) {
        writeText(f.host + "/quorix.lck", unescaped(word.substr(4)));
      } else if (word.rfind("dblck:", 0) == 0) {
        writeText(f.host + "/quorix.db.lck", unescaped(word.substr(6)));
      } else if (word.rfind("db:", 0) == 0) {
        writeText(f.host + "/quorix.db", unescaped(word.substr(3)));
      } else {
        args.push_back(unescaped(word));
      }
    }
    const std::string nodes = f.nodeFile();
    const ProcessResult r = f.run(args, options);
    const std::string console = r.out + r.err;
    EXPECT_EQ(r.exitCode, exitCode) << console;
    if (!must.empty()) {
      EXPECT_NE(console.find(must), std::string::npos) << console;
    }
    if (!mustNot.empty()) {
      EXPECT_EQ(console.find(mustNot), std::string::npos) << console;
    }
    // A reset that is cancelled or selects nothing changes no record.
    if (exitCode == 10) {
      EXPECT_TRUE(f.nodeFile() == nodes) << "the node file changed";
    }
  }
}

}  // namespace
}  // namespace quorix
