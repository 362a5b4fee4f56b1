// The command line of kvr-core: -dir, -port, -nobrowser (single dash or double; a value after a
// space or "="; the boolean bare or =true / =false). -h / -help prints the usage (status 0); an
// unknown option or a bad value prints the offending option and the usage on standard error
// (status 2). Parsing stops at the first argument that is not an option, or after "--".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

struct Options {
  std::string Dir;
  int64_t Port = 0;  // > 0 replaces the configured port in memory
  bool NoBrowser = false;
};

struct ParsedOptions {
  Options opts;
  int exitStatus = -1;  // >= 0: end the process with it after printing out / err
  std::string out;      // for standard output
  std::string err;      // for standard error
};

// args without the program name; defaultDir is shown in the usage.
ParsedOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultDir,
                           const std::string& prog);

std::string usageText(const std::string& prog, const std::string& defaultDir);

// The folder of the running executable (absolute), or "." when the platform cannot tell.
std::string exeDir();

}  // namespace kvr
