/*
 * Checks the overlay drawer along its whole path: timed items are painted onto a 320 by 200 canvas
 * of palette bytes, and the canvas is then scaled onto the 32-bit layer. The fixture supplies a
 * palette, glyphs and a small WAD, so each expected pixel can be worked out by hand. Canvas byte 0
 * means transparent. A test that changes the layer's size must call ReallocScreenLookup before
 * drawing again, since the drawer keeps tables for the old size. Later tests cover splitting the
 * copy among threads, savegame blocks, damaged pictures and extreme coordinates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/m_defs.h"
#include "base/mt_utils.h"
#include "base/w_wad.h"
#include "base/w_wadwriter.h"
#include "base/z_zone.h"
#include "play/g_game.h"
#include "play/p_tick.h"
#include "scripting/psi_overlay.h"
#include "support/test_support.h"
#include "video/m_fonts.h"
#include "support/printed_text.h"
#include "video/v_video.h"

namespace quarn {
namespace {

// A column picture from rows of palette bytes (0 leaves a gap): one post per
// run of opaque pixels.
std::string EncodePatch(const std::vector<std::string>& rows, int32_t left = 0, int32_t top = 0) {
  // The rows must be equally long. A picture is an 8-byte header, one 32-bit offset per column and
  // then the columns. A post stores its top and length in single bytes, so tall pictures cannot be
  // made here; the TALL lump is written by hand for that reason.
  const int32_t height = static_cast<int32_t>(rows.size());
  const int32_t width = height > 0 ? static_cast<int32_t>(rows[0].size()) : 0;
  auto put16 = [](std::string& s, int32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  std::string head, body;
  put16(head, width);
  put16(head, height);
  put16(head, left);
  put16(head, top);
  // Column data begins after the header and the offset table: for a width of 4 that is byte 24.
  const int32_t start = 8 + 4 * width;
  for (int32_t x = 0; x < width; ++x) {
    // Computed before the column is appended, while the body's size is still the place where this
    // column will start.
    const int32_t offset = start + static_cast<int32_t>(body.size());
    for (int32_t k = 0; k < 4; ++k) head += static_cast<char>((offset >> (8 * k)) & 0xFF);
    int32_t y = 0;
    while (y < height) {
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '\0') {
        ++y;
        continue;
      }
      int32_t e = y;
      while (e < height && rows[static_cast<size_t>(e)][static_cast<size_t>(x)] != '\0') ++e;
      // A post is top, length, a padding byte, the pixels and another padding byte, so a run of 3
      // pixels takes 8 bytes.
      body += static_cast<char>(y);
      body += static_cast<char>(e - y);
      body += '\0';
      for (int32_t r = y; r < e; ++r) body += rows[static_cast<size_t>(r)][static_cast<size_t>(x)];
      body += '\0';
      // Continue at the pixel after the run, which is a gap or the end of the column.
      y = e;
    }
    // 0xFF in the place of a post's top ends the column; an empty column is just this byte.
    body += static_cast<char>(0xFF);
  }
  return head + body;
}

// The colour must not be 0, as EncodePatch would take the whole picture for a gap.
std::string Solid(int32_t w, int32_t h, uint8_t colour) {
  return EncodePatch(std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), static_cast<char>(colour))));
}

// 7 is odd, so i * 7 differs in its low byte for each of the 256 indexes and no two colours are
// equal. Index 1 is (7, 13, 30) and index 2 is (14, 26, 59), the colours the drawing tests pass in
// to get canvas bytes 1 and 2.
uint32_t PaletteColour(int32_t i) {
  return static_cast<uint32_t>(((i * 7) & 0xFF) << 16 | ((i * 13) & 0xFF) << 8 | ((i * 29 + 1) & 0xFF));
}

// Gives a test a small world of its own: level time 100, a layer as large as the canvas and one
// thread. Tests that need another size or more threads change that themselves.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_Init();
    for (int32_t i = 0; i < 256; ++i) V_Palette32[i] = i == 0 ? 0 : PaletteColour(i);
    // Glyphs: character c is (c mod 3) + 2 pixels wide, 3 high, colour c.
    glyphs_.clear();
    for (int32_t c = 33; c <= 127; ++c) glyphs_.push_back(Solid(c % 3 + 2, 3, static_cast<uint8_t>(c)));
    // The font table keeps raw pointers into these strings. They are taken in a second loop, once
    // the vector has stopped growing, because growth could move the characters.
    for (int32_t c = 33; c <= 127; ++c) {
      const std::string& g = glyphs_[static_cast<size_t>(c - 33)];
      HU_Fonts[0][c - 33] = {reinterpret_cast<const uint8_t*>(g.data()), static_cast<int32_t>(g.size())};
    }
    TWadWriter writer;
    writer.AddSeparator("P_START");
    writer.AddString("BLOCK", Solid(4, 3, 50));
    // Left half colour 60, right half colour 61, to see mirroring.
    writer.AddString("HALVES", EncodePatch({std::string("\x3C\x3C\x3D\x3D", 4), std::string("\x3C\x3C\x3D\x3D", 4)}));
    // A tall picture: a post at row 200 and one at 250 reached by adding top deltas.
    {
      std::string tall = EncodePatch({std::string(1, '\x46')});
      // width 1, height 300; post top 200 length 1, then top 50 (added) length 1.
      tall = std::string("\x01\x00\x2C\x01\x00\x00\x00\x00\x0C\x00\x00\x00", 12);
      // 0x46 is colour 70 and 0x47 colour 71. The second top, 50, is not below the first, 200, and
      // that is the sign that it has to be added.
      tall += std::string("\xC8\x01\x00\x46\x00", 5);
      tall += std::string("\x32\x01\x00\x47\x00", 5);
      tall += '\xFF';
      writer.AddString("TALL", tall);
    }
    // Lets the name test show that a name is cut to eight characters and not matched by its
    // beginning: RLOAD00X must not find this lump.
    writer.AddString("RLOAD00", Solid(2, 2, 77));
    writer.AddSeparator("P_END");
    const std::string path = folder_.Path() + "/overlay.wad";
    ASSERT_TRUE(writer.SaveToFile(path));
    files_.Add(path);
    W_InitMultipleFiles(files_);
    SetLayer(320, 200);
    leveltime = 100;
    gamestate = 1;
    usemultithread = false;
    drawer_ = new TOverlayDrawer();
  }
  void TearDown() override {
    // The drawer goes first, while the lumps and the zone memory are still there. The layer
    // pointer is cleared below because its buffer belongs to the fixture and dies with it.
    delete drawer_;
    W_FreeFileStreams(files_);
    W_ShutDown();
    Z_ShutDown();
    V_Layer32 = nullptr;
    V_LayerWidth = 0;
    V_LayerHeight = 0;
    gamestate = 0;
    leveltime = 0;
  }
  // assign may move the buffer, so the global pointer is taken again at each call. A drawer that
  // already exists does not learn of the change by this alone.
  void SetLayer(int32_t w, int32_t h) {
    layer_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    V_Layer32 = layer_.data();
    V_LayerWidth = w;
    V_LayerHeight = h;
  }
  uint8_t At(int32_t x, int32_t y) const { return drawer_->Canvas()[x + 320 * y]; }
  // Counts the bytes that are not 0. With the list of expected pixels this proves an exact set:
  // the listed ones are painted and the count leaves no room for others.
  int32_t Painted() const {
    int32_t n = 0;
    for (int32_t i = 0; i < OVERLAY_SIZE; ++i) n += drawer_->Canvas()[i] != 0;
    return n;
  }
  // Draws the items once (as after a tic) into a cleared layer.
  void Frame() {
    // Starts from an empty layer, so a pixel the copy missed shows as 0 instead of keeping last
    // frame's colour.
    std::fill(layer_.begin(), layer_.end(), 0u);
    drawer_->DrawOnFrame(true);
  }
  // Every layer pixel shows its canvas pixel: the layer pixel (x, y) shows
  // canvas (trunc (x / W x 320), trunc (y / H x 200)).
  void ExpectLayerMatchesCanvas() const {
    const int32_t w = V_LayerWidth, h = V_LayerHeight;
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // At a width of 1024, layer pixel 3 gives 0.94 and so canvas column 0, while pixel 4 gives
        // 1.25 and so column 1.
        const int32_t cx = static_cast<int32_t>(static_cast<double>(x) / w * 320);
        const int32_t cy = static_cast<int32_t>(static_cast<double>(y) / h * 200);
        const uint8_t c = drawer_->Canvas()[cx + 320 * cy];
        // A transparent canvas pixel is not copied, so the layer keeps the 0 from Frame.
        const uint32_t want = c == 0 ? 0u : V_Palette32[c];
        // The counter rises for mismatches alone and the first four are reported, which keeps a
        // wholly wrong layer from flooding the output.
        if (layer_[static_cast<size_t>(y * w + x)] != want && ++wrong < 5)
          ADD_FAILURE() << "layer (" << x << ", " << y << ") of " << w << "x" << h;
      }
    EXPECT_EQ(wrong, 0);
  }

  test::TTempFolder folder_;
  TDStringList files_;
  std::vector<std::string> glyphs_;
  std::vector<uint32_t> layer_;
  TOverlayDrawer* drawer_ = nullptr;
};

// One drawing with the pixels it must leave. A colour of -1 marks the long diagonal, whose 200
// pixels are checked by a loop instead of a list.
struct pixelcase_t {
  const char* name;
  void (*add)(TOverlayDrawer&);
  std::vector<std::pair<int32_t, int32_t>> painted;  // exact set of painted canvas pixels
  int32_t colour;
};

TEST_F(OverlayTest, PrimitivesPaintExactlyTheirPixelsAtEveryLayerSize) {
  std::vector<pixelcase_t> cases = {
      {"pixel (330, 0) lands on (10, 1)", [](TOverlayDrawer& d) { d.AddPixel(5, 7, 13, 30, 330, 0); }, {{10, 1}}, 1},
      {"rectangle clipped", [](TOverlayDrawer& d) { d.AddRect(5, 14, 26, 59, -5, -7, 1, 1); },
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2},
      {"rectangle x2 < x1", [](TOverlayDrawer& d) { d.AddRect(5, 14, 26, 59, 10, 0, 5, 5); }, {}, 2},
      {"horizontal line right to left", [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, 4, 3, 2, 3); },
       {{2, 3}, {3, 3}, {4, 3}}, 2},
      {"vertical line bottom to top", [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, 7, 199, 7, 197); },
       {{7, 197}, {7, 198}, {7, 199}}, 2},
      {"diagonal leaving the canvas", [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, 317, 2, 330, 15); },
       {{317, 2}, {318, 3}, {319, 4}}, 2},
      {"shallow diagonal", [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, 0, 0, 4, 2); },
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}, 2},
      {"shallow diagonal reversed", [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, 4, 2, 0, 0); },
       {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}, 2},
      {"far-off diagonal through the corner",
       [](TOverlayDrawer& d) { d.AddLine(5, 14, 26, 59, -2147483647, -2147483647, 2147483647, 2147483647); },
       {}, -1},
      {"black is invisible", [](TOverlayDrawer& d) { d.AddRect(5, 0, 0, 0, 0, 0, 319, 199); }, {}, 0},
  };
  // The scales are 1, 2 and an uneven one, 3.2 across by 2.88 down, where canvas pixels cover
  // differing numbers of layer pixels.
  for (const auto& size : {std::pair{320, 200}, std::pair{640, 400}, std::pair{1024, 576}}) {
    SetLayer(size.first, size.second);
    drawer_->ReallocScreenLookup();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Removes the items of the case before; otherwise they would be painted again, as their five
      // ticks have not run out.
      drawer_->Clear();
      c.add(*drawer_);
      Frame();
      if (c.colour >= 0) {
        EXPECT_EQ(Painted(), static_cast<int32_t>(c.painted.size()));
        for (const auto& [x, y] : c.painted) EXPECT_EQ(At(x, y), c.colour) << x << ", " << y;
      } else {
        // The diagonal x = y: exactly the 200 pixels (k, k).
        EXPECT_EQ(Painted(), 200);
        // The line's ends are almost 2^32 apart on both axes, more than int32_t holds and far too
        // many steps to walk, yet the 200 pixels on the canvas must be exact.
        for (int32_t k = 0; k < 200; ++k) EXPECT_EQ(At(k, k), 2);
      }
      ExpectLayerMatchesCanvas();
    }
  }
}

// The plain step-by-step line walk, plotting only what lies on the canvas.
std::vector<uint8_t> WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Serves as the reference for PutLine. It uses plain int32_t sums and visits each step, so it
  // fits modest coordinates and not the extreme ones.
  std::vector<uint8_t> canvas(OVERLAY_SIZE, 0);
  const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  const bool xmajor = dx >= dy;
  const int32_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
  // On a tie, d equal to 0, the line steps on both axes. From (0, 0) to (4, 2) d starts at 0, so
  // the second pixel is (1, 1); backwards from (4, 2) it is (3, 1). The same line drawn the other
  // way thus covers other pixels.
  int32_t d = 2 * minor - major, x = x1, y = y1;
  for (int32_t k = 0; k <= major; ++k) {
    // The walk goes on outside the canvas and only the plotting is skipped, so a line re-enters at
    // the right pixel.
    if (x >= 0 && x < 320 && y >= 0 && y < 200) canvas[static_cast<size_t>(x + 320 * y)] = 1;
    if (d < 0) {
      if (xmajor) x += sx; else y += sy;
      d += 2 * minor;
    } else {
      x += sx;
      y += sy;
      d += 2 * minor - 2 * major;
    }
  }
  return canvas;
}

TEST_F(OverlayTest, DiagonalLinesMatchTheStepByStepWalk) {
  // A fixed seed makes the 300 lines the same in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    // Gives a number from -range to range: for 400 the remainder lies in 0 to 800 before 400 is
    // taken off.
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
  };
  for (int32_t n = 0; n < 300; ++n) {
    // The first half keeps its ends near the canvas. The second half puts them up to 5000 away,
    // where PutLine must find the entry point without upsetting the rounding.
    const int32_t range = n < 150 ? 400 : 5000;
    const int32_t x1 = next(range), y1 = next(range), x2 = next(range), y2 = next(range);
    // Straight lines have their exact pixels tested among the primitives.
    if (x1 == x2 || y1 == y2) continue;
    // PutLine paints the canvas directly without adding an item, so the previous line has to be
    // wiped by hand.
    drawer_->ClearCanvas();
    drawer_->PutLine(x1, y1, 7, 13, 30, x2, y2);
    const std::vector<uint8_t> want = WalkLine(x1, y1, x2, y2);
    int32_t wrong = 0;
    for (int32_t i = 0; i < OVERLAY_SIZE; ++i) {
      const bool bad = (drawer_->Canvas()[i] != 0) != (want[static_cast<size_t>(i)] != 0);
      if (bad && wrong < 3) ADD_FAILURE() << i % 320 << "," << i / 320 << " drawn " << int(drawer_->Canvas()[i]);
      wrong += bad;
    }
    EXPECT_EQ(wrong, 0) << x1 << " " << y1 << " " << x2 << " " << y2;
  }
}

TEST_F(OverlayTest, PatchesAndStretchedPatches) {
  drawer_->AddPatch(5, "BLOCK", 318, 198);
  Frame();
  // The 4 by 3 block has only columns 318 and 319 and rows 198 and 199 left on the canvas.
  EXPECT_EQ(Painted(), 4);  // clipped to 2 x 2
  EXPECT_EQ(At(319, 199), 50);

  drawer_->Clear();
  // From x 8 down to 0 each picture column fills two canvas columns: colour 60 lies on 8 to 5 and
  // colour 61 on 4 to 1. Eight columns by two rows make the 16 pixels counted below.
  drawer_->AddPatchStretched(5, "HALVES", 8, 0, 0, 2);  // mirrored, twice as wide
  Frame();
  EXPECT_EQ(At(8, 0), 60);
  EXPECT_EQ(At(5, 0), 60);
  EXPECT_EQ(At(4, 0), 61);
  EXPECT_EQ(At(1, 1), 61);
  EXPECT_EQ(At(0, 0), 0);  // x2 itself is not filled
  EXPECT_EQ(Painted(), 16);

  drawer_->Clear();
  // x1 equals x2, so the target has no width. Nothing may be painted, and the scale must not
  // divide by it.
  drawer_->AddPatchStretched(5, "HALVES", 4, 4, 4, 10);
  Frame();
  EXPECT_EQ(Painted(), 0);

  drawer_->Clear();
  drawer_->AddPatch(5, "TALL", 3, -100);
  Frame();
  // Picture rows 200 and 250, moved up by 100.
  EXPECT_EQ(At(3, 100), 70);
  EXPECT_EQ(At(3, 150), 71);
  EXPECT_EQ(Painted(), 2);

  // A picture taller than the scratch canvas: samples below it are transparent.
  drawer_->Clear();
  // The target keeps the picture's own size, so its two marks at rows 200 and 250 fall below
  // canvas row 199.
  drawer_->AddPatchStretched(5, "TALL", 0, 0, 1, 300);
  Frame();
  EXPECT_EQ(Painted(), 0);
}

TEST_F(OverlayTest, PatchNamesAreCheckedWithWarnings) {
  std::string printed;
  {
    test::TPrintedText capture;
    drawer_->AddPatch(5, "RLOAD00XY", 0, 0);
    drawer_->AddPatch(5, "NOSUCH", 0, 0);
    // The patch exists, so it is the negative tick count alone that keeps this item out.
    drawer_->AddPatchStretched(-1, "BLOCK", 0, 0, 5, 5);
    // Copied before the capture goes out of scope at the end of the block.
    printed = capture.Text();
  }
  EXPECT_NE(printed.find("Patch name \"RLOAD00XY\" has more than 8 characters, truncated to \"RLOAD00X\""),
            std::string::npos);
  EXPECT_NE(printed.find("Invalid patch \"RLOAD00X\""), std::string::npos);
  EXPECT_NE(printed.find("Invalid patch \"NOSUCH\""), std::string::npos);
  EXPECT_EQ(drawer_->Count(), 0);
  {
    test::TPrintedText capture;
    // A cut name is looked up as cut: BLOCK000 does not become BLOCK.
    drawer_->AddPatch(5, "BLOCK0001", 0, 0);
    EXPECT_NE(capture.Text().find("truncated to \"BLOCK000\""), std::string::npos);
  }
}

TEST_F(OverlayTest, TextIsUpperCasedAlignedAndBlanksAdvanceFour) {
  // 'A' (65) is 4 wide, 'B' (66) 2 wide; "a b" is 5 + 4 + 3 = 12 wide.
  EXPECT_EQ(drawer_->TextWidth("A B"), 12);
  drawer_->AddText(5, "a b", 0, 10, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(drawer_->Item(0).text + 1), 3), "A B");
  Frame();
  EXPECT_EQ(At(10, 0), 65);
  EXPECT_EQ(At(13, 0), 65);
  EXPECT_EQ(At(14, 0), 0);
  // B starts at 10 + 5 + 4 = 19: a glyph advances by its width plus one, a blank by four.
  EXPECT_EQ(At(19, 0), 66);
  drawer_->Clear();
  drawer_->AddRightText(5, "A B", 100, 0);
  Frame();
  // Right alignment subtracts the whole width, 100 - 12 = 88. The blank column after the last
  // glyph is part of that width.
  EXPECT_EQ(At(88, 0), 65);
  EXPECT_EQ(At(87, 0), 0);
  drawer_->Clear();
  // "ABB": 5 + 3 + 3 = 11 wide: starts at x - 5.
  EXPECT_EQ(drawer_->TextWidth("ABB"), 11);
  drawer_->AddCenterText(5, "ABB", 100, 0);
  Frame();
  EXPECT_EQ(At(95, 0), 65);
  EXPECT_EQ(At(94, 0), 0);
}

TEST_F(OverlayTest, ItemsLastTheirTicksOfLevelTime) {
  // Added during tic 100: a 0-tick item never shows once the tic ends.
  drawer_->AddPixel(0, 7, 13, 30, 1, 0);
  // The x values rise in the order of adding while the lifetimes do not, so items expire from the
  // middle of the list and the order of the rest can be checked by x.
  drawer_->AddPixel(1, 7, 13, 30, 2, 0);
  drawer_->AddPixel(3, 7, 13, 30, 3, 0);
  drawer_->AddPixel(2, 7, 13, 30, 4, 0);
  std::vector<int32_t> shown;
  for (int32_t tic = 0; tic < 5; ++tic) {
    ++leveltime;
    // An item is dropped once level time is greater than its expiretic. At 101 the items for 101,
    // 103 and 102 remain, so three pixels show, and then one fewer at each tic.
    Frame();
    shown.push_back(Painted());
    // The later items stay in order after compaction.
    for (int32_t i = 1; i < drawer_->Count(); ++i) EXPECT_LT(drawer_->Item(i - 1).x, drawer_->Item(i).x);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 2, 1, 0, 0}));
  EXPECT_EQ(drawer_->Count(), 0);

  // While level time stands still a 0-tick item stays.
  drawer_->AddPixel(0, 7, 13, 30, 1, 0);
  Frame();
  Frame();
  EXPECT_EQ(Painted(), 1);

  // A very long item does not expire at once.
  drawer_->Clear();
  leveltime = 2000000000;
  // 2000000000 plus these ticks is beyond int32_t. The sum is held at 2147483647; a wrapped,
  // negative value would already be in the past.
  drawer_->AddPixel(2147483647, 7, 13, 30, 1, 0);
  EXPECT_EQ(drawer_->Item(0).expiretic, 2147483647);
  ++leveltime;
  Frame();
  EXPECT_EQ(Painted(), 1);
}

TEST_F(OverlayTest, ScreenRowsFollowTheMarkedPixels) {
  SetLayer(1024, 576);
  drawer_->ReallocScreenLookup();
  // With no items the rows down to the canvas's last row count. Layer row 574 is the first to show
  // canvas row 199 (574 / 576 * 200 = 199.3), which makes 575 rows.
  EXPECT_EQ(drawer_->ScreenRows(), 575);
  // With no items nothing needs the layer tables.
  Frame();
  EXPECT_FALSE(drawer_->HasScreenLookup());
  drawer_->AddPixel(5, 7, 13, 30, 0, 0);
  Frame();
  EXPECT_TRUE(drawer_->HasScreenLookup());
  // Canvas row 0 shows on layer rows 0..2.
  EXPECT_EQ(drawer_->ScreenRows(), 3);
  drawer_->AddPixel(5, 7, 13, 30, 319, 100);
  Frame();
  // Canvas row 100 reaches down to layer row 290, since 291 / 576 * 200 is already above 101. The
  // lowest painted pixel decides, not the last one added.
  EXPECT_EQ(drawer_->ScreenRows(), 291);
  // A mode change keeps the items and rescales.
  SetLayer(640, 400);
  drawer_->ReallocScreenLookup();
  Frame();
  EXPECT_EQ(drawer_->Count(), 2);
  // At scale 2 canvas row 100 fills layer rows 200 and 201.
  EXPECT_EQ(drawer_->ScreenRows(), 202);
  ExpectLayerMatchesCanvas();

  // The global only borrows the fixture's drawer. It is set back to null at the end because
  // TearDown deletes the object.
  overlaydrawer = drawer_;
  gamestate = 0;
  EXPECT_EQ(PS_OverlayScreenHeight(), 0);
  gamestate = 1;
  EXPECT_EQ(PS_OverlayScreenHeight(), 202);
  overlaydrawer = nullptr;
}

// The rows an empty overlay covers come without the layer tables; they are
// the rows down to the first layer pixel the tables map to the canvas's
// bottom row.
TEST_F(OverlayTest, EmptyOverlayRowsAgreeWithTheLayerTables) {
  for (const auto& [w, h] : {std::pair{320, 200}, std::pair{640, 400}, std::pair{1024, 576}, std::pair{100, 50},
                             std::pair{333, 777}, std::pair{1, 1}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SetLayer(w, h);
    drawer_->ReallocScreenLookup();
    // Asked before FirstScreen, since that call builds the tables and the shortcut without them
    // would no longer be tested.
    const int32_t rows = drawer_->ScreenRows();
    EXPECT_FALSE(drawer_->HasScreenLookup());
    const int32_t first = drawer_->FirstScreen(OVERLAY_WIDTH * (OVERLAY_HEIGHT - 1));
    EXPECT_TRUE(drawer_->HasScreenLookup());
    // 2147483647 means that no layer pixel shows this canvas pixel. That happens on small layers:
    // with 50 rows the last one shows canvas row 196, so the whole height counts.
    EXPECT_EQ(rows, first == 2147483647 ? h : first / w + 1);
  }
}

TEST_F(OverlayTest, SplitCopyGivesTheSameLayerWithOneWriterPerPixel) {
  SetLayer(1024, 576);
  drawer_->ReallocScreenLookup();
  drawer_->AddRect(5, 7, 13, 30, 3, 5, 300, 190);
  drawer_->AddLine(5, 14, 26, 59, 0, 199, 319, 0);
  for (int32_t i = 0; i < 20; ++i) drawer_->AddText(5, "Hello World", i % 3, 10 * i, 9 * i);
  Frame();
  // The layer from the single-threaded copy is the reference for each split below.
  const std::vector<uint32_t> single = layer_;
  ASSERT_GT(drawer_->DirtyMax() - drawer_->DirtyMin(), 2560);
  for (int32_t n = 2; n <= 17; ++n) {
    SCOPED_TRACE(n);
    const auto ranges = drawer_->SplitRanges(n);
    ASSERT_EQ(static_cast<int32_t>(ranges.size()), n);
    EXPECT_EQ(ranges.front().first, drawer_->FirstScreen(drawer_->DirtyMin()));
    EXPECT_EQ(ranges.back().second, drawer_->LastScreen(drawer_->DirtyMax()));
    // Both ends of a range are inclusive. Starting one past the previous end leaves no gap and
    // gives no pixel to two writers, which is what lets the ranges run at the same time.
    for (int32_t k = 1; k < n; ++k) EXPECT_EQ(ranges[k].first, ranges[k - 1].second + 1);
    std::fill(layer_.begin(), layer_.end(), 0u);
    // Copied one after another here, so a wrong boundary shows up without threads being involved.
    for (const auto& [s, e] : ranges) drawer_->CopyRange(s, e);
    EXPECT_TRUE(layer_ == single);
  }
  usemultithread = true;
  MT_Init(4);
  // Wiped again, so equality shows that the threaded copy filled in each painted pixel itself.
  std::fill(layer_.begin(), layer_.end(), 0u);
  drawer_->DrawOnFrame(false);
  MT_ShutDown();
  EXPECT_TRUE(layer_ == single);
}

TEST_F(OverlayTest, SavegameBlockRoundTrips) {
  drawer_->AddText(30, "text", 2, 1, 2);
  drawer_->AddPatch(31, "BLOCK", 3, 4);
  drawer_->AddPixel(32, 1, 2, 3, 5, 6);
  drawer_->AddRect(33, 4, 5, 6, 7, 8, 9, 10);
  drawer_->AddLine(34, 7, 8, 9, 11, 12, 13, 14);
  drawer_->AddPatchStretched(35, "HALVES", 15, 16, 17, 18);
  std::vector<uint8_t> first;
  drawer_->SaveToBuffer(first);
  // A 32-bit count and then records of a fixed 292 bytes, whatever the kind of item.
  ASSERT_EQ(first.size(), 4u + 292u * 6u);
  // The pixel record byte for byte.
  const uint8_t* pixel = first.data() + 4 + 292 * 2;
  std::vector<uint8_t> want(292, 0);
  // The offsets are kind 0, expiretic 4, then 256 bytes of text, x at 264, y at 268, then red,
  // green and blue. x2 and y2 at the end stay 0 for a pixel, as does the unused text.
  auto put = [&](int32_t at, int32_t v) { std::memcpy(want.data() + at, &v, 4); };
  put(0, 3);
  // Level time 100 plus 32 ticks: the block stores the absolute tic and not the ticks left.
  put(4, 132);
  put(264, 5);
  put(268, 6);
  put(272, 1);
  put(276, 2);
  put(280, 3);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 292), want);

  TOverlayDrawer other;
  const uint8_t* p = first.data();
  ASSERT_TRUE(other.LoadFromBuffer(p, static_cast<int32_t>(first.size())));
  // The loader moves the caller's pointer past what it used, so whatever follows in a savegame can
  // be read from there.
  EXPECT_EQ(p, first.data() + first.size());
  std::vector<uint8_t> second;
  other.SaveToBuffer(second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(other.Item(5).expiretic, 135);

  // An empty block loads and grows again.
  std::vector<uint8_t> empty(4, 0);
  p = empty.data();
  ASSERT_TRUE(other.LoadFromBuffer(p, 4));
  EXPECT_EQ(other.Count(), 0);
  // Adding after an empty load checks that the list can grow from nothing.
  for (int32_t i = 0; i < 20; ++i) other.AddPixel(5, 1, 2, 3, i, 0);
  EXPECT_EQ(other.Count(), 20);
}

// Damage to the block's frame refuses the load and leaves no items. Damage inside one record drops
// that record with a warning and keeps the other, because the fixed record size still shows where
// the next one starts.
TEST_F(OverlayTest, BadSavegameBlocksWarnAndLoseNothingElse) {
  drawer_->AddPixel(32, 1, 2, 3, 5, 6);
  drawer_->AddPatch(31, "BLOCK", 3, 4);
  std::vector<uint8_t> block;
  drawer_->SaveToBuffer(block);
  struct badcase_t {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
    int32_t count;
  };
  std::vector<uint8_t> cut(block.begin(), block.end() - 10);
  std::vector<uint8_t> huge = block;
  // The count's highest byte, which turns 2 into more than two thousand million records.
  huge[3] = 0x7F;
  std::vector<uint8_t> kind99 = block;
  kind99[4] = 99;
  std::vector<uint8_t> vanished = block;
  vanished[4 + 292 + 9] = 'X';  // "BXOCK"
  const std::vector<badcase_t> cases = {{"cut inside a record", cut, false, 0},
                                        {"count past the section", huge, false, 0},
                                        {"kind 99", kind99, true, 1},
                                        {"vanished patch name", vanished, true, 1},
                                        {"too short for the count", {1, 0}, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOverlayDrawer other;
    test::TPrintedText capture;
    const uint8_t* p = c.bytes.data();
    EXPECT_EQ(other.LoadFromBuffer(p, static_cast<int32_t>(c.bytes.size())), c.loads);
    EXPECT_EQ(other.Count(), c.count);
    EXPECT_NE(capture.Text().find("I_Warning"), std::string::npos);
    // The drawer must stay usable after a bad block: a new item can be added and painted.
    other.AddPixel(5, 1, 2, 3, 0, 0);
    other.Redraw();
  }
}

TEST_F(OverlayTest, BadPicturesAreSkippedWithOneWarning) {
  std::string bad = Solid(3, 3, 9);
  // Offset 112 lies beyond the 44 bytes of this picture. Columns 0 and 2 remain good.
  bad[8 + 4] = '\x70';  // column 1 offset past the lump
  // Ends two pixels into the first column's post, which announces four.
  std::string cutpost = Solid(2, 4, 9).substr(0, 8 + 8 + 5);
  std::string wide = Solid(1, 1, 9);
  wide[0] = '\xFF';
  wide[1] = '\x7F';  // width 32767 with one column of data
  std::string flat = Solid(2, 1, 9);
  flat[2] = 0;  // height 0
  std::string negative = Solid(2, 2, 9);
  negative[3] = '\xF5';  // a negative height
  test::TPrintedText capture;
  for (const std::string* s : {&bad, &cutpost, &wide, &flat, &negative}) {
    // Wiped for each picture, so what is left after the loops was painted by the last one, whose
    // columns are intact although its height is negative.
    drawer_->ClearCanvas();
    for (int32_t i = 0; i < 3; ++i) {
      drawer_->PutPatch(0, 0, reinterpret_cast<const uint8_t*>(s->data()), static_cast<int32_t>(s->size()));
      drawer_->PutPatchStretched(0, 0, 50, 50, reinterpret_cast<const uint8_t*>(s->data()),
                                 static_cast<int32_t>(s->size()));
      // Far outside the canvas, where adding a column or post position to the origin could
      // overflow if it were not guarded.
      drawer_->PutPatch(-2147483647, 2147483647, reinterpret_cast<const uint8_t*>(s->data()),
                        static_cast<int32_t>(s->size()));
    }
  }
  EXPECT_EQ(At(0, 0), 9);  // the good column of the first picture
  size_t warnings = 0;
  for (size_t at = capture.Text().find("column skipped"); at != std::string::npos;
       at = capture.Text().find("column skipped", at + 1))
    ++warnings;
  // The first three pictures are drawn nine times each and give one warning each. The two with a
  // bad height give no warning of this kind.
  EXPECT_EQ(warnings, 3u);  // one per bad picture
}

TEST_F(OverlayTest, ExtremeCoordinatesAndTicksDoNotCrash) {
  const int32_t big = 2147483647, small = -2147483647 - 1;
  // Three values of a and three of b give nine pairs with seven items each, the 63 counted at the
  // end. Items are accepted wherever they lie; clipping is left to the painting in Frame.
  for (const int32_t a : {big, small, 0})
    for (const int32_t b : {big, small, 100}) {
      drawer_->AddPixel(big, 1, 2, 3, a, b);
      drawer_->AddRect(big, 1, 2, 3, a, b, b, a);
      drawer_->AddLine(big, 1, 2, 3, a, b, b, a);
      drawer_->AddLine(big, 1, 2, 3, a, a, b, b);
      drawer_->AddPatchStretched(big, "HALVES", a, b, b, a);
      drawer_->AddText(big, "xyz", 1, a, b);
      drawer_->AddPatch(big, "BLOCK", a, b);
    }
  drawer_->AddPixel(small, 1, 2, 3, 0, 0);  // negative ticks add nothing
  Frame();
  EXPECT_EQ(drawer_->Count(), 63);
}

}  // namespace
}  // namespace quarn
