/*
 * Parses a multipart/form-data body that arrives in chunks of any size and passes its parts to
 * callbacks as they come. boundaryOf() takes the boundary from the Content-Type, and a Reader is
 * built with it; feed() is then called per chunk and finish() once at the end. Input gathers in
 * one buffer, and step() moves through preamble, delimiter, headers and body, looping between the
 * last three until the closing delimiter. Body data is handed on early, so a large upload isn't
 * held in memory whole. A callback that returns false stops the parse for good.
 */
#include "files/multipart.h"

#include <cctype>

namespace kvr::multipart {

namespace {

// Touches ASCII letters alone, so the result doesn't depend on the locale as tolower() would.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parameters of a header value after its first ";": key=token or key="quoted \" string".
// Calls f(lower-cased key, value) for each; false when the syntax is broken.
template <class F>
bool eachParam(std::string_view v, F f) {
  size_t i = v.find(';');
  if (i == std::string_view::npos) return true;
  i++;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == ';')) i++;
    if (i >= v.size()) break;
    size_t eq = v.find('=', i);
    // A parameter without "=" is a syntax error, whereas a trailing ";" is fine, since the loop
    // above has already stopped.
    if (eq == std::string_view::npos) return false;
    std::string key;
    for (char c : trim(v.substr(i, eq - i))) key += lower(c);
    if (key.empty()) return false;
    i = eq + 1;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) i++;
    std::string val;
    if (i < v.size() && v[i] == '"') {
      i++;
      bool closed = false;
      while (i < v.size()) {
        char c = v[i++];
        // A backslash makes the next character literal, so "a\"b" reads as a"b and the inner quote
        // doesn't end the value.
        if (c == '\\' && i < v.size()) {
          val += v[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          val += c;
        }
      }
      if (!closed) return false;
    } else {
      // An unquoted value runs to the next ";", inner blanks included; just its ends are trimmed.
      size_t end = v.find(';', i);
      if (end == std::string_view::npos) end = v.size();
      val = std::string(trim(v.substr(i, end - i)));
      i = end;
    }
    f(key, val);
  }
  return true;
}

}  // namespace

Result<std::string> boundaryOf(std::string_view contentType) {
  using R = Result<std::string>;
  // Without a ";" find() gives npos and substr() takes the whole value.
  std::string_view type = trim(contentType.substr(0, contentType.find(';')));
  if (!iequals(type, "multipart/form-data")) {
    return R::fail("request Content-Type isn't multipart/form-data");
  }
  std::string boundary;
  bool syntax = eachParam(contentType, [&](const std::string& k, const std::string& v) {
    // If the parameter is repeated, the last one counts.
    if (k == "boundary") boundary = v;
  });
  if (!syntax) return R::fail("mime: invalid media parameter");
  if (boundary.empty()) return R::fail("no multipart boundary param in Content-Type");
  // 70 characters is the longest boundary the multipart format allows; 70 passes and 71 is
  // refused.
  if (boundary.size() > 70) return R::fail("multipart: boundary too long");
  R r;
  r.value = boundary;
  return r;
}

// The line break before the dashes is part of the delimiter, so it never reaches the part's data.
// Boundary "X" gives 5 bytes: CR, LF, two dashes and X.
Reader::Reader(std::string boundary, Handlers h) : delim_("\r\n--" + boundary), h_(std::move(h)) {}

// Keeps the first error and drops the buffer. It returns false so that callers can fail and return
// in one statement.
bool Reader::fail(std::string e) {
  if (st_ != State::Failed) err_ = std::move(e);
  st_ = State::Failed;
  buf_.clear();
  return false;
}

// Chunks may break anywhere, even inside a delimiter; what can't be decided yet stays in buf_ for
// the next call.
bool Reader::feed(std::string_view chunk) {
  if (st_ == State::Failed) return false;
  if (st_ == State::Done) return true;  // the epilogue is ignored
  buf_.append(chunk);
  while (step()) {
  }
  return st_ != State::Failed;
}

// Call after the last chunk: a body that stops before the closing delimiter fails here, although
// each feed() succeeded.
bool Reader::finish() {
  if (st_ == State::Failed) return false;
  if (st_ != State::Done) return fail("multipart: NextPart: EOF");
  return true;
}

// Returns true when the state moved on and another round may find more to do; false means more
// bytes are needed, or the form is done or failed.
bool Reader::step() {
  switch (st_) {
    case State::Preamble: {
      // The body normally starts with "--boundary"; anything before a "\r\n--boundary" is
      // preamble and ignored.
      std::string_view first = std::string_view(delim_).substr(2);
      if (buf_.size() >= first.size() && buf_.compare(0, first.size(), first) == 0) {
        buf_.erase(0, first.size());
        st_ = State::AfterDelim;
        return true;
      }
      // What has arrived so far is a beginning of "--boundary", so wait before treating it as
      // preamble.
      if (buf_.size() < first.size() && first.compare(0, buf_.size(), buf_) == 0) return false;
      size_t at = buf_.find(delim_);
      if (at == std::string::npos) {
        // Keep only what could still be the start of the delimiter.
        if (buf_.size() > delim_.size()) buf_.erase(0, buf_.size() - delim_.size());
        return false;
      }
      buf_.erase(0, at + delim_.size());
      st_ = State::AfterDelim;
      return true;
    }
    case State::AfterDelim: {
      // "--" closes the form; otherwise optional blanks and a line break start the next part.
      if (buf_.size() < 2) return false;
      if (buf_[0] == '-' && buf_[1] == '-') {
        // A part is ended here or at the next part's line break, once the delimiter is complete.
        // After the preamble no part is open, so end() isn't called.
        if (partOpen_ && !h_.end()) return fail("aborted");
        partOpen_ = false;
        st_ = State::Done;
        buf_.clear();
        return false;
      }
      size_t i = 0;
      while (i < buf_.size() && (buf_[i] == ' ' || buf_[i] == '\t')) i++;
      // The limit keeps a run of blanks from growing the buffer without end.
      if (i > kMaxBlanks) return fail("multipart: boundary followed by junk");
      if (buf_.size() < i + 1) return false;
      size_t eol = 0;
      if (buf_[i] == '\n') {
        eol = 1;
      } else if (buf_[i] == '\r') {
        // A CR as the last byte may still be followed by LF in the next chunk.
        if (buf_.size() < i + 2) return false;
        if (buf_[i + 1] == '\n') eol = 2;
      }
      if (eol == 0) return fail("multipart: expecting a new Part");
      buf_.erase(0, i + eol);
      if (partOpen_ && !h_.end()) return fail("aborted");
      partOpen_ = false;
      st_ = State::Headers;
      return true;
    }
    case State::Headers: {
      // A part without headers starts straight with the blank line.
      size_t end;
      size_t skip;
      if (buf_.compare(0, 2, "\r\n") == 0) {
        end = 0;
        skip = 2;
      } else {
        end = buf_.find("\r\n\r\n");
        skip = 4;
        if (end == std::string::npos) {
          // Caps headers whose end hasn't come yet; the check further down catches an oversized
          // block that arrived complete.
          if (buf_.size() > kMaxHeaderBytes) return fail("multipart: part headers too large");
          return false;
        }
      }
      if (end > kMaxHeaderBytes) return fail("multipart: part headers too large");
      // Must run before the erase, as the block is a view into buf_.
      if (!parseHeaders(std::string_view(buf_).substr(0, end))) return false;
      buf_.erase(0, end + skip);
      st_ = State::Body;
      partOpen_ = true;
      return true;
    }
    case State::Body: {
      size_t from = 0;
      while (true) {
        size_t at = buf_.find(delim_, from);
        if (at == std::string::npos) {
          // Hand on all but the bytes that could begin the delimiter.
          if (buf_.size() > delim_.size()) {
            size_t n = buf_.size() - delim_.size();
            // With a 5-byte delimiter and 12 bytes buffered, 7 are passed on and 5 held back. The
            // view points into buf_, which is erased right after, so the handler must copy what it
            // wants to keep.
            if (!h_.data(std::string_view(buf_).substr(0, n))) return fail("aborted");
            buf_.erase(0, n);
          }
          return false;
        }
        int m = afterDelim(at + delim_.size());
        if (m < 0) {
          from = at + 1;  // the boundary text inside the data, not a delimiter
          continue;
        }
        if (at > 0 && !h_.data(std::string_view(buf_).substr(0, at))) return fail("aborted");
        // While undecided, the data before the delimiter goes but the delimiter stays, so the next
        // call finds it at 0 and sends nothing twice. Once decided, the delimiter goes too, and
        // what follows it is left for AfterDelim.
        buf_.erase(0, m == 0 ? at : at + delim_.size());
        if (m == 0) return false;  // more bytes decide
        st_ = State::AfterDelim;
        return true;
      }
    }
    case State::Done:
    case State::Failed:
      return false;
  }
  return false;
}

// Judges what follows a delimiter match at pos: 1 for a real delimiter, -1 for plain data, 0 when
// the buffer ends too soon. "--" and blanks with a line break give 1, "ab" gives -1, a single "-"
// at the end gives 0. It consumes nothing.
int Reader::afterDelim(size_t pos) const {
  size_t n = buf_.size();
  if (pos >= n) return 0;
  if (buf_[pos] == '-') {
    if (pos + 1 >= n) return 0;
    return buf_[pos + 1] == '-' ? 1 : -1;
  }
  size_t i = pos;
  while (i < n && (buf_[i] == ' ' || buf_[i] == '\t')) {
    // Too many blanks count as data, so the undecided answer can't go on forever.
    if (++i - pos > kMaxBlanks) return -1;
  }
  if (i >= n) return 0;
  if (buf_[i] == '\n') return 1;
  if (buf_[i] != '\r') return -1;
  if (i + 1 >= n) return 0;
  return buf_[i + 1] == '\n' ? 1 : -1;
}

// Goes through the header lines and keeps name and filename from a form-data Content-Disposition;
// other headers are skipped but must still contain a colon. An empty block is accepted and yields
// a Part with nothing filled in.
bool Reader::parseHeaders(std::string_view block) {
  Part p;
  size_t i = 0;
  while (i <= block.size()) {
    size_t eol = block.find("\r\n", i);
    if (eol == std::string_view::npos) eol = block.size();
    std::string_view line = block.substr(i, eol - i);
    i = eol + 2;
    if (line.empty()) continue;
    size_t colon = line.find(':');
    // Quotes at most 80 characters of the line, so a huge one can't bloat the message.
    if (colon == std::string_view::npos) return fail("malformed MIME header line: " + std::string(line.substr(0, 80)));
    std::string_view key = trim(line.substr(0, colon));
    std::string_view val = trim(line.substr(colon + 1));
    if (!iequals(key, "Content-Disposition")) continue;
    std::string_view kind = trim(val.substr(0, val.find(';')));
    if (!iequals(kind, "form-data")) continue;
    bool ok = eachParam(val, [&](const std::string& k, const std::string& v) {
      if (k == "name") p.name = v;
      if (k == "filename") {
        p.filename = v;
        // Set even when the filename is empty, so that case can be told from a field without a
        // filename.
        p.hasFilename = true;
      }
    });
    if (!ok) return fail("mime: invalid media parameter");
  }
  // Called for each part, including one without a usable disposition; the handler decides whether
  // to refuse it.
  if (!h_.begin(p)) return fail("aborted");
  return true;
}

}  // namespace kvr::multipart
