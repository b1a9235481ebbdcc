// The report's data files beside the text report, as the run's requests
// (run/data_file_request.h) ask for them. Each file is written from the
// nodes the text report lists, under a temporary name beside it, and
// replaces the file of its name only when complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/node_file.h"
#include "host/output_guard.h"
#include "host/record_handoff.h"
#include "platform/env.h"
#include "platform/pending_file.h"
#include "report/data_fields.h"
#include "run/data_file_request.h"
#include "run/held_file.h"

namespace quorix {

// The files are formatted on a thread of their own, beside the text
// report, from the nodes it lists, and each file's text is written on a
// thread of its own; finish() waits for them.
class DataFiles {
 public:
  DataFiles() = default;
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;
  ~DataFiles();

  // Starts every data file of `requests` in a temporary file; one named
  // "-" is held in memory for standard output. A request
  // without a name, a name that is refused (a file `guard` protects, one
  // named twice, not a regular file) or a file that cannot be created is
  // kept as the file's failure. Each name is added to `guard`.
  void open(Env& env, const std::vector<DataFileRequest>& requests, OutputGuard& guard,
            const DataReportContext& context);
  bool empty() const { return outputs_.empty(); }
  // A node the text report lists: the record `file` handed out last.
  void node(RecordView record, NodeFile& file);
  // Ends every file and moves it into place when `publish` is set, or
  // removes it. Returns every file's failure, in the order of the kinds;
  // none when every file was written.
  std::vector<Status> finish(Env& env, bool publish);
  // The directories the data files were written in (each once).
  std::vector<std::string> directories() const;

 private:
  // Formats the nodes of every batch into each file, on the files' thread.
  void formatBatches();
  // Ends the batches and waits for the thread to format what it was given.
  void stopFormatting();
  // Has the system drop what it holds of the files the data files are to
  // replace, on a thread of its own while the report is written.
  void dropReplacedPages(Env& env);
  void waitReplacedPages();

  struct Output {
    std::string path;
    PendingFile pending;
    std::unique_ptr<BufferedFile> front;  // the text, handed to the pending file's writer
    std::unique_ptr<DataReport> report;
    Status status;
    // Standard output's file ("-"): its stream, and the held text in front.
    std::unique_ptr<File> console;
    HeldFile* held = nullptr;  // owned by `front`
  };
  void openStandardOutput(Env& env, DataFormat format, const DataReportContext& context, const OutputGuard& guard,
                          Output& output);
  void finishStandardOutput(Output& output, bool publish);
  std::vector<Output> outputs_;
  RecordHandoff records_;  // the listed nodes, on their way to the formatting thread
  std::thread formatter_;  // none where a thread cannot be had: nodes are formatted at once
  // The old files' pages are dropped by the system beside the scan; the
  // rename that replaces a file would free them on the run's way.
  std::thread replacedPages_;  // none where a thread cannot be had: they stay
};

}  // namespace quorix
