// The end screen: when the quit goes on, which key events are taken, and the
// logo drawn full screen and aspect corrected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/m_defs.h"
#include "platform/sys_system.h"
#include "screens/e_end.h"
#include "screens_fixture.h"
#include "play/p_services.h"
#include "screens/m_services.h"
#include "support/service_scope.h"

namespace quarn {

using test::MakePatch;
using test::TLayerFixture;

namespace {

// The replaced service hooks below capture nothing, so what they read and write has to live at
// namespace scope; the constructor resets both for each test.
uint8_t state = 1;
int32_t pauses = 0;

class TEndScreen : public ::testing::Test {
 protected:
  TEndScreen() : layer_(1024, 576) {
    // Taking the quit request also clears it, so one left pending by an earlier test can't pass
    // for this test's own.
    Sys_TakeDestroyMessage();
    state = 1;
    pauses = 0;
    M_Game.E_GameState = [] { return state; };
    M_Game.E_SetGameState = [](uint8_t s) { state = s; };
    P_Sound.S_PauseMusic = [] { ++pauses; };
    displayendscreen = true;
  }
  // As members, both scopes are built before the constructor body replaces the hooks and destroyed
  // after the destructor body has run.
  TServiceScope<m_gameservices_t> m_game_{M_Game};
  TServiceScope<p_soundservices_t> p_sound_{P_Sound};
  ~TEndScreen() override {
    displayendscreen = true;
    endscreentics = 0;
    Sys_TakeDestroyMessage();
  }
  void AddLogo() { layer_.lumps.Add("QBRLOGO", MakePatch(std::vector<uint8_t>(320 * 200, 77), 320, 200, 0, 0)); }
  static bool Event(uint8_t type) {
    event_t e;
    e.type = type;
    e.data1 = 'a';
    return E_HandleEvent(e);
  }
  TLayerFixture layer_;
};

TEST_F(TEndScreen, WithoutKeysTheQuitComesOnTheLastTic) {
  AddLogo();
  E_Init();
  EXPECT_EQ(state, 5);
  EXPECT_EQ(pauses, 1);
  EXPECT_FALSE(Sys_TakeDestroyMessage());
  // 349 calls; the single E_Tick further down is the 350th and has to raise the quit.
  for (int32_t t = 1; t < 350; ++t) E_Tick();
  EXPECT_FALSE(Sys_TakeDestroyMessage());
  E_Tick();  // the counter passes 350
  EXPECT_TRUE(Sys_TakeDestroyMessage());
}

TEST_F(TEndScreen, KeysReleasedAfterTheFirstHalfSecondQuit) {
  struct Case {
    int32_t tics;
    uint8_t type;
    uint8_t gamestate;
    bool taken;
  };
  // 16 and 17 tics sit on either side of the limit; the last case has waited long enough but is in
  // another game state.
  const Case cases[] = {
      {0, ev_keyup, 5, false},   {16, ev_keyup, 5, false}, {17, ev_keyup, 5, true},
      {17, ev_keydown, 5, false}, {17, ev_mouse, 5, false}, {100, ev_keyup, 1, false},
  };
  AddLogo();
  for (const Case& c : cases) {
    E_Init();
    for (int32_t t = 0; t < c.tics; ++t) E_Tick();
    // Set only after the tics, because E_Init has just put the state to 5 through the hook.
    state = c.gamestate;
    EXPECT_EQ(Event(c.type), c.taken) << c.tics << " " << int32_t{c.type};
    EXPECT_EQ(Sys_TakeDestroyMessage(), c.taken) << c.tics;
  }
}

TEST_F(TEndScreen, SwitchedOffOrWithoutTheLogoTheQuitGoesOnAtOnce) {
  displayendscreen = false;
  E_Init();
  EXPECT_TRUE(Sys_TakeDestroyMessage());
  EXPECT_EQ(state, 1);
  EXPECT_EQ(pauses, 0);
  displayendscreen = true;
  E_Init();  // no QBRLOGO
  // The check above already took the first request, so this one can only come from the second
  // E_Init.
  EXPECT_TRUE(Sys_TakeDestroyMessage());
  EXPECT_EQ(endscreentics, 0);
  layer_.FillLayer(0x00112233);
  E_Draw();
  EXPECT_EQ(layer_.Layer(512, 288), 0x00112233u);
}

TEST_F(TEndScreen, TheLogoFillsTheLayerBetweenAspectBorders) {
  AddLogo();
  E_Init();
  layer_.FillLayer(0);
  E_Draw();
  const uint32_t logo = test::TestColour(77) & 0xFFFFFF;
  EXPECT_EQ(layer_.Layer(512, 288) & 0xFFFFFF, logo);
  // 16:9 squeezed to 4:3: black borders at both sides.
  EXPECT_EQ(layer_.Layer(2, 288), 0xFF000000u);
  EXPECT_EQ(layer_.Layer(1021, 288), 0xFF000000u);
  // At 4:3, 576 rows give 768 columns, leaving (1024 - 768) / 2 = 128 black on each side; column
  // 140 is just inside the picture.
  EXPECT_EQ(layer_.Layer(140, 288) & 0xFFFFFF, logo);
}

}  // namespace
}  // namespace quarn
