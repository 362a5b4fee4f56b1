/*
 * Finds out from a request's bytes what body it has and where that body ends. headFacts walks the
 * head line by line and settles the framing only after the last header, so the order of the
 * headers does not matter. For a chunked body, scan drives a state machine that goes round Size,
 * Data and DataEnd until a size of zero leads through Trailer to Done. Its position is an offset
 * kept between calls, so the buffer may move in memory, but each call must pass the body from its
 * first byte again.
 */
#include "http/request_extent.h"

#include <algorithm>
#include <charconv>

namespace kvr {

namespace {

// A size or trailer line longer than this is no chunked framing of ours.
constexpr size_t kMaxChunkLine = 4096;

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// One pass, so a decoded '%' is not decoded again: "%2541" becomes "%41". A '%' without two hex
// digits after it is copied as it stands.
std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The next line of text from pos (without "\r\n" or "\n"); pos moves past it.
std::string_view nextLine(std::string_view text, size_t& pos) {
  size_t nl = text.find('\n', pos);
  size_t end = nl == std::string_view::npos ? text.size() : nl;
  std::string_view line = text.substr(pos, end - pos);
  // Without a line feed the rest of the text is the line and pos lands on text.size(), which ends
  // the loop in headFacts.
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

uint64_t plainDecimal(std::string_view v) {
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // from_chars stops at the first character that is no digit, so p has to be at the end: "12abc"
  // parses as 12 but is refused. Overflow is refused through ec.
  if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return UINT64_MAX;
  return n;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

HeadFacts headFacts(std::string_view head) {
  HeadFacts h;
  size_t pos = 0;
  std::string_view requestLine = nextLine(head, pos);
  size_t sp = requestLine.find(' ');
  // Without a blank sp is npos: the whole line becomes the method and the path stays empty.
  h.method = std::string(requestLine.substr(0, sp));
  if (sp != std::string_view::npos) {
    std::string_view target = requestLine.substr(sp + 1);
    target = target.substr(0, target.find(' '));
    // The query is cut off before decoding, so "%3F" puts a '?' into the path instead of starting
    // a query.
    h.path = percentDecoded(target.substr(0, target.find('?')));
  }
  bool hasCoding = false, chunked = false, hasExpect = false;
  while (pos < head.size()) {
    std::string_view line = nextLine(head, pos);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = trimBlanks(line.substr(colon + 1));
    if (!h.hasLength && equalsIgnoringCase(name, "Content-Length")) {
      h.hasLength = true;
      h.length = plainDecimal(value);
    } else if (!hasCoding && equalsIgnoringCase(name, "Transfer-Encoding")) {
      hasCoding = true;
      chunked = equalsIgnoringCase(value, "chunked");
    } else if (!hasExpect && equalsIgnoringCase(name, "Expect")) {
      hasExpect = true;
      h.expectContinue = equalsIgnoringCase(value, "100-continue");
    }
  }
  if (chunked) {
    h.framing = HeadFacts::Chunked;
  } else if (h.hasLength) {
    h.framing = h.length == 0 ? HeadFacts::None : HeadFacts::Length;
  } else if (hasCoding) {
    h.framing = HeadFacts::UntilClose;
  }
  return h;
}

bool ChunkedEnd::line(std::string_view body, std::string_view& out) {
  size_t nl = body.find('\n', pos_);
  if (nl == std::string_view::npos) {
    // The limit holds for an unfinished line too, so a line feed that does not come ends in
    // Broken. It is the same limit as for a whole line below, which keeps the result independent
    // of how the bytes were split.
    if (body.size() - pos_ > kMaxChunkLine) state_ = State::Broken;
    return false;
  }
  if (nl - pos_ > kMaxChunkLine) {
    state_ = State::Broken;
    return false;
  }
  out = nextLine(body, pos_);
  return true;
}

void ChunkedEnd::scan(std::string_view body) {
  std::string_view ln;
  while (pos_ < body.size()) {
    switch (state_) {
      case State::Size: {
        if (!line(body, ln)) return;
        ln = trimBlanks(ln);
        uint64_t size = 0;
        size_t digits = 0;
        for (; digits < ln.size() && hexValue(ln[digits]) >= 0; digits++) {
          // May wrap on a long run of digits, but the check on digits below refuses such a line.
          // Fifteen hex digits are 60 bits, so a size that is kept fits.
          size = size * 16 + static_cast<uint64_t>(hexValue(ln[digits]));
        }
        // What follows the digits (chunk extensions) is not looked at, as by the server.
        if (digits == 0 || digits > 15) {
          state_ = State::Broken;
          return;
        }
        left_ = size;
        state_ = size == 0 ? State::Trailer : State::Data;
        break;
      }
      case State::Data: {
        // Takes as much of the chunk as has come: "5\r\nhel" leaves pos_ at 6, left_ at 2 and
        // data_ at 3, and the next call goes on from there.
        uint64_t take = std::min<uint64_t>(left_, body.size() - pos_);
        pos_ += static_cast<size_t>(take);
        left_ -= take;
        data_ += take;
        if (left_ == 0) state_ = State::DataEnd;
        break;
      }
      case State::DataEnd:
        if (!line(body, ln)) return;
        // Only the line break may stand between the data and the next size line; other text means
        // the data did not match its size.
        state_ = ln.empty() ? State::Size : State::Broken;
        break;
      case State::Trailer:
        if (!line(body, ln)) return;
        // Trailer fields are passed over unread. line() has already moved pos_ past the empty
        // line, so length() is final here.
        if (ln.empty()) state_ = State::Done;
        break;
      case State::Done:
      case State::Broken:
        return;
    }
  }
}

}  // namespace kvr
