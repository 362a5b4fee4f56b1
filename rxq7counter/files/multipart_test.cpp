/*
 * Checks the multipart reader against bodies held in strings. Log supplies handlers that turn the
 * reader's callbacks into one text; a test feeds a body, calls finish() and compares that text
 * with the expected transcript. Broken bodies must be refused with an error text, and boundaryOf
 * must find or refuse the boundary of a Content-Type value.
 */
#include "files/multipart.h"

#include <gtest/gtest.h>

namespace kvr::multipart {
namespace {

// Records what the reader reports, one line per event.
struct Log {
  // A trailing '|' marks a data run that is still open; the data and end handlers both look for
  // it.
  std::string text;
  // The lambdas hold this, so a Log must stay in place for as long as a Reader uses its handlers.
  Reader::Handlers handlers() {
    return {[this](const Part& p) {
              text += "begin " + p.name + (p.hasFilename ? " file=" + p.filename : "") + "\n";
              return true;
            },
            [this](std::string_view d) {
              // Adjacent data calls are merged so the log does not depend on chunking.
              if (text.size() >= 1 && text.back() == '|') {
                // Data "ab" then "cd" gives "data ab|" and then "data abcd|", the same text as one
                // call with "abcd".
                text.pop_back();
              } else {
                text += "data ";
              }
              text += std::string(d) + "|";
              return true;
            },
            [this] {
              if (!text.empty() && text.back() == '|') text += "\n";
              text += "end\n";
              return true;
            }};
  }
};

// The second part's bytes hold two near misses: the boundary followed by other text, and a line
// break with a single dash. The epilogue after the closing delimiter must cause no event.
const std::string kForm =
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"dir\"\r\n"
    "\r\n"
    "sub/a\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"my \\\"photo\\\" (1).PNG\"\r\n"
    "Content-Type: image/png\r\n"
    "\r\n"
    "\x89PNG\r\n--XyZnot-a-delimiter\r\n-\r\n"
    "--XyZ--\r\n"
    "epilogue";

const std::string kWant =
    "begin dir\n"
    "data sub/a|\n"
    "end\n"
    "begin file file=my \"photo\" (1).PNG\n"
    "data \x89PNG\r\n--XyZnot-a-delimiter\r\n-|\n"
    "end\n";

TEST(Multipart, SameEventsForEveryChunkSize) {
  // Size 1 cuts each delimiter apart; 1000 is longer than kForm and delivers it in one call.
  for (size_t chunk : {1u, 2u, 3u, 5u, 7u, 16u, 1000u}) {
    Log log;
    Reader r("XyZ", log.handlers());
    for (size_t i = 0; i < kForm.size(); i += chunk) {
      ASSERT_TRUE(r.feed(std::string_view(kForm).substr(i, chunk))) << chunk << ": " << r.err();
    }
    EXPECT_TRUE(r.finish()) << r.err();
    EXPECT_EQ(log.text, kWant) << "chunk " << chunk;
  }
}

TEST(Multipart, PreambleAndEmptyParts) {
  Log log;
  Reader r("b", log.handlers());
  // The first part has an empty header block and so an empty name. An empty data call would show
  // up as "data |", so the expected text rules that out too.
  std::string body = "ignored preamble\r\n--b\r\n\r\n\r\n--b\r\nContent-Disposition: form-data; name=x\r\n\r\n\r\n--b--";
  ASSERT_TRUE(r.feed(body)) << r.err();
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(log.text, "begin \nend\nbegin x\nend\n");
}

TEST(Multipart, BrokenForms) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"empty body", ""},
      {"no closing boundary", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\ndata"},
      {"cut inside headers", "--b\r\nContent-Disposition: form-da"},
      {"junk after delimiter", "--b junk\r\n\r\n--b--"},
      {"header without colon", "--b\r\nnot a header\r\n\r\nx\r\n--b--"},
      {"unclosed quote", "--b\r\nContent-Disposition: form-data; name=\"f\r\n\r\nx\r\n--b--"},
      {"oversized headers", "--b\r\nX: " + std::string(20000, 'a') + "\r\n\r\n\r\n--b--"},
      {"no delimiter at all", std::string(5000, 'z')},
  };
  for (const auto& c : cases) {
    Log log;
    Reader r("b", log.handlers());
    // finish() runs only if feed() accepted the body; err() must be set whichever of the two
    // refused it.
    bool ok = r.feed(c.body) && r.finish();
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(r.err(), "") << c.what;
  }
}

TEST(Multipart, HandlerCanStopTheReader) {
  Reader::Handlers h{[](const Part&) { return false; }, [](std::string_view) { return true; },
                     [] { return true; }};
  Reader r("b", h);
  EXPECT_FALSE(r.feed("--b\r\n\r\nx\r\n--b--"));
  EXPECT_EQ(r.err(), "aborted");
}

TEST(Multipart, BoundaryOfContentType) {
  struct Case {
    const char* ct;
    const char* boundary;  // nullptr: refused
  };
  const Case cases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryabc", "----WebKitFormBoundaryabc"},
      {"Multipart/Form-Data;boundary=\"quoted b\"", "quoted b"},
      {"multipart/form-data; charset=utf-8; boundary=x", "x"},
      {"multipart/form-data", nullptr},
      {"multipart/form-data; boundary=", nullptr},
      {"application/json", nullptr},
      {"", nullptr},
      {"multipart/mixed; boundary=x", nullptr},
  };
  for (const auto& c : cases) {
    auto r = boundaryOf(c.ct);
    if (c.boundary) {
      EXPECT_TRUE(r.ok()) << c.ct << ": " << r.err;
      EXPECT_EQ(r.value, c.boundary) << c.ct;
    } else {
      EXPECT_FALSE(r.ok()) << c.ct;
    }
  }
  EXPECT_EQ(boundaryOf("text/plain").err, "request Content-Type isn't multipart/form-data");
  // 71 characters is one more than MIME allows for a boundary.
  EXPECT_FALSE(boundaryOf("multipart/form-data; boundary=" + std::string(71, 'b')).ok());
}

}  // namespace
}  // namespace kvr::multipart
