/*
 * Checks the option parser through a table of command lines, then the usage text and the
 * executable's folder. Each table row runs parseOptions with the same default folder, and its
 * expected exit status selects which fields are compared. The expected folder, port and browser
 * values therefore matter only in rows that go on.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(Options, Table) {
  struct Case {
    std::vector<std::string> args;
    int exit;          // -1: go on
    std::string dir;   // expected when going on
    int64_t port;
    bool noBrowser;
    std::string errHas;  // part of standard error
  };
  // Differs from every folder given in the rows, so a result equal to it shows that the default
  // was kept.
  const std::string def = "/opt/kvr/data";
  const Case cases[] = {
      {{}, -1, def, 0, false, ""},
      {{"-dir", "/d", "-port", "9000", "-nobrowser"}, -1, "/d", 9000, true, ""},
      {{"-dir=/e", "-port=9001"}, -1, "/e", 9001, false, ""},
      {{"--dir", "/f", "--nobrowser=false"}, -1, "/f", 0, false, ""},
      {{"-nobrowser=true", "-port", "-5"}, -1, def, -5, true, ""},
      {{"-nobrowser", "false"}, -1, def, 0, true, ""},  // a bare boolean takes no value
      {{"-port", "0", "pos", "-port", "7"}, -1, def, 0, false, ""},  // positional ends options
      {{"--", "-port", "7"}, -1, def, 0, false, ""},
      {{"-dir="}, -1, "", 0, false, ""},
      {{"-x"}, 2, "", 0, false, "flag provided but not defined: -x"},
      {{"-port", "abc"}, 2, "", 0, false, "invalid value \"abc\" for flag -port"},
      {{"-port", "70000"}, 2, "", 0, false, "invalid value \"70000\" for flag -port"},
      {{"-port"}, 2, "", 0, false, "flag needs an argument: -port"},
      {{"-nobrowser=maybe"}, 2, "", 0, false, "invalid boolean value \"maybe\""},
      {{"---dir"}, 2, "", 0, false, "bad flag syntax: ---dir"},
      {{"-h"}, 0, "", 0, false, ""},
      {{"-help", "-x"}, 0, "", 0, false, ""},
  };
  for (const auto& c : cases) {
    std::string label;
    // Joins the arguments into the failure message, since all rows share the same assertions.
    for (const auto& a : c.args) label += a + " ";
    ParsedOptions p = parseOptions(c.args, def, "kvr-core");
    EXPECT_EQ(p.exitStatus, c.exit) << label;
    if (c.exit == -1) {
      EXPECT_EQ(p.opts.Dir, c.dir) << label;
      EXPECT_EQ(p.opts.Port, c.port) << label;
      EXPECT_EQ(p.opts.NoBrowser, c.noBrowser) << label;
      EXPECT_EQ(p.err, "") << label;
    } else if (c.exit == 2) {
      // A substring is enough here because err also carries the full usage after the message.
      EXPECT_NE(p.err.find(c.errHas), std::string::npos) << label << p.err;
      EXPECT_NE(p.err.find("Usage of kvr-core:"), std::string::npos) << label;
      EXPECT_EQ(p.out, "") << label;
    } else {
      // Help must equal usageText exactly and leave err empty; the "-help", "-x" row also shows
      // that parsing stops before the unknown option.
      EXPECT_EQ(p.out, usageText("kvr-core", def)) << label;
      EXPECT_EQ(p.err, "") << label;
    }
  }
}

TEST(Options, UsageNamesEveryOptionWithItsHelp) {
  std::string u = usageText("kvr-core", "/x/data");
  // The folder passed in must appear in the text, while the port default is a fixed part of it.
  for (const char* part : {"-dir string", "データフォルダ (default \"/x/data\")", "-nobrowser",
                           "起動時にブラウザを開かない", "-port int", "HTTPポート (既定 8765)"}) {
    EXPECT_NE(u.find(part), std::string::npos) << part;
  }
}

TEST(Options, ExecutableFolderIsAbsolute) {
  std::string d = exeDir();
  // Ends the test here on an empty result. The "." fallback passes this check but fails the next
  // one.
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0], '/');
}

}  // namespace
}  // namespace kvr
