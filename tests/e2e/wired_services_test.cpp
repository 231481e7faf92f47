// Services the play code calls into the renderer, as the program wires
// them: the console player's spawn sets the view reset flag that the view
// set-up takes, and the special update of every tic points the renderer's
// ripple row at row (level time mod 32).
#include <gtest/gtest.h>

#include "glquarn/d_main.h"
#include "opengl/r_main.h"
#include "opengl/r_ripple.h"
#include "play/p_mobj.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_services.h"

namespace quarn {
namespace {

TEST(WiredServices, SpawnViewResetAndTheTicsRippleRowReachTheRenderer) {
  D_WireServices();
  R_InitRippleEffects();
  viewresetflag = false;
  ASSERT_NE(P_Renderer.R_ResetView, nullptr);
  P_Renderer.R_ResetView();
  EXPECT_TRUE(viewresetflag);

  const int32_t savedtime = leveltime;
  for (const int32_t time : {0, 5, 37, 95}) {
    leveltime = time;
    P_TickSpecials();
    EXPECT_EQ(ripplerowindex, time % 32) << time;
    EXPECT_EQ(ripplerow, rippletable[time % 32]) << time;
  }
  leveltime = savedtime;
  R_SetRippleRow(0);
}

}  // namespace
}  // namespace quarn
