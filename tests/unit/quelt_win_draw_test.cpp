// Drawing in the plug-in's window: what the subcommands put on the screen,
// read back with XGetImage under the test's own X server.
#include <cstring>
#include <memory>
#include <vector>

#include "plugin_fixture.h"
#include "platform/window_detail.h"

namespace {

// 0xRRGGBB, as the test expects colours.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
                   kGrey = 0xA9A9A9;

class DrawTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    w = create("-w 300 -h 200");
    ASSERT_NE(w, 0u);
    run("win cls");
  }
  // What the window shows once the plug-in's requests are done.
  struct Snap {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    uint32_t at(int px_, int py) const {
      return px_ >= 0 && py >= 0 && px_ < width && py < height ? px[static_cast<size_t>(py * width + px_)]
                                                               : 0xDEADBEEF;
    }
    // Pixels other than the colour (text is smoothed at its edges).
    int count_not(int x0, int y0, int x1, int y1, uint32_t colour) const {
      return (x1 - x0) * (y1 - y0) - count(x0, y0, x1, y1, colour);
    }
    int count(int x0, int y0, int x1, int y1, uint32_t colour) const {
      int n = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) n += at(xx, yy) == colour;
      return n;
    }
  };
  Snap snap(Window of = 0) {
    XSync(qplat::windetail::display(), False);
    Snap s;
    Window target = of ? of : w;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x, target, &a)) return s;
    XImage* img = XGetImage(x, target, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img) return s;
    s.width = a.width;
    s.height = a.height;
    for (int yy = 0; yy < a.height; ++yy)
      for (int xx = 0; xx < a.width; ++xx) s.px.push_back(static_cast<uint32_t>(XGetPixel(img, xx, yy)) & 0xFFFFFF);
    XDestroyImage(img);
    return s;
  }

  qplat::WindowId w = 0;
};

// Colours 0x00BBGGRR reach the screen as they should: each form of a
// colour word through pset, and cls over the whole window.
TEST_F(DrawTest, ClsAndPsetTakeEveryFormOfColourWord) {
  run("win cls #102030");
  Snap s = snap();
  EXPECT_EQ(s.at(0, 0), 0x102030u);
  EXPECT_EQ(s.at(299, 199), 0x102030u);
  run("win cls white");
  struct {
    const char* word;
    uint32_t rgb;
  } cases[] = {{"#ff0000", kRed},   {"#00ff00", kGreen}, {"12", kRed},        {"red", kRed},
               {"blue", kBlue},     {"300", 0x808080},   {"5", 0x808080},     {"-x", kGrey},
               {"grey", kGrey},     {"#abcdef12", 0xCDEF12}, {"x", kGrey}, {"14.9", 0xFFFF00}};
  int px = 10;
  for (const auto& c : cases) {
    EXPECT_EQ(run(("win pset " + std::to_string(px) + " 10 " + c.word).c_str()), "1");
    px += 2;
  }
  run("win pset 0 0");  // below 1 is 1; no colour: the text colour, grey
  s = snap();
  px = 10;
  for (const auto& c : cases) {
    EXPECT_EQ(s.at(px, 10), c.rgb) << c.word;
    px += 2;
  }
  EXPECT_EQ(s.at(1, 1), kGrey);
  EXPECT_EQ(s.at(0, 0), kWhite);
}

TEST_F(DrawTest, LinesLeaveOutTheirLastPixelAndDashAsTheOriginal) {
  EXPECT_EQ(run("win line 10 20 50 20 white"), "1");
  EXPECT_EQ(run("win line 10 30 60 30 white 0 -dash"), "1");
  EXPECT_EQ(run("win line 10 40 60 40 white 1 -dot"), "1");
  EXPECT_EQ(run("win line 10 50 60 50 white 0 -dotdash"), "1");
  run("win line 100 100 100 100 white 1");  // one pixel, length 0: nothing
  run("win line 150 100 150 100 white 9");  // wide, length 0: a disc
  run("win moveto 200 150");
  run("win lineto 200 120 red");  // from the point given to the cursor
  Snap s = snap();
  EXPECT_EQ(s.count(0, 20, 300, 21, kWhite), 40);
  EXPECT_EQ(s.at(10, 20), kWhite);
  EXPECT_EQ(s.at(49, 20), kWhite);
  EXPECT_EQ(s.at(50, 20), kBlack);
  auto pattern = [&](int row) {
    std::string p;
    for (int i = 10; i < 60; ++i) p += s.at(i, row) == kWhite ? '#' : '.';
    return p;
  };
  EXPECT_EQ(pattern(30), "##################......##################......##");
  EXPECT_EQ(pattern(40), "###...###...###...###...###...###...###...###...##");
  EXPECT_EQ(pattern(50), "#########......###......#########......###......##");
  EXPECT_EQ(s.at(100, 100), kBlack);
  EXPECT_EQ(s.at(150, 100), kWhite);
  EXPECT_EQ(s.at(146, 100), kWhite);
  EXPECT_EQ(s.at(150, 96), kWhite);
  EXPECT_EQ(s.at(150, 94), kBlack);
  EXPECT_GT(s.count(140, 90, 160, 110, kWhite), 50);
  EXPECT_EQ(s.at(200, 120), kRed);
  EXPECT_EQ(s.at(200, 149), kRed);
  EXPECT_EQ(s.at(200, 150), kBlack);
}

TEST_F(DrawTest, RectOutlineFillAndRoundCorners) {
  run("win rect 10 10 100 50 white");
  run("win rect 150 10 100 50 white -fill green");
  run("win rect 10 100 100 50 white 1 -round 20 -fill red");
  Snap s = snap();
  // Four lines, each without its last pixel: only the far corner is left out.
  EXPECT_EQ(s.at(10, 10), kWhite);
  EXPECT_EQ(s.at(110, 10), kWhite);
  EXPECT_EQ(s.at(10, 60), kWhite);
  EXPECT_EQ(s.at(110, 60), kBlack);
  EXPECT_EQ(s.at(109, 60), kWhite);
  EXPECT_EQ(s.at(60, 35), kBlack);
  // The fill covers [x, x+w) by [y, y+h), with no outline.
  EXPECT_EQ(s.count(140, 0, 260, 70, kGreen), 100 * 50);
  EXPECT_EQ(s.at(150, 10), kGreen);
  EXPECT_EQ(s.at(249, 59), kGreen);
  EXPECT_EQ(s.count(140, 0, 260, 70, kWhite), 0);
  // Rounded: the corner stays clear, the inside is filled, the sides drawn.
  EXPECT_EQ(s.at(10, 100), kBlack);
  EXPECT_EQ(s.at(60, 125), kRed);
  EXPECT_EQ(s.at(60, 100), kWhite);
  EXPECT_EQ(s.at(10, 125), kWhite);
}

TEST_F(DrawTest, CircleDotRingAndEllipse) {
  run("win circle 100 100 red 10 -fill red");
  run("win circle 200 100 red 10 -fill blue");
  run("win circle 250 100 red 10");
  run("win ellipse 20 150 40 20");
  Snap s = snap();
  // A dot of diameter 10: a disc, nothing of another colour.
  int dot = s.count(90, 90, 110, 110, kRed);
  EXPECT_GT(dot, 70);
  EXPECT_LT(dot, 100);
  EXPECT_EQ(s.at(100, 100), kRed);
  EXPECT_EQ(s.at(100, 94), kBlack);
  EXPECT_EQ(s.at(100, 106), kBlack);
  // A red ring filled blue in the box from (195, 95) to (205, 105).
  EXPECT_EQ(s.at(200, 100), kBlue);
  EXPECT_EQ(s.at(195, 100), kRed);
  EXPECT_EQ(s.at(204, 100), kRed);
  EXPECT_EQ(s.at(200, 95), kRed);
  EXPECT_EQ(s.at(200, 104), kRed);
  EXPECT_EQ(s.at(205, 100), kBlack);
  EXPECT_EQ(s.at(200, 105), kBlack);
  // Without -fill only the ring.
  EXPECT_EQ(s.at(250, 100), kBlack);
  EXPECT_EQ(s.at(245, 100), kRed);
  // The ellipse is blue, outline and inside, within [20, 60) by [150, 170).
  EXPECT_EQ(s.at(40, 160), kBlue);
  EXPECT_EQ(s.at(20, 160), kBlue);
  EXPECT_EQ(s.at(59, 160), kBlue);
  EXPECT_EQ(s.at(60, 160), kBlack);
  EXPECT_EQ(s.at(40, 170), kBlack);
}

TEST_F(DrawTest, ParaWithTheDefaultAnglesIsARectangleRunningDown) {
  run("win para 100 100 50 80 90 90 white");
  run("win para 150 20 30 30 45 90 red 1");
  Snap s = snap();
  // P0 (100, 100), P1 (100, 150), P2 (20, 150), P3 (20, 100).
  EXPECT_EQ(s.at(100, 100), kWhite);
  EXPECT_EQ(s.at(100, 149), kWhite);
  EXPECT_EQ(s.at(60, 150), kWhite);
  EXPECT_EQ(s.at(20, 125), kWhite);
  EXPECT_EQ(s.at(60, 100), kWhite);
  EXPECT_EQ(s.at(60, 125), kBlack);
  EXPECT_EQ(s.at(101, 125), kBlack);
  // Each line leaves out its end: P3 is left out by both of its lines.
  EXPECT_EQ(s.count(0, 90, 120, 160, kWhite), 50 * 2 + 80 * 2 - 1);
  EXPECT_EQ(s.at(20, 100), kBlack);
  // Turned by 45 degrees: P1 (171, 41) cut, P2 (150, 62), P3 (129, 41).
  EXPECT_EQ(s.at(150, 20), kRed);
  EXPECT_EQ(s.at(171, 41), kRed);
  EXPECT_EQ(s.at(150, 62), kRed);
  EXPECT_EQ(s.at(130, 40), kRed);
  EXPECT_EQ(s.at(129, 41), kBlack) << "P3 ends two lines, each without its last pixel";
  EXPECT_EQ(s.at(150, 41), kBlack);
}

// The cell font's frame glyphs fill exact 10x18 cells at font height 20.
TEST_F(DrawTest, BoxKindsFillAndWidthZero) {
  run("win cls red");
  EXPECT_EQ(run("win box 1 1 10 5"), "1");
  EXPECT_EQ(run("win box 12 1 5 4 white -single -nofill"), "1");
  EXPECT_EQ(run("win box 20 1 3 2 yellow blue -solid -single"), "1");
  EXPECT_EQ(run("win box 25 1 0 5 white"), "1");
  EXPECT_EQ(run("win box 26 1 5 0 white"), "1");
  Snap s = snap();
  // Double lines: x 3 and 7, y 7 and 11 in the first cell, joined in a corner.
  EXPECT_EQ(s.at(15, 7), kGrey);
  EXPECT_EQ(s.at(15, 9), kBlack);
  EXPECT_EQ(s.at(15, 11), kGrey);
  EXPECT_EQ(s.at(3, 30), kGrey);
  EXPECT_EQ(s.at(5, 30), kBlack);
  EXPECT_EQ(s.at(7, 30), kGrey);
  EXPECT_EQ(s.at(3, 7), kGrey);
  EXPECT_EQ(s.at(7, 11), kGrey);
  EXPECT_EQ(s.at(1, 1), kBlack);
  EXPECT_EQ(s.at(96, 83), kGrey);  // bottom right corner
  EXPECT_EQ(s.at(50, 40), kBlack);  // filled with blanks on black
  EXPECT_EQ(s.at(100, 40), kRed);   // the box ends at column 10
  EXPECT_EQ(s.at(50, 90), kRed);    // and at row 5
  // Single lines through the cell's middle; -nofill leaves the inside.
  EXPECT_EQ(s.at(115, 9), kWhite);
  EXPECT_EQ(s.at(115, 7), kBlack);
  EXPECT_EQ(s.at(115, 40), kWhite);
  EXPECT_EQ(s.at(130, 40), kRed);
  EXPECT_EQ(s.at(155, 40), kWhite);
  // -solid wins over -single: full blocks, the colours given.
  EXPECT_EQ(s.count(190, 0, 220, 36, 0xFFFF00), 30 * 36);
  // Width or height 0: nothing.
  EXPECT_EQ(s.count(240, 0, 300, 100, kRed), 60 * 100);
}

TEST_F(DrawTest, TextcolorAndPutsDrawOpaqueTextAtTheCursorCell) {
  EXPECT_EQ(run("win textcolor white blue"), "1");
  run("win gotoxy 3 2");
  run("win puts Hi");
  Snap s = snap();
  // Cell (2, 1): x 20 to 40, y 18 to 36, blue behind white glyphs.
  EXPECT_EQ(s.at(20, 18), kBlue);
  EXPECT_EQ(s.at(39, 35), kBlue);
  EXPECT_EQ(s.at(40, 18), kBlack);
  EXPECT_EQ(s.at(20, 36), kBlack);
  EXPECT_GT(s.count(20, 18, 40, 36, kWhite), 10);
  EXPECT_EQ(s.count(0, 0, 300, 200, kBlue) + s.count(20, 18, 40, 36, kWhite) +
                s.count(0, 0, 300, 200, kBlack),
            s.count(0, 0, 300, 200, kBlue) + s.count(0, 0, 300, 200, kWhite) + s.count(0, 0, 300, 200, kBlack));
  // Without colours: grey on black. In pixel mode the cursor is pixels.
  EXPECT_EQ(run("win textcolor"), "1");
  run("win setpos 101 51");
  run("win puts XX");
  s = snap();
  EXPECT_EQ(s.count(100, 50, 120, 68, kBlue), 0);
  EXPECT_GT(s.count_not(100, 50, 120, 68, kBlack), 20);
  EXPECT_EQ(s.count(0, 50, 100, 68, kGrey), 0);
  // A face at a size, and one that is not installed, draw too.
  run("win font -name {DejaVu Sans} -bold");
  run("win setpos 1 101");
  run("win puts Wide -size 20");
  run("win font -name NoSuchFace -normal");
  run("win setpos 1 151");
  run("win puts Wide -rot 900");
  s = snap();
  EXPECT_GT(s.count_not(0, 100, 100, 130, kBlack), 40);
  // Turned a quarter counter-clockwise: the text runs up from its start.
  EXPECT_GT(s.count_not(0, 100, 40, 150, kBlack), 40);
  EXPECT_EQ(s.count_not(0, 152, 300, 200, kBlack), 0);
}

TEST_F(DrawTest, NothingIsDrawnWithoutALiveWindow) {
  run("win close");
  Window root = DefaultRootWindow(x);
  const char* script =
      "set r \"[win cls red]|[win pset 5 5 red]|[win line 0 0 50 50 red]|[win circle 20 20 red 10 -fill]|"
      "[win rect 1 1 50 50 -fill red]|[win box 1 1 5 5 red]|[win puts x]|[win ellipse 1 1 40 40]|"
      "[win para 1 1 20 20 red]|[win width]|[win height]|[win columns]|[win rows]\"";
  std::string answers = run(script);
  EXPECT_EQ(answers, "|1|1|1||1||||0|0|0|0");
  Snap s = snap(root);
  EXPECT_EQ(s.count(0, 0, 60, 60, kRed), 0);
  // Ended by its procedure: the handle stays, the window is gone.
  w = create("-w 300 -h 200");
  xdotool("key --window " + std::to_string(w) + " Escape");
  ASSERT_TRUE(ends_within(2000));
  EXPECT_EQ(run(script), answers);
  s = snap(root);
  EXPECT_EQ(s.count(0, 0, 60, 60, kRed), 0);
}

TEST_F(DrawTest, PaintAnswersOnceAfterTheWindowIsUncovered) {
  run("win active");
  run("win paint");
  EXPECT_EQ(run("win paint"), "0");
  Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
  XSetWindowAttributes a;
  a.override_redirect = True;
  XChangeWindowAttributes(x, cover, CWOverrideRedirect, &a);
  XMapRaised(x, cover);
  XSync(x, False);
  XUnmapWindow(x, cover);
  XSync(x, False);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (run("win paint -poll") != "1" && std::chrono::steady_clock::now() < until) {
    run("win active");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(run("win paint -poll"), "1") << "-poll keeps the count";
  EXPECT_EQ(run("win paint 2"), "0") << "one repaint is below the threshold 2";
  EXPECT_EQ(run("win paint"), "1");
  EXPECT_EQ(run("win paint"), "0");
  EXPECT_EQ(run("win paint -poll"), "0");
  XDestroyWindow(x, cover);
}

TEST_F(DrawTest, WidthHeightColumnsAndRowsOfTheWindow) {
  EXPECT_EQ(run("set r \"[win width] [win height] [win columns] [win rows]\""), "300 200 31 12");
  run("win close");
  create("-fullscreen -smallfont");
  EXPECT_EQ(run("set r \"[win width] [win height] [win columns] [win rows]\""),
            std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight) + " " +
                std::to_string((kScreenWidth - 2 + 1) / 8 + 1) + " " + std::to_string((kScreenHeight - 2 + 1) / 12 + 1));
}

}  // namespace
