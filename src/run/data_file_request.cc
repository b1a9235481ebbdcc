/*
 * Recognises the data file words and turns the settled ones into requests; one table sets both the
 * words known and the order of the requests.
 */
#include "run/data_file_request.h"

#include <iterator>

namespace quorix {
namespace {

struct DataFileKind {
  std::string_view word;
  DataFormat format;
};
constexpr DataFileKind kDataFileKinds[] = {
    {"--csv", DataFormat::Csv},
    {"--json", DataFormat::Json},
    {"--html", DataFormat::Html},
};

}  // namespace

std::optional<DataFileRequest> readDataFileWord(std::string_view word) {
  for (const DataFileKind& kind : kDataFileKinds) {
    if (word.substr(0, kind.word.size()) != kind.word) continue;
    std::string_view rest = word.substr(kind.word.size());
    // The prefix test lets "--csvx" through and this line drops it; "--csv" and "--csv=" both give
    // an empty name, and "--json=-" gives "-".
    if (!rest.empty() && rest[0] != '=') continue;
    return DataFileRequest{kind.format, std::string(kind.word), std::string(rest.empty() ? rest : rest.substr(1))};
  }
  return std::nullopt;
}

std::vector<DataFileRequest> dataFileRequests(const InputAccount& account) {
  std::vector<DataFileRequest> requests;
  for (const DataFileKind& kind : kDataFileKinds) {
    const InputEntry* decider = account.decider(kind.word);
    // A word that decides its field but was not applied asks for no file.
    if (decider == nullptr || !decider->applied()) continue;
    if (std::optional<DataFileRequest> request = readDataFileWord(decider->word)) {
      requests.push_back(std::move(*request));
    }
  }
  return requests;
}

}  // namespace quorix
