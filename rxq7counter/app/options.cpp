/*
 * Turns the argument list into a ParsedOptions and finds the folder the executable runs from.
 * parseOptions walks the arguments once, left to right, and returns at the first help request or
 * error, so later arguments are then not looked at. Errors and help both embed usageText, which
 * keeps the two outputs in step. No state is kept between calls.
 */
#include "app/options.h"

#include <charconv>
#include <climits>
#include <unistd.h>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace kvr {

std::string usageText(const std::string& prog, const std::string& defaultDir) {
  std::string u = "Usage of " + prog + ":\n";
  u += "  -dir string\n    \tデータフォルダ (default \"" + defaultDir + "\")\n";
  u += "  -nobrowser\n    \t起動時にブラウザを開かない\n";
  u += "  -port int\n    \tHTTPポート (既定 8765)\n";
  return u;
}

namespace {

// Takes the whole string or nothing: "80x" fails because parsing stops before the end, and a
// number beyond int64_t fails through ec. The leading '+' is skipped by hand since std::from_chars
// does not accept one.
bool parseInt(const std::string& v, int64_t& out) {
  if (v.empty()) return false;
  const char* b = v.data();
  const char* e = b + v.size();
  if (*b == '+') b++;
  if (b == e) return false;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

bool parseBool(const std::string& v, bool& out) {
  if (v == "true" || v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "True") {
    out = true;
    return true;
  }
  if (v == "false" || v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "False") {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultDir,
                           const std::string& prog) {
  ParsedOptions r;
  r.opts.Dir = defaultDir;
  // Returns a copy of r, so options read before the error stay in opts; callers must look at
  // exitStatus first.
  auto fail = [&](const std::string& msg) {
    r.err = msg + "\n" + usageText(prog, defaultDir);
    r.exitStatus = 2;
    return r;
  };
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // the first positional argument ends the options
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) break;  // "--"
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a);
    bool hasValue = false;
    std::string value;
    // Splits at the first '=' only: "-dir=/a=b" gives name "dir" and value "/a=b".
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      r.out = usageText(prog, defaultDir);
      r.exitStatus = 0;
      return r;
    }
    if (name == "nobrowser") {
      if (hasValue && !parseBool(value, r.opts.NoBrowser)) {
        return fail("invalid boolean value \"" + value + "\" for -" + name + ": parse error");
      }
      if (!hasValue) r.opts.NoBrowser = true;
      continue;
    }
    // Unknown names are refused before a value is fetched, so the error names the option itself
    // rather than a missing argument.
    if (name != "dir" && name != "port") return fail("flag provided but not defined: -" + name);
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken even when it starts with a dash, which is how "-port -5" yields
      // -5.
      value = args[++i];
    }
    if (name == "dir") {
      r.opts.Dir = value;
    } else {
      int64_t p = 0;
      if (!parseInt(value, p)) {
        return fail("invalid value \"" + value + "\" for flag -port: parse error");
      }
      // 0 or less keeps the configured port; above 65535 is no TCP port at all.
      if (p > 65535) return fail("invalid value \"" + value + "\" for flag -port: out of range");
      r.opts.Port = p;
    }
  }
  return r;
}

std::string exeDir() {
  std::string path;
#ifdef __APPLE__
  uint32_t size = 0;
  // With size 0 this call only stores the needed buffer size, terminator included.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) == 0) path = buf.c_str();
#else
  char buf[PATH_MAX];
  // readlink writes no terminator, so the path is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) path.assign(buf, static_cast<size_t>(n));
#endif
  if (path.empty()) return ".";
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/kvr-core" the slash is at 0 and an empty substring would result, hence the explicit "/".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace kvr
