/*
 * Turns a style text into its mobjrenderstyle_t value, trying it as a number before comparing
 * names.
 */
#include "definitions/r_renderstyle.h"

#include "base/d_morvel.h"

namespace quarn {

const char* const renderstylenames[NUMMOBJRENDERSTYLES] = {"NORMAL", "TRANSLUCENT", "ADD", "SUBTRACT"};

int32_t R_GetRenderStyleForName(const std::string& name) {
  const int32_t n = TextToIntDef(name, -1);
  // "2" gives mrs_add; "7" is out of range, matches no name and ends as mrs_normal.
  if (n >= 0 && n < NUMMOBJRENDERSTYLES) return n;
  const std::string upper = UpperCaseAscii(name);
  if (upper == "ADDITIVE" || upper == "ADD") return mrs_add;
  if (upper == "SUB" || upper == "SUBTRACT" || upper == "SUBTRACTIVE") return mrs_subtract;
  for (int32_t i = 0; i < NUMMOBJRENDERSTYLES; ++i)
    if (upper == renderstylenames[i]) return i;
  return mrs_normal;
}

}  // namespace quarn
