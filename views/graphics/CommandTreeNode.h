// The command buffer of a clip graphics split into scopes: every clip opens a nested scope whose
// clip buffer holds the clip path and whose fill buffer holds what was filled inside it. Replayed
// onto a graphics, the tree becomes one clip intersection a scope and a last one of every fill.
#pragma once

#include "views/graphics/CommandBuffer.h"

#include <memory>
#include <vector>

class IGraphics;

class CommandTreeNode {
public:
  CommandTreeNode() = default;
  CommandTreeNode(const CommandTreeNode &) = delete;
  CommandTreeNode &operator=(const CommandTreeNode &) = delete;

  // A new tree of the buffer; commands pending at its end (a path neither filled nor clipped)
  // are dropped. Stops the program on a kPopState without its kPushState.
  static std::unique_ptr<CommandTreeNode> BuildCommandTreeFromCommandBuffer(CommandBuffer *input);
  // Intersects the graphics' clip, even-odd, with each scope's clip path joined with every fill
  // outside that scope, scope after scope, and last with every fill. The graphics' transform is
  // left as it was found.
  static void ApplyClippingToIGraphics(CommandTreeNode *root, IGraphics *graphics);

  // Ends every buffer of the subtree with the inverse of its transforms.
  void AppendInverseTransformForAllCommandBuffers();
  // Replays the fill buffers of the subtree, but only the clip buffer of the excluded node and
  // nothing below it.
  void ConstructPathExceptForSubTree(CommandTreeNode *excluded, IGraphics *graphics);
  void RecursivelyApplyClippingToIGraphics(CommandTreeNode *root, IGraphics *graphics);

  CommandTreeNode *GetParent() const { return parent_; }
  const std::vector<std::unique_ptr<CommandTreeNode>> &GetChildren() const { return children_; }
  const CommandBuffer &GetClipBuffer() const { return clipBuffer_; }
  const CommandBuffer &GetFillBuffer() const { return fillBuffer_; }

private:
  CommandTreeNode *parent_ = nullptr;
  std::vector<std::unique_ptr<CommandTreeNode>> children_;
  CommandBuffer clipBuffer_;
  CommandBuffer fillBuffer_;
};
