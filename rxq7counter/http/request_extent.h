// Where a request ends, as far as the connection gate must know before a worker takes it: the few
// facts of a whole request head that decide its body, read the way the server reads them, and the
// end of a chunked body as its bytes arrive.
//
//   HeadFacts h = headFacts(head);            // head: the request line up to the empty line
//   if (h.framing == HeadFacts::Chunked) {
//     ChunkedEnd end;
//     end.scan(body);                         // body: every byte after the head so far; again
//     if (end.done()) ... end.length() ...    //   with more, it goes on where it stopped
//   }
//
// The gate only times and buffers by these facts; the server parses the request again itself. A
// head the two read differently is a malformed one, and is answered from what the gate buffered:
// a worker that did not get a body slot never waits on the socket (connections.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvr {

struct HeadFacts {
  enum Framing {
    None,        // no body
    Length,      // Content-Length bytes
    Chunked,     // Transfer-Encoding: chunked (it wins over a length)
    UntilClose,  // another transfer coding and no length: the body lasts until the client closes
  };
  std::string method;
  std::string path;  // without the query, %XX decoded
  Framing framing = None;
  bool hasLength = false;  // a Content-Length header is there (also beside chunked)
  uint64_t length = 0;     // its value; UINT64_MAX when it is not a plain decimal number
  bool expectContinue = false;  // the client waits for "100 Continue" before its body
};

// ASCII letters compared without case, as HTTP compares header names and tokens.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// head: the bytes of a request up to and including its empty line. The first of each header
// counts, names in any case, values without surrounding blanks.
HeadFacts headFacts(std::string_view head);

// Follows a chunked body through its bytes: where it ends, and how many data bytes came so far.
class ChunkedEnd {
 public:
  // body: every byte received after the head so far (it only grows between calls); looks at what
  // was not looked at yet.
  void scan(std::string_view body);
  bool done() const { return state_ == State::Done; }
  // The bytes are no chunked body (a size line without hex digits or too long, data not followed
  // by a line break).
  bool broken() const { return state_ == State::Broken; }
  // With done(): the body's bytes up to and including the empty line after the last chunk.
  size_t length() const { return pos_; }
  // Data bytes of the chunks so far, framing not counted.
  uint64_t data() const { return data_; }

 private:
  enum class State { Size, Data, DataEnd, Trailer, Done, Broken };
  // The next line from pos_, without its line break; false when it is not whole yet.
  bool line(std::string_view body, std::string_view& out);

  State state_ = State::Size;
  size_t pos_ = 0;     // the next byte to look at
  uint64_t left_ = 0;  // of the current chunk's data
  uint64_t data_ = 0;
};

}  // namespace kvr
