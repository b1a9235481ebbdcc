// Shared pieces of the netmail and packet tests: a report file to post, a
// fixed clock, and the bytes of the FidoNet structures built from the
// format tables, field by field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/node_address.h"
#include "common/text.h"
#include "platform/buffered_file.h"
#include "test_support.h"

namespace quorix {

inline void put16(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline void putText(std::string& bytes, size_t offset, const std::string& text) {
  bytes.replace(offset, text.size(), text);
}

inline std::string serialText(uint32_t serial) {
  std::string text;
  appendHex(text, serial, 8);
  return text;
}

// A report file holding `text`, open for reading as the run leaves it.
struct ReportFixture {
  TempDir dir;
  std::unique_ptr<BufferedFile> report;
  explicit ReportFixture(const std::string& text) {
    writeText(dir.path() + "/nodestat.lst", text);
    report = std::make_unique<BufferedFile>(
        openFile(systemEnv(), dir.path() + "/nodestat.lst", OpenMode::ReadWrite, Share::Any));
  }
};

// A report of `lines` lines of 80 characters and a line end each.
inline std::string reportOfLines(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    text += line + std::string(80 - line.size(), '.') + "\n";
  }
  return text;
}

// The body text a message carries for a stretch of report text.
inline std::string asMessageText(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return text;
}

}  // namespace quorix
