// A model library for the tests: its draw procedures report each call to
// the test and answer what the test asked. Built three times: the first
// exports "draw" and "_GoDraw", the second "draw" and "Paint", the third no
// draw procedure at all.
#include <cstdint>

namespace {

using logfn_t = void (*)(const char* who, int32_t frame1, int32_t frame2, float fraction);
logfn_t logger = nullptr;
uint8_t answer = 1;

#if MDL_TESTMODEL == 1 || MDL_TESTMODEL == 2
uint8_t Report(const char* who, int32_t frame1, int32_t frame2, float fraction) {
  if (logger != nullptr) logger(who, frame1, frame2, fraction);
  return answer;
}
#endif

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void SetLog(logfn_t fn) { logger = fn; }
__attribute__((visibility("default"))) void SetAnswer(uint8_t a) { answer = a; }

#if MDL_TESTMODEL == 1
__attribute__((visibility("default"))) uint8_t draw(int32_t f1, int32_t f2, float fr) {
  return Report("first:draw", f1, f2, fr);
}
__attribute__((visibility("default"))) uint8_t _GoDraw(int32_t f1, int32_t f2, float fr) {
  return Report("first:_GoDraw", f1, f2, fr);
}
#elif MDL_TESTMODEL == 2
__attribute__((visibility("default"))) uint8_t draw(int32_t f1, int32_t f2, float fr) {
  return Report("second:draw", f1, f2, fr);
}
__attribute__((visibility("default"))) uint8_t Paint(int32_t f1, int32_t f2, float fr) {
  return Report("second:Paint", f1, f2, fr);
}
#endif

}  // extern "C"
