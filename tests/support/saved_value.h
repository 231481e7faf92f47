// Keeping a global for one test's scope.
#pragma once

#include <utility>

namespace quarn {

// Saves a global and puts it back when the scope ends; the second form
// also gives it a value for the scope.
template <class T>
class TSavedValue {
 public:
  explicit TSavedValue(T& value) : value_(value), saved_(value) {}
  TSavedValue(T& value, T now) : value_(value), saved_(value) { value_ = std::move(now); }
  ~TSavedValue() { value_ = saved_; }
  TSavedValue(const TSavedValue&) = delete;
  TSavedValue& operator=(const TSavedValue&) = delete;

 private:
  T& value_;
  T saved_;
};

}  // namespace quarn
