// The race's start picture: StartYourEngines on the first generated track,
// with the system pak, puts RLOAD00's corner at the overlay's top left corner, and it
// stays for 50 tics of level time, then goes.
#include <gtest/gtest.h>

#include <string>

#include "racing/race_fixture.h"
#include "scripting/ps_main.h"
#include "scripting/psi_overlay.h"
#include "play/p_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

class RaceStartPictureTest : public test::TRaceTest {
 protected:
  void SetUp() override {
    test::TRaceTest::SetUp();
    PS_Init();
    PS_InitOverlay();
    // As the program wires the race to the overlay.
    P_Scripts.QB_OverlayAddPatch = [](const std::string& picture, int32_t x, int32_t y, int32_t tics) {
      if (overlaydrawer != nullptr) overlaydrawer->AddPatch(tics, picture, x, y);
    };
  }
  TServiceScope<p_scriptservices_t> p_scripts_{P_Scripts};
  void TearDown() override {
    PS_ShutDown();
    test::TRaceTest::TearDown();
  }
};

std::string ItemName(const overlayitem_t& it) {
  return std::string(reinterpret_cast<const char*>(it.text + 1), it.text[0]);
}

TEST_F(RaceStartPictureTest, StartYourEnginesShowsTheStartPictureFor50Tics) {
  MountTracks();
  ASSERT_EQ(Load(1, 1), "");
  int32_t added = -1, shown = 0, gone = -1;
  for (int32_t tic = 0; tic < 35 * 30 && gone < 0; ++tic) {
    P_PlayTic();
    // One frame after every tic, as the program draws them.
    overlaydrawer->Redraw();
    bool present = false;
    for (int32_t i = 0; i < overlaydrawer->Count(); ++i) {
      const overlayitem_t& it = overlaydrawer->Item(i);
      if (it.kind != OVK_PATCH || ItemName(it) != "RLOAD00") continue;
      present = true;
      // The generated banner is 320 x 48 with centred offsets: placed by
      // them, its corner is the overlay's corner.
      EXPECT_EQ(it.x, 160);
      EXPECT_EQ(it.y, 48);
      int32_t drawn = 0;
      for (int32_t row = 0; row < 48; ++row)
        for (int32_t col = 0; col < 320; ++col) drawn += overlaydrawer->Canvas()[row * 320 + col] != 0;
      EXPECT_GT(drawn, 320 * 48 / 2) << "the banner is not on the canvas";
      EXPECT_EQ(overlaydrawer->Canvas()[60 * 320 + 160], 0) << "the banner reaches below its rows";
      if (added < 0) {
        added = tic;
        EXPECT_EQ(it.expiretic, leveltime + 50 - 1) << "added in the tic before the frame";
      }
    }
    if (present)
      ++shown;
    else if (added >= 0)
      gone = tic;
  }
  ASSERT_GE(added, 0) << "no start picture was added";
  EXPECT_EQ(shown, 50);
  EXPECT_EQ(gone, added + 50);
  EXPECT_EQ(Take().find("Invalid patch"), std::string::npos);
}

}  // namespace
}  // namespace quarn
