// quorix: the Node Traffic Report of a ZUMEK FidoNet host.
#include <string>
#include <vector>

#include "platform/env.h"
#include "run/integrity_check.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  quorix::Env& env = quorix::systemEnv();
  if (!quorix::programFileIntact(env, env.programPath())) {
    env.console().err("quorix: program file is corrupted\n");
    return static_cast<int>(quorix::ExitCode::ProgramCorrupted);
  }
  std::vector<std::string> args(argv, argv + argc);
  return static_cast<int>(quorix::runQuorix(args, env));
}
