// A small shared library that the native-library tests load from their DLL
// folder: one routine per kind of argument and result.
#include <cerrno>
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int32_t t_add(int32_t a, int32_t b) { return a + b; }
__attribute__((visibility("default"))) int64_t t_mul64(int64_t a, int64_t b) { return a * b; }
__attribute__((visibility("default"))) double t_half(double v) { return v / 2; }
__attribute__((visibility("default"))) float t_scale(float v, float by) { return v * by; }
__attribute__((visibility("default"))) int32_t t_length(const char* text) {
  return text ? static_cast<int32_t>(std::strlen(text)) : -1;
}
// A var Integer and a var Double: both doubled, the old integer returned.
__attribute__((visibility("default"))) int32_t t_double_vars(int32_t* i, double* d) {
  const int32_t old = *i;
  *i *= 2;
  *d *= 2;
  return old;
}
__attribute__((visibility("default"))) void t_set_errno(int32_t e) { errno = e; }
__attribute__((visibility("default"))) int32_t t_noop() { return 7; }

}
