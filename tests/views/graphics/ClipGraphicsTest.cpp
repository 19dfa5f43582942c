// Clipping graphics: the command buffer, what each drawing call leaves in it, the command tree
// built from it, and the clip intersections the tree replays onto a graphics.
#include "LoggingGraphics.h"
#include "TestTextStyle.h"

#include "views/graphics/CGGraphics.h"
#include "views/graphics/ClipGraphics.h"
#include "views/graphics/CommandTreeNode.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// The buffer as one line a command, with its data.
std::vector<std::string> Described(const CommandBuffer &buffer) {
  // Indexed by the command's value, so the names must stand in the order of the enumeration; a
  // command added there needs its name at the same place here.
  static const char *const names[] = {"fill", "clip",    "begin", "move",   "line", "curve", "arc",
                                      "rect", "ellipse", "close", "concat", "push", "pop"};
  std::vector<std::string> lines;
  // The buffer keeps commands in one list and their points, rects, radii and matrices in others.
  // The cursor holds a position in each data list, and a command has to take exactly its own data
  // or all later ones are described with the wrong values.
  CommandBuffer::Cursor cursor;
  auto point = [&](std::ostringstream &line) {
    const CoordPoint &p = buffer.GetPoints()[cursor.point++];
    line << " " << p.x.Value() << "," << p.y.Value();
  };
  for (CommandBuffer::Command command : buffer.GetCommands()) {
    std::ostringstream line;
    line << names[command];
    switch (command) {
    case CommandBuffer::kMoveToPoint:
    case CommandBuffer::kAddLineToPoint:
      point(line);
      break;
    case CommandBuffer::kAddCurveToPoint:
      // The comma operator runs the three calls from left to right, so the points come out in the
      // order in which they were added.
      point(line), point(line), point(line);
      break;
    case CommandBuffer::kAddArcToPoint:
      point(line), point(line);
      // An arc draws on two lists: two points first, then one radius from the list of radii.
      line << " r" << buffer.GetRadii()[cursor.radius++];
      break;
    case CommandBuffer::kAddRect:
    case CommandBuffer::kAddEllipseInRect: {
      const CoordRect &r = buffer.GetRects()[cursor.rect++];
      line << " " << r.x.Value() << "," << r.y.Value() << "," << r.width.Value() << ","
           << r.height.Value();
      break;
    }
    case CommandBuffer::kConcatenateTransform: {
      const Coord3x3Matrix &m = buffer.GetMatrices()[cursor.matrix++];
      const char *separator = " ";
      // Adding 0 turns -0 into 0.
      for (double value :
           {m.m0.Value(), m.m1.Value(), m.m2.Value(), m.m3.Value(), m.m4.Value(), m.m5.Value()}) {
        // Without this an inverse could print as -0, and the comparison with the expected text
        // would fail although the matrices are equal.
        line << separator << value + 0.0;
        separator = ",";
      }
      break;
    }
    // The remaining commands carry no data, so the cursor stays where it is.
    default:
      break;
    }
    lines.push_back(line.str());
  }
  return lines;
}

using Lines = std::vector<std::string>;

// Described prints m0 to m5 row by row, so this move reads 1,0,5,0,1,0 and the scale below
// 2,0,0,0,2,0. The two do not commute: one order of multiplying gives an offset of 10, the other
// of 5, so a product taken the wrong way round is noticed.
const Coord3x3Matrix kMove = Coord3x3Matrix::CreateAffineTranslation(5, 0);
const Coord3x3Matrix kScale = Coord3x3Matrix::CreateAffineScale(2, 2);

TEST(CommandBuffer, ClearsAppendsAndMultipliesItsTransforms) {
  CommandBuffer buffer;
  EXPECT_TRUE(buffer.Empty());
  buffer.AddTransform(kMove);
  buffer.AddPoint(CommandBuffer::kMoveToPoint, {1, 2});
  buffer.AddArc({3, 4}, {5, 6}, 2);
  buffer.AddTransform(kScale);
  buffer.AddRect(CommandBuffer::kAddRect, {0, 0, 1, 1});
  buffer.AddCommand(CommandBuffer::kFill);
  // A then B gives B x A.
  EXPECT_EQ(buffer.CalculateNetTransform(), kScale * kMove);

  CommandBuffer joined;
  // The receiving buffer already holds three points, so the appended move and arc come out right
  // only if their points were added behind these.
  joined.AddCurve({1, 1}, {2, 2}, {3, 3});
  joined.Append(buffer);
  EXPECT_EQ(Described(joined),
            (Lines{"curve 1,1 2,2 3,3", "concat 1,0,5,0,1,0", "move 1,2", "arc 3,4 5,6 r2",
                   "concat 2,0,0,0,2,0", "rect 0,0,1,1", "fill"}));

  // Drops drawing commands together with their data but leaves the transforms in their order, so
  // the net transform of what was recorded is still there.
  buffer.ClearExceptTransform();
  EXPECT_EQ(Described(buffer), (Lines{"concat 1,0,5,0,1,0", "concat 2,0,0,0,2,0"}));
  EXPECT_TRUE(buffer.GetPoints().empty() && buffer.GetRects().empty() && buffer.GetRadii().empty());
  buffer.Clear();
  EXPECT_TRUE(buffer.Empty());
  EXPECT_TRUE(buffer.GetMatrices().empty());
}

TEST(CommandBuffer, ReplaysPathsAndTransformsOnly) {
  CommandBuffer buffer;
  // Push, begin, fill, clip and pop are recorded here but missing from the expected calls. Leaving
  // out begin and clip lets a caller replay several buffers into one open path and decide itself
  // when to clip, as ApplyClippingToIGraphics does.
  buffer.AddCommand(CommandBuffer::kPushState);
  buffer.AddCommand(CommandBuffer::kBeginPath);
  buffer.AddPoint(CommandBuffer::kMoveToPoint, {1, 2});
  buffer.AddPoint(CommandBuffer::kAddLineToPoint, {3, 4});
  buffer.AddCurve({5, 6}, {7, 8}, {9, 10});
  buffer.AddArc({1, 1}, {2, 2}, 0.5f);
  buffer.AddRect(CommandBuffer::kAddRect, {1, 2, 3, 4});
  buffer.AddRect(CommandBuffer::kAddEllipseInRect, {5, 6, 7, 8});
  buffer.AddCommand(CommandBuffer::kClosePath);
  buffer.AddCommand(CommandBuffer::kFill);
  buffer.AddTransform(kMove);
  buffer.AddCommand(CommandBuffer::kClip);
  buffer.AddCommand(CommandBuffer::kPopState);
  LoggingGraphics target;
  buffer.ReplayCommands(&target);
  EXPECT_TRUE(CallsMatch(target.calls, {{"MoveToPoint", {1, 2}},
                                        {"AddLineToPoint", {3, 4}},
                                        {"AddCurveToPoint", {5, 6, 7, 8, 9, 10}},
                                        {"AddArcToPoint", {1, 1, 2, 2, 0.5}},
                                        {"AddRect", {1, 2, 3, 4}},
                                        {"AddEllipseInRect", {5, 6, 7, 8}},
                                        {"ClosePath", {}},
                                        {"ConcatenateAffineTransform", {1, 0, 5, 0, 1, 0}}}));
}

TEST(ClipGraphics, KeepsOnlyTheGeometryOfWhatIsFilledAndClipped) {
  const CoordPoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  // A case runs on a clip graphics of its own and lists everything the buffer should hold
  // afterwards, so an extra command fails it just as a missing one does.
  struct Case {
    const char *name;
    std::function<void(ClipGraphics &)> draw;
    Lines expected;
  } cases[] = {
      {"a filled rect",
       [](ClipGraphics &g) {
         g.DrawRect(3, {1, 2, 3, 4});
       },
       {"begin", "rect 1,2,3,4", "fill"}},
      {"an even-odd gradient rect",
       [](ClipGraphics &g) {
         // Neither the gradient nor the even-odd rule leaves a trace: the commands are the same as
         // for a plain filled rect.
         g.DrawLinearGradientRect(4, {1, 2, 3, 4});
       },
       {"begin", "rect 1,2,3,4", "fill"}},
      {"a stroked rect",
       [](ClipGraphics &g) {
         // A stroke adds no area, so the rect is not kept. The begin still is, and it ends
         // whatever path was open before.
         g.DrawRect(1, {1, 2, 3, 4});
       },
       {"begin"}},
      {"a rect of no mode",
       [](ClipGraphics &g) {
         // Without a mode there is not even a begin, so a path under construction would go on.
         g.DrawRadialGradientRect(0, {1, 2, 3, 4});
       },
       {}},
      {"a stroked path",
       [](ClipGraphics &g) {
         g.BeginPath();
         g.AddRect({1, 2, 3, 4});
         // The rect was recorded before it was known that the path would only be stroked. The
         // second begin starts a new path, which leaves the first neither filled nor clipped, and
         // the tree drops such paths.
         g.DrawPath(1);
       },
       {"begin", "rect 1,2,3,4", "begin"}},
      {"a filled path of every segment",
       [](ClipGraphics &g) {
         g.BeginPath();
         g.MoveToPoint({1, 1});
         g.AddLineToPoint({2, 2});
         g.AddCurveToPoint({3, 3}, {4, 4}, {5, 5});
         g.AddArcToPoint({6, 6}, {7, 7}, 1);
         g.AddEllipseInRect({0, 0, 2, 2});
         g.ClosePath();
         // Mode 5 leaves a single fill behind the segments, without another begin, since the path
         // is already in the buffer.
         g.DrawPath(5);
       },
       {"begin", "move 1,1", "line 2,2", "curve 3,3 4,4 5,5", "arc 6,6 7,7 r1", "ellipse 0,0,2,2",
        "close", "fill"}},
      {"a non-zero polygon",
       [&](ClipGraphics &g) { g.DrawPoly(2, triangle, 3); },
       {"begin", "move 0,0", "line 4,0", "line 0,4", "close", "fill"}},
      {"an even-odd polygon is no fill", [&](ClipGraphics &g) { g.DrawPoly(4, triangle, 3); }, {}},
      {"a stroked polygon", [&](ClipGraphics &g) { g.DrawPoly(1, triangle, 3); }, {"begin"}},
      {"an empty polygon", [&](ClipGraphics &g) { g.DrawPoly(2, triangle, 0); }, {}},
      {"a clip rect",
       [](ClipGraphics &g) {
         // A clip rect is recorded as a polygon of its corners, not as a rect command: x runs from
         // 1 to 1 + 3 = 4 and y from 2 to 2 + 4 = 6.
         g.IntersectClipRect({1, 2, 3, 4});
       },
       {"begin", "move 1,2", "line 4,2", "line 4,6", "line 1,6", "close", "clip"}},
      {"an empty clip polygon", [&](ClipGraphics &g) { g.IntersectClipPolygon(triangle, 0); }, {}},
      {"a path clip",
       [](ClipGraphics &g) {
         g.BeginPath();
         g.AddRect({1, 2, 3, 4});
         g.IntersectClipWithCurrentPath(false);
       },
       {"begin", "rect 1,2,3,4", "clip"}},
      {"images",
       [](ClipGraphics &g) {
         // The picture does not matter for the geometry, so null will do. Of the four calls
         // DrawImage alone leaves its rect; the three with 5,5,5,5 leave nothing.
         g.DrawImage({1, 2, 3, 4}, nullptr);
         g.DrawImageFromRect({5, 5, 5, 5}, nullptr, {0, 0, 1, 1});
         g.DrawTiledImageFromRect({5, 5, 5, 5}, nullptr, {0, 0, 1, 1}, {0, 0, 1, 1});
         g.DrawImagedBox({5, 5, 5, 5}, IGraphics::ImagedBox());
       },
       {"begin", "rect 1,2,3,4", "fill"}},
      {"a line",
       [](ClipGraphics &g) {
         // Like the other strokes, a line is reduced to the begin of a new path.
         g.StrokeLine({0, 0}, {9, 9});
       },
       {"begin"}},
      {"state and transforms",
       [](ClipGraphics &g) {
         g.PushState();
         g.ConcatenateAffineTransform(kMove);
         g.PopState();
       },
       {"push", "concat 1,0,5,0,1,0", "pop"}},
      {"text and paint draw nothing",
       [](ClipGraphics &g) {
         g.DrawUTF8TextAt({1, 1}, "text");
         g.SetGradient(kLinearGradient, igGradient(), {0, 0}, {1, 1});
         g.SetTextColor(igColor::kWhite);
         g.SetLineDash(igDashArray{}, 0);
         g.SetAntiAlias(false);
       },
       {}},
      {"clear keeps the transforms",
       [](ClipGraphics &g) {
         // The clear comes after both transforms, with a fill and a clip recorded between and
         // behind them, to show that the transforms survive wherever they stand in the buffer.
         g.ConcatenateAffineTransform(kMove);
         g.DrawRect(2, {1, 2, 3, 4});
         g.ConcatenateAffineTransform(kScale);
         g.IntersectClipRect({0, 0, 1, 1});
         g.Clear();
       },
       {"concat 1,0,5,0,1,0", "concat 2,0,0,0,2,0"}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    ClipGraphics graphics;
    test.draw(graphics);
    EXPECT_EQ(Described(*graphics.GetCommandBuffer()), test.expected);
  }
}

// Notes the setters the clip graphics calls on itself.
class SetterLog : public ClipGraphics {
public:
  // The overrides note the call and pass it on to the base class, so the state is still kept and
  // the getters answer as they would without the log.
  void SetFillColor(const igColor &color) override {
    log.push_back("fill");
    ClipGraphics::SetFillColor(color);
  }
  void SetStrokeColor(const igColor &color) override {
    log.push_back("stroke");
    ClipGraphics::SetStrokeColor(color);
  }
  void SetStrokeWidth(float width) override {
    log.push_back("width");
    ClipGraphics::SetStrokeWidth(width);
  }
  std::vector<std::string> log;
};

TEST(ClipGraphics, KeepsItsStateAndAnswersTextWithNothing) {
  SetterLog graphics;
  EXPECT_EQ(graphics.GetFillColor(), igColor::kWhite);
  EXPECT_EQ(graphics.GetStrokeColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetStrokeWidth(), 1);
  graphics.SetFillColor({1, 0, 0, 1});
  graphics.ConcatenateAffineTransform(kMove);
  // The fill colour and the move are set before the push and so belong to the saved state; the
  // stroke colour, the width and the scale come after it and must be undone by the pop.
  graphics.PushState();
  graphics.SetStrokeColor({0, 1, 0, 1});
  graphics.SetStrokeWidth(4);
  graphics.ConcatenateAffineTransform(kScale);
  EXPECT_EQ(graphics.GetAffineTransform(), kScale * kMove);
  // The test's own calls above were logged too; they are cleared so that what follows comes from
  // PopState alone.
  graphics.log.clear();
  graphics.PopState();
  // Restored through the setters.
  EXPECT_EQ(graphics.log, (std::vector<std::string>{"fill", "stroke", "width"}));
  EXPECT_EQ(graphics.GetFillColor(), igColor(1, 0, 0, 1));
  EXPECT_EQ(graphics.GetStrokeColor(), igColor::kBlack);
  EXPECT_EQ(graphics.GetStrokeWidth(), 1);
  EXPECT_EQ(graphics.GetAffineTransform(), kMove);

  CoordPoint point(3, 4);
  CoordRect rect(1, 2, 3, 4);
  // The snapping calls take their point or rect by reference and must leave it as it was, so
  // recorded geometry does not depend on a pixel grid.
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(point, 0.5f);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect, 0.5f);
  graphics.XGraphicsLegacy_SnapToPixelSweetSpot(rect);
  EXPECT_EQ(point, CoordPoint(3, 4));
  EXPECT_EQ(rect, CoordRect(1, 2, 3, 4));
  // The nines show that the text metrics are left untouched rather than set to zero, so a caller
  // must give its variables values beforehand.
  float metrics[5] = {9, 9, 9, 9, 9};
  graphics.GetUTF8TextMetrics(metrics[0], metrics[1], metrics[2], metrics[3], metrics[4], "text");
  EXPECT_EQ(std::vector<float>(metrics, metrics + 5), std::vector<float>(5, 9));
  EXPECT_EQ(graphics.XGraphicsLegacy_GetEffectiveScaleFactor(), CoordPoint(0, 0));
  EXPECT_EQ(graphics.CreateImage({4, 4}, false), nullptr);
}

TEST(ClipGraphicsDeathTest, CallerErrorsStop) {
  ClipGraphics graphics;
  // The pattern is a regular expression, which is why the parentheses of the message are escaped.
  EXPECT_DEATH(graphics.PopState(), "PopState \\(ClipGraphics\\): !savedStates_.empty\\(\\)");
  TestTextStyle style;
  // This graphics was made without a text implementation, and measuring text needs one: these
  // calls stop the process instead of answering nothing as the UTF-8 metrics do.
  EXPECT_DEATH(graphics.GraphemeWidth(style, u"a", 0, 1), "textImplementation != nullptr");
  float a, b, c;
  EXPECT_DEATH(graphics.GetFontMetrics(style, a, b, c), "textImplementation != nullptr");
  // Put together by hand, because PopState on a fresh clip graphics would stop before a lone pop
  // reached the buffer.
  CommandBuffer unbalanced;
  unbalanced.AddCommand(CommandBuffer::kPopState);
  EXPECT_DEATH(CommandTreeNode::BuildCommandTreeFromCommandBuffer(&unbalanced),
               "BuildCommandTreeFromCommandBuffer \\(CommandTreeNode\\): !scopes.empty\\(\\)");
}

// The tree of what a drawing leaves in a clip graphics.
std::unique_ptr<CommandTreeNode> TreeOf(const std::function<void(IGraphics &)> &draw) {
  // The graphics and its buffer are gone once this returns, while the tests go on reading the
  // tree, so the tree has to hold its own copies of the commands.
  ClipGraphics graphics;
  draw(graphics);
  return CommandTreeNode::BuildCommandTreeFromCommandBuffer(graphics.GetCommandBuffer());
}

const Lines kIdentityPair{"concat 1,0,0,0,1,0", "concat 1,0,0,0,1,0"};

TEST(CommandTreeNode, OpensAScopeForEveryClip) {
  // One fill: the root's fill buffer holds it, between its base transform and the inverse.
  std::unique_ptr<CommandTreeNode> single = TreeOf([](IGraphics &g) {
    g.DrawRect(2, {1, 2, 3, 4});
  });
  // The begin and fill commands are gone: a node's buffer holds only segments and transforms. The
  // last matrix undoes all before it, here the identity for an identity.
  EXPECT_EQ(Described(single->GetFillBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "rect 1,2,3,4", "concat 1,0,0,0,1,0"}));
  EXPECT_EQ(Described(single->GetClipBuffer()), (Lines{"concat 1,0,0,0,1,0"}));
  EXPECT_TRUE(single->GetChildren().empty());

  // A filled path keeps every segment with its data.
  std::unique_ptr<CommandTreeNode> path = TreeOf([](IGraphics &g) {
    g.BeginPath();
    g.MoveToPoint({1, 1});
    g.AddLineToPoint({2, 2});
    g.AddCurveToPoint({3, 3}, {4, 4}, {5, 5});
    g.AddArcToPoint({6, 6}, {7, 7}, 1.5f);
    g.AddEllipseInRect({0, 0, 2, 2});
    g.ClosePath();
    g.DrawPath(2);
  });
  EXPECT_EQ(Described(path->GetFillBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "move 1,1", "line 2,2", "curve 3,3 4,4 5,5",
                   "arc 6,6 7,7 r1.5", "ellipse 0,0,2,2", "close", "concat 1,0,0,0,1,0"}));

  // Fill R1, clip to R2, fill R3: R1 at the root, R2 and R3 in one scope below it.
  std::unique_ptr<CommandTreeNode> nested = TreeOf([](IGraphics &g) {
    g.DrawRect(2, {0, 0, 10, 10});
    g.IntersectClipRect({20, 0, 10, 10});
    // Drawn after the clip, this rect belongs to the scope the clip opened and not to the root,
    // although no state was pushed.
    g.DrawRect(2, {25, 5, 10, 10});
  });
  EXPECT_EQ(Described(nested->GetFillBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "rect 0,0,10,10", "concat 1,0,0,0,1,0"}));
  ASSERT_EQ(nested->GetChildren().size(), 1u);
  const CommandTreeNode &scope = *nested->GetChildren()[0];
  EXPECT_EQ(scope.GetParent(), nested.get());
  EXPECT_EQ(Described(scope.GetClipBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "move 20,0", "line 30,0", "line 30,10", "line 20,10",
                   "close", "concat 1,0,0,0,1,0"}));
  EXPECT_EQ(Described(scope.GetFillBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "rect 25,5,10,10", "concat 1,0,0,0,1,0"}));
}

TEST(CommandTreeNode, UndoesTransformsOfStatesThatOpenedNoScope) {
  std::unique_ptr<CommandTreeNode> tree = TreeOf([](IGraphics &g) {
    g.ConcatenateAffineTransform(kMove);
    g.PushState();
    g.ConcatenateAffineTransform(kScale);
    g.DrawRect(2, {1, 1, 2, 2});
    // No clip came between push and pop, so no child node exists to hold the scale. The pop
    // becomes a matrix of 0.5 in the same buffer, the inverse of the scale by 2, and the next rect
    // is again under the move alone.
    g.PopState();
    g.DrawRect(2, {0, 0, 1, 1});
    g.BeginPath();
    g.AddRect({7, 7, 7, 7}); // neither filled nor clipped: dropped
  });
  // After the pop only the move by 5 is in force, so the closing matrix is a move by -5 and the
  // whole list multiplies out to the identity.
  EXPECT_EQ(Described(tree->GetFillBuffer()),
            (Lines{"concat 1,0,0,0,1,0", "concat 1,0,5,0,1,0", "concat 2,0,0,0,2,0", "rect 1,1,2,2",
                   "concat 0.5,0,0,0,0.5,0", "rect 0,0,1,1", "concat 1,0,-5,0,1,0"}));
  EXPECT_TRUE(tree->GetChildren().empty());
}

TEST(CommandTreeNode, EveryBufferLeavesTheTransformAsItFoundIt) {
  std::unique_ptr<CommandTreeNode> tree = TreeOf([](IGraphics &g) {
    // A rotation makes the inverses inexact, which is why the net transforms below are compared
    // within a tolerance and not as text.
    g.ConcatenateAffineTransform(Coord3x3Matrix::CreateAffineRotation(0.3));
    g.DrawRect(2, {0, 0, 10, 10});
    g.PushState();
    g.ConcatenateAffineTransform(kScale);
    g.IntersectClipRect({0, 0, 5, 5});
    g.ConcatenateAffineTransform(kMove);
    g.DrawRect(2, {1, 1, 3, 3});
    g.BeginPath();
    g.AddEllipseInRect({0, 0, 4, 4});
    // A second clip inside the first nests another scope. The single pop below leaves both at
    // once, and the last rect is drawn in the root again.
    g.IntersectClipWithCurrentPath(true);
    g.DrawRect(2, {2, 2, 1, 1});
    g.PopState();
    g.ConcatenateAffineTransform(kMove);
    g.DrawRect(2, {3, 3, 1, 1});
  });
  // A std::function, because the lambda has to call itself by name for the children.
  std::function<void(const CommandTreeNode &)> check = [&](const CommandTreeNode &node) {
    for (const CommandBuffer *buffer : {&node.GetClipBuffer(), &node.GetFillBuffer()}) {
      const Coord3x3Matrix net = buffer->CalculateNetTransform();
      // Subtracting 1 from the two diagonal entries turns the comparison with the identity into
      // six comparisons with 0.
      for (double value : {net.m0.Value() - 1, net.m1.Value(), net.m2.Value(), net.m3.Value(),
                           net.m4.Value() - 1, net.m5.Value()})
        EXPECT_NEAR(value, 0, 1e-12);
    }
    for (const auto &child : node.GetChildren())
      check(*child);
  };
  check(*tree);
  ASSERT_EQ(tree->GetChildren().size(), 1u);
  // The two clips give a chain of two nodes below the root, not two siblings.
  EXPECT_EQ(tree->GetChildren()[0]->GetChildren().size(), 1u);
}

TEST(CommandTreeNode, ClipsTheGraphicsScopeByScopeAndLastByEveryFill) {
  std::unique_ptr<CommandTreeNode> tree = TreeOf([](IGraphics &g) {
    g.DrawRect(2, {0, 0, 10, 10});
    g.IntersectClipRect({20, 0, 10, 10});
    g.DrawRect(2, {25, 5, 10, 10});
  });
  LoggingGraphics target;
  // The area left is (R1 or R2) and (R1 or R3), which is R1 or (R2 and R3). With these rects that
  // is all of R1 plus x from 25 to 30 and y from 5 to 10, just what the drawing covers under its
  // clip.
  CommandTreeNode::ApplyClippingToIGraphics(tree.get(), &target);
  const LoggedCall identity{"ConcatenateAffineTransform", {1, 0, 0, 0, 1, 0}};
  const std::vector<LoggedCall> r1{identity, {"AddRect", {0, 0, 10, 10}}, identity};
  const std::vector<LoggedCall> r3{identity, {"AddRect", {25, 5, 10, 10}}, identity};
  const std::vector<LoggedCall> r2{identity,
                                   {"MoveToPoint", {20, 0}},
                                   {"AddLineToPoint", {30, 0}},
                                   {"AddLineToPoint", {30, 10}},
                                   {"AddLineToPoint", {20, 10}},
                                   {"ClosePath", {}},
                                   identity};
  std::vector<LoggedCall> expected;
  auto add = [&](const std::vector<LoggedCall> &calls) {
    expected.insert(expected.end(), calls.begin(), calls.end());
  };
  // The root's own clip carries no path; then R1 with R2; last R1 with R3.
  add({{"BeginPath", {}}, identity, {"IntersectClipWithCurrentPath", {1}}, {"BeginPath", {}}});
  // R1 is replayed into the path of every later clip. It was filled before the clip to R2 was set,
  // so without it here that clip would cut R1 away.
  add(r1);
  add(r2);
  add({{"IntersectClipWithCurrentPath", {1}}, {"BeginPath", {}}});
  add(r1);
  add(r3);
  // No begin follows the last intersection, while the earlier ones are each followed by one so
  // that their segments do not run into the next path.
  add({{"IntersectClipWithCurrentPath", {1}}});
  EXPECT_TRUE(CallsMatch(target.calls, expected));
}

// What the command tree relies on: a clip with an empty path leaves the clip as it was.
TEST(CommandTreeNode, CoreGraphicsKeepsItsClipWhenIntersectedWithAnEmptyPath) {
  tbx_test::Raster raster(20, 20);
  CGGraphics graphics(raster.data(), 20, 20, raster.rowBytes(), false);
  graphics.BeginPath();
  // Nothing was added since BeginPath. Were the clip to become empty here, the rect below would
  // paint nothing and the two opposite corners would not both turn black.
  graphics.IntersectClipWithCurrentPath(true);
  graphics.SetFillColor(igColor::kBlack);
  graphics.DrawRect(2, {0, 0, 20, 20});
  EXPECT_EQ(raster.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(raster.pixel(19, 19), 0xFF000000u);
}

} // namespace
