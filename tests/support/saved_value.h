// Keeping a global's value for one test's scope.
#pragma once

#include <utility>

namespace quarn {

// Copies a variable when made and writes the copy back when the scope ends,
// so a test may set the global as it likes and leave the next one the value
// it found: `TSavedValue<int32_t> keep(gametic);`.
template <class T>
class TSavedValue {
 public:
  explicit TSavedValue(T& value) : value_(value), saved_(value) {}
  // Keeps the value, then sets the variable for the scope.
  TSavedValue(T& value, T now) : value_(value), saved_(value) { value_ = std::move(now); }
  ~TSavedValue() { value_ = saved_; }
  TSavedValue(const TSavedValue&) = delete;
  TSavedValue& operator=(const TSavedValue&) = delete;

 private:
  T& value_;
  T saved_;
};

}  // namespace quarn
