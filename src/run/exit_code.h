// The exit codes of a run, for batch jobs.
#pragma once

namespace quorix {

enum class ExitCode {
  Normal = 0,            // also after the usage text
  ProgramCorrupted = 1,  // the program file cannot be read or fails its integrity check
  HostFileFailed = 2,    // configuration or node file cannot be opened, or a reset failed
  WrongVersion = 3,      // the configuration's version byte is not 1
  PostingFailed = 4,     // a requested netmail or packet could not be written
  ResetCancelled = 10,   // a reset with a link address that cannot be read
  // The command line cannot be carried out as given, and nothing was done:
  // a word of two dashes quorix does not know, a help word with other text
  // behind it (-html=y.html read as -h), two data files to standard output.
  // The number is the one BSD's sysexits.h gives a usage error.
  WordsRefused = 64,
  ReportFileFailed = 255,  // the report file cannot be opened or written
};

}  // namespace quorix
