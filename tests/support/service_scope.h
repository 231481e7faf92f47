// Swapping the services a library calls upward, for one test's scope.
#pragma once

namespace quarn {

// The table as it is before anything fills it: every service does nothing.
template <class T>
const T& DefaultServices() {
  static const T table;
  return table;
}

// Keeps a copy of a service table and puts it back when the scope ends, so a
// test may fill any of its services and leave the next test the table it had.
template <class T>
class TServiceScope {
 public:
  explicit TServiceScope(T& table) : table_(table), saved_(table) {}
  // Starts from the defaults instead of the table as it was.
  TServiceScope(T& table, bool cleared) : table_(table), saved_(table) {
    if (cleared) table_ = DefaultServices<T>();
  }
  ~TServiceScope() { table_ = saved_; }
  TServiceScope(const TServiceScope&) = delete;
  TServiceScope& operator=(const TServiceScope&) = delete;

 private:
  T& table_;
  T saved_;
};

}  // namespace quarn
