// Errors as values: a function that can fail returns its error text (empty on success) or a
// Result<T> holding either the value or the error text.
#pragma once

#include <string>
#include <utility>

namespace kvr {

template <class T>
struct [[nodiscard]] Result {
  T value{};
  std::string err;

  static Result fail(std::string e) {
    Result r;
    r.err = std::move(e);
    return r;
  }
  bool ok() const { return err.empty(); }
};

}  // namespace kvr
