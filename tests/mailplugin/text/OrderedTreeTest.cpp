// Tests of the generic ordered tree: building, pre-order walks, erasing and copying.
#include "mailplugin/text/OrderedTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds, walks and edits an ordered tree that can have several roots. The values are single
// letters, so the string made by a pre-order walk shows the order of the nodes at a glance. The
// fixture rebuilds the same seven nodes for every test and keeps an iterator to each, against
// which returned positions are compared.
std::string preOrder(const tree<std::string> &nodes) {
  std::string walked;
  for (auto position = nodes.begin(); position != nodes.end(); ++position)
    walked += *position;
  return walked;
}

// a(b(c d) e) f(g)
struct SampleTree : ::testing::Test {
  tree<std::string> nodes;
  tree<std::string>::pre_order_iterator a, b, c, d, e, f, g;
  // Inserting at end() adds a root after the existing ones, and append_child adds after the last
  // child, so the order of these calls fixes the walk.
  void SetUp() override {
    a = nodes.insert(nodes.end(), "a");
    b = nodes.append_child(a, "b");
    c = nodes.append_child(b, "c");
    d = nodes.append_child(b, "d");
    e = nodes.append_child(a, "e");
    f = nodes.insert(nodes.end(), "f");
    g = nodes.append_child(f, "g");
  }
};

TEST(OrderedTree, StartsEmpty) {
  tree<int> nodes;
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(nodes.size(), 0u);
  EXPECT_EQ(nodes.begin(), nodes.end());
  const auto root = nodes.insert(nodes.begin(), 1);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.begin(), root);
  // A root has no parent, which is reported as an invalid iterator.
  EXPECT_FALSE(tree<int>::parent(root).is_valid());
}

TEST_F(SampleTree, WalksInPreOrderAndNavigates) {
  EXPECT_EQ(preOrder(nodes), "abcdefg");
  EXPECT_EQ(nodes.size(), 7u);
  EXPECT_EQ(tree<std::string>::parent(c), b);
  EXPECT_EQ(tree<std::string>::first_child(b), c);
  EXPECT_EQ(tree<std::string>::last_child(a), e);
  EXPECT_EQ(nodes.next_sibling(c), d);
  EXPECT_EQ(nodes.next_sibling(a), f);
  EXPECT_FALSE(nodes.next_sibling(f).is_valid());
  // In the walk f follows e, but it has another parent level, so e has no next sibling.
  EXPECT_FALSE(nodes.next_sibling(e).is_valid());
  EXPECT_EQ(nodes.previous_sibling(d), c);
  EXPECT_FALSE(nodes.previous_sibling(a).is_valid());
  EXPECT_TRUE(tree<std::string>::has_children(b));
  EXPECT_FALSE(tree<std::string>::has_children(d));
  EXPECT_EQ(tree<std::string>::number_of_children(a), 2u);
  EXPECT_EQ(tree<std::string>::number_of_children(g), 0u);
}

TEST_F(SampleTree, SkipsChildrenOnRequest) {
  auto position = b;
  // The next step from b passes over c and d and arrives at e.
  position.skip_children();
  ++position;
  EXPECT_EQ(position, e);
  // The flag lasts one step only.
  position = a;
  position.skip_children();
  ++position;
  // The first step skips from a to f and the second is an ordinary one to g. A flag that stayed
  // set would pass over g as well.
  ++position;
  EXPECT_EQ(position, g);
  auto last = d;
  // On a leaf the flag changes nothing: the step climbs out of b to e.
  last.skip_children();
  EXPECT_EQ(++last, e);
  auto end = g;
  EXPECT_EQ(++end, nodes.end());
}

TEST_F(SampleTree, InsertsBeforeAPosition) {
  // The new node takes the parent of the position it is put before, so x becomes the first child
  // of b and y a root between a and f.
  const auto x = nodes.insert(c, "x");
  const auto y = nodes.insert(f, "y");
  EXPECT_EQ(preOrder(nodes), "abxcdeyfg");
  EXPECT_EQ(tree<std::string>::first_child(b), x);
  EXPECT_EQ(tree<std::string>::parent(x), b);
  EXPECT_EQ(nodes.next_sibling(a), y);
  const auto z = nodes.insert(nodes.begin(), "z");
  EXPECT_EQ(z, nodes.begin());
  EXPECT_EQ(preOrder(nodes), "zabxcdeyfg");
}

TEST_F(SampleTree, ErasesSubtreesAndReturnsTheNextPosition) {
  // Erasing b takes c and d with it and returns what follows the whole subtree. The iterators b, c
  // and d must not be used after this.
  EXPECT_EQ(nodes.erase(b), e);
  EXPECT_EQ(preOrder(nodes), "aefg");
  EXPECT_EQ(tree<std::string>::first_child(a), e);
  // e was the last child, so the next position lies one level up, at f.
  EXPECT_EQ(nodes.erase(e), f);
  EXPECT_FALSE(tree<std::string>::has_children(a));
  EXPECT_EQ(nodes.erase(g), nodes.end());
  // a has lost all its children by now, and erasing none is allowed.
  nodes.erase_children(a);
  EXPECT_EQ(preOrder(nodes), "af");
  EXPECT_EQ(nodes.erase(a), f);
  EXPECT_EQ(nodes.begin(), f);
  nodes.clear();
  EXPECT_TRUE(nodes.empty());
  nodes.insert(nodes.end(), "again");
  EXPECT_EQ(preOrder(nodes), "again");
}

TEST_F(SampleTree, CopiesAreDeepAndIndependent) {
  tree<std::string> copy(nodes);
  EXPECT_EQ(preOrder(copy), "abcdefg");
  *copy.begin() = "A";
  // The copy loses b to e while the source keeps them, so no nodes are shared.
  copy.erase_children(copy.begin());
  EXPECT_EQ(preOrder(nodes), "abcdefg");
  EXPECT_EQ(preOrder(copy), "Afg");
  copy = nodes;
  EXPECT_EQ(preOrder(copy), "abcdefg");
  tree<std::string> moved(std::move(copy));
  EXPECT_EQ(preOrder(moved), "abcdefg");
  // A moved-from tree is empty and can be assigned to again, as the next step does.
  EXPECT_TRUE(copy.empty());
  copy = std::move(moved);
  EXPECT_EQ(preOrder(copy), "abcdefg");
}

} // namespace
