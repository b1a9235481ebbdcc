// The data files a run is asked for: --csv=FILE, --json=FILE and
// --html=FILE. Like --help they are whole words, matched exactly anywhere
// on the command line, and they may also stand as lines of an option
// file; the option parsers read them, account for them with their doubts
// (a name its line may have cut), and resolve the applied ones into
// requests, which the data files are opened from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/input_account.h"

namespace quorix {

enum class DataFormat { Csv, Json, Html };

// The name that sends a data file to standard output (--json=-).
inline constexpr char kStandardOutputName[] = "-";

struct DataFileRequest {
  DataFormat format = DataFormat::Csv;
  std::string field;  // the kind's word, "--csv": the field it decides
  std::string name;   // the file's name behind "="; empty when none was given
};

// The request `word` makes when it is --csv, --json or --html, alone or
// with "=FILE"; none for any other word.
std::optional<DataFileRequest> readDataFileWord(std::string_view word);
inline bool isDataFileWord(std::string_view word) { return readDataFileWord(word).has_value(); }

// The data files the settled account asks for: of each kind, the word
// that decides its field when that word was applied, in the order csv,
// json, html.
std::vector<DataFileRequest> dataFileRequests(const InputAccount& account);

}  // namespace quorix
