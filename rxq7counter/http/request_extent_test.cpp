/*
 * Checks headFacts and ChunkedEnd against tables of requests and bodies. Every head is compared
 * field by field. Every body is scanned once as a whole and once growing by a byte per call, and
 * both ways must give the same answers. The case name is streamed into each check, so a failure
 * tells which row it came from.
 */
#include "http/request_extent.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr {
namespace {

// Each entry in headers must bring its own "\r\n"; the last "\r\n" added here then forms the empty
// line that ends the head.
std::string head(const std::string& requestLine, const std::string& headers) {
  return requestLine + "\r\nHost: localhost\r\n" + headers + "\r\n";
}

// The rows fix the order of precedence: chunked before a length, a length before another coding. A
// length of zero gives None, yet hasLength stays true.
TEST(HeadFacts, WhatDecidesTheBody) {
  struct Case {
    const char* name;
    std::string head;
    const char* method;
    const char* path;
    HeadFacts::Framing framing;
    bool hasLength;
    uint64_t length;
    bool expectContinue;
  };
  // What headFacts stores for a length it cannot read in full. The framing is still Length then,
  // since the value is not zero.
  const uint64_t bad = UINT64_MAX;
  const Case cases[] = {
      {"no body", head("GET /api/info HTTP/1.1", ""), "GET", "/api/info", HeadFacts::None, false, 0,
       false},
      {"declared", head("POST /api/state?m=2 HTTP/1.1", "Content-Length: 12\r\n"), "POST",
       "/api/state", HeadFacts::Length, true, 12, false},
      {"name in any case, blanks around", head("POST /a HTTP/1.1", "content-LENGTH: \t7  \r\n"),
       "POST", "/a", HeadFacts::Length, true, 7, false},
      {"the first length counts",
       head("POST /a HTTP/1.1", "Content-Length: 5\r\nContent-Length: 9\r\n"), "POST", "/a",
       HeadFacts::Length, true, 5, false},
      {"zero is no body", head("POST /a HTTP/1.1", "Content-Length: 0\r\n"), "POST", "/a",
       HeadFacts::None, true, 0, false},
      {"not a number", head("POST /a HTTP/1.1", "Content-Length: 12abc\r\n"), "POST", "/a",
       HeadFacts::Length, true, bad, false},
      {"negative", head("POST /a HTTP/1.1", "Content-Length: -1\r\n"), "POST", "/a",
       HeadFacts::Length, true, bad, false},
      {"empty", head("POST /a HTTP/1.1", "Content-Length:\r\n"), "POST", "/a", HeadFacts::Length,
       true, bad, false},
      {"chunked", head("POST /a HTTP/1.1", "Transfer-Encoding: Chunked\r\n"), "POST", "/a",
       HeadFacts::Chunked, false, 0, false},
      {"chunked wins over a length",
       head("PUT /a HTTP/1.1", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"), "PUT", "/a",
       HeadFacts::Chunked, true, 5, false},
      {"another coding, no length", head("POST /a HTTP/1.1", "Transfer-Encoding: gzip\r\n"), "POST",
       "/a", HeadFacts::UntilClose, false, 0, false},
      {"another coding with a length",
       head("POST /a HTTP/1.1", "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n"), "POST", "/a",
       HeadFacts::Length, true, 3, false},
      {"waits for 100 Continue",
       head("POST /a HTTP/1.1", "Expect: 100-Continue\r\nContent-Length: 3\r\n"), "POST", "/a",
       HeadFacts::Length, true, 3, true},
      {"path decoded as the server does", head("POST /api/%75pload?x=%41 HTTP/1.1", ""), "POST",
       "/api/upload", HeadFacts::None, false, 0, false},
      {"no escape stays", head("POST /a%zz%4 HTTP/1.1", ""), "POST", "/a%zz%4", HeadFacts::None,
       false, 0, false},
  };
  // EXPECT rather than ASSERT lets the remaining fields and rows run after a mismatch.
  for (const auto& c : cases) {
    HeadFacts h = headFacts(c.head);
    EXPECT_EQ(h.method, c.method) << c.name;
    EXPECT_EQ(h.path, c.path) << c.name;
    EXPECT_EQ(h.framing, c.framing) << c.name;
    EXPECT_EQ(h.hasLength, c.hasLength) << c.name;
    EXPECT_EQ(h.length, c.length) << c.name;
    EXPECT_EQ(h.expectContinue, c.expectContinue) << c.name;
  }
}

// Lengths count framing, data counts only chunk contents: "5\r\nhello\r\n0\r\n\r\n" is 3 + 7 + 3 +
// 2 = 15 bytes with 5 of data. The oversized number has 16 hex digits, one more than scan takes,
// and the endless size line has 5001 bytes against a limit of 4096.
TEST(ChunkedEnd, FindsTheEndFedWholeOrPieceByPiece) {
  struct Case {
    const char* name;
    std::string body;
    bool done;
    bool broken;
    size_t length;  // with done
    uint64_t data;
  };
  // Follows one of the bodies directly. The expected length there is 11, the body alone, so scan
  // must stop at Done and leave these bytes untouched.
  const std::string next = "POST /api/state HTTP/1.1\r\n\r\n";
  const Case cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", true, false, 15, 5},
      {"hex in capitals, an extension", "A;x=1\r\n0123456789\r\n1\r\n!\r\n0\r\n\r\n", true, false,
       30, 11},
      {"trailer fields", "1\r\nx\r\n0\r\nX-Sum: 1\r\n\r\n", true, false, 21, 1},
      {"a next request after it", "1\r\nx\r\n0\r\n\r\n" + next, true, false, 11, 1},
      {"bare line feeds", "1\nx\n0\n\n", true, false, 7, 1},
      {"data still coming", "5\r\nhel", false, false, 0, 3},
      {"the empty line still coming", "2\r\nhi\r\n0\r\n", false, false, 0, 2},
      {"no hex digits", "zz\r\nhello\r\n", false, true, 0, 0},
      {"data longer than its size", "5\r\nhelloX\r\n0\r\n\r\n", false, true, 0, 5},
      {"a size past reason", "1000000000000000\r\n", false, true, 0, 0},
      {"a size line without end", "1" + std::string(5000, ' '), false, true, 0, 0},
  };
  for (const auto& c : cases) {
    ChunkedEnd whole;
    whole.scan(c.body);
    ChunkedEnd pieces;
    // Each call gets the whole prefix again, not just the new byte, as scan requires. This way
    // every "\r\n" is also cut in half once, and calls after Done or Broken must change nothing.
    for (size_t n = 1; n <= c.body.size(); n++) pieces.scan(std::string_view(c.body).substr(0, n));
    for (const ChunkedEnd* e : {&whole, &pieces}) {
      const char* how = e == &whole ? " (whole)" : " (byte by byte)";
      EXPECT_EQ(e->done(), c.done) << c.name << how;
      EXPECT_EQ(e->broken(), c.broken) << c.name << how;
      if (c.done) {
        // Before Done, length() is only the place where scan stopped: 6 for "5\r\nhel", where the
        // table has 0.
        EXPECT_EQ(e->length(), c.length) << c.name << how;
      }
      // Compared for broken bodies too: "helloX" has its 5 data bytes counted before the stray "X"
      // is found.
      EXPECT_EQ(e->data(), c.data) << c.name << how;
    }
  }
}

}  // namespace
}  // namespace kvr
