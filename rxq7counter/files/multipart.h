// A streaming reader of multipart/form-data bodies: fed the body in chunks of any size, it reports
// each part's headers and its bytes as they arrive, so an upload never has to sit in memory whole.
// Memory stays bounded by the chunk size plus the boundary and one part's header block.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvr::multipart {

// The boundary of a "multipart/form-data; boundary=..." Content-Type value, or the error text when
// the request is not such a form.
Result<std::string> boundaryOf(std::string_view contentType);

struct Part {
  std::string name;      // the form field name
  std::string filename;  // the file name the browser sent (only with hasFilename)
  bool hasFilename = false;
};

class Reader {
 public:
  // Any handler returning false stops the reader with err() "aborted".
  struct Handlers {
    std::function<bool(const Part&)> begin;
    std::function<bool(std::string_view)> data;
    std::function<bool()> end;
  };

  static constexpr size_t kMaxHeaderBytes = 16384;

  Reader(std::string boundary, Handlers h);

  // Feeds the next bytes of the body; false once the body is known to be broken (see err()).
  bool feed(std::string_view chunk);
  // Called after the last chunk: false when the closing boundary never came.
  bool finish();
  const std::string& err() const { return err_; }

 private:
  enum class State { Preamble, AfterDelim, Headers, Body, Done, Failed };
  bool fail(std::string e);
  bool step();  // consumes what it can from buf_; false when it needs more bytes or failed
  bool parseHeaders(std::string_view block);
  // What follows a delimiter candidate at pos: 1 it is one ("--" or blanks and a line break),
  // -1 it is data, 0 more bytes are needed to tell.
  int afterDelim(size_t pos) const;
  static constexpr size_t kMaxBlanks = 64;

  std::string delim_;  // "\r\n--" + boundary
  Handlers h_;
  State st_ = State::Preamble;
  std::string buf_;
  std::string err_;
  bool partOpen_ = false;  // a part has begun and not yet ended
};

}  // namespace kvr::multipart
