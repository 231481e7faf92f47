// The front end's text table starts from its defaults: the pick-up texts
// are the play code's, and the texts on either side of them keep their
// places.
#include <gtest/gtest.h>

#include <string>

#include "definitions/deh_main.h"
#include "play/p_inter.h"
#include "screens/d_strings.h"
#include "definitions/sc_services.h"

namespace quarn {
namespace {

TEST(TextTable, TheDefaultsTakeThePickupTextsInTheirPlaces) {
  const auto hook = SC_FrontEnd.DEH_AddStrings;
  for (std::string& t : dtexts) t = "stale";
  D_InitTexts();
  SC_FrontEnd.DEH_AddStrings = hook;
  for (int32_t i = 0; i < NUMPICKUPMSGS; ++i) EXPECT_EQ(dtexts[DT_GOTARMOR + i], pickuptexts[i]) << i;
  struct Case { dtext_t text; const char* want; };
  const Case cases[] = {
      {DT_HUSTR_E1M1, "E1M1: Course 1-1"},
      {static_cast<dtext_t>(DT_GOTARMOR - 1),
       "Race 6 of the third series is won.\r\n\r\nRest the engine; the next track\r\nis harder than the last."},
      {DT_GOTARMOR, "Picked up the armor."},
      {DT_GOTSUPER, "Supercharge!"},
      {DT_GOTSHOTGUN2, "You got the super shotgun!"},
      {DT_MSGSECRETSECTOR, "You found a hidden place!"},
      {DT_DETAILULTRA, "Ultra detail"},
      {static_cast<dtext_t>(NUMDTEXTS - 1), "gamesav"},
  };
  for (const Case& c : cases) EXPECT_EQ(dtexts[c.text], c.want) << c.text;
}

}  // namespace
}  // namespace quarn
