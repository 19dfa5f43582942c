// Building the command tree from a clip graphics' buffer and replaying it as clip intersections.
#include "views/graphics/CommandTreeNode.h"

#include "views/graphics/IGraphics.h"
#include "views/graphics/PictorAssert.h"

using Zenth::Coord3x3Matrix;

// Turns a flat recording into nested scopes, and those into clip intersections. The build walks
// the input once, gathering path and transform commands in a pending buffer; a fill moves them to
// the current node's fill buffer, a clip to the clip buffer of a new child, which becomes current.
// A pop returns to the node that was current at the matching push. After the walk each buffer is
// closed with an inverse transform. Replay depends on that, since it plays many buffers in a row
// into one path, each starting from the transform the graphics came with.
std::unique_ptr<CommandTreeNode>
CommandTreeNode::BuildCommandTreeFromCommandBuffer(CommandBuffer *input) {
  auto root = std::make_unique<CommandTreeNode>();
  CommandTreeNode *current = root.get();
  // The path being built, with the transforms made since the last fill or clip.
  CommandBuffer pending;
  // The transform now, and the one the pending commands start from.
  Coord3x3Matrix running, base;
  std::vector<CommandTreeNode *> scopes;
  std::vector<Coord3x3Matrix> transforms;
  // The product of the transforms made inside each open state.
  std::vector<Coord3x3Matrix> localProducts(1);
  CommandBuffer::Cursor cursor;
  for (CommandBuffer::Command command : input->GetCommands()) {
    switch (command) {
    case CommandBuffer::kFill:
      if (current->fillBuffer_.Empty())
        current->fillBuffer_.AddTransform(base);
      base = running;
      current->fillBuffer_.Append(pending);
      pending.Clear();
      break;
    case CommandBuffer::kClip: {
      auto scope = std::make_unique<CommandTreeNode>();
      scope->parent_ = current;
      scope->clipBuffer_.AddTransform(base);
      base = running;
      scope->clipBuffer_.Append(pending);
      pending.Clear();
      current->children_.push_back(std::move(scope));
      // The raw pointer stays valid when children_ grows, because the vector moves only the owning
      // pointers, not the nodes.
      current = current->children_.back().get();
      break;
    }
    case CommandBuffer::kBeginPath:
      // The transforms must survive: running already includes them while base does not, so the
      // next path would otherwise be placed without them.
      pending.ClearExceptTransform();
      break;
    case CommandBuffer::kConcatenateTransform: {
      // Taken before CopyCommand, which moves the cursor past this matrix.
      const Coord3x3Matrix &matrix = input->GetMatrices()[cursor.matrix];
      pending.CopyCommand(*input, command, cursor);
      running = matrix * running;
      // The list starts with one entry, so back() is valid outside any pushed state too.
      localProducts.back() = matrix * localProducts.back();
      break;
    }
    case CommandBuffer::kPushState:
      scopes.push_back(current);
      transforms.push_back(running);
      localProducts.emplace_back();
      break;
    case CommandBuffer::kPopState: {
      PICTOR_ASSERT(!scopes.empty(), "CommandTreeNode");
      CommandTreeNode *previous = current;
      current = scopes.back();
      scopes.pop_back();
      running = transforms.back();
      transforms.pop_back();
      // A state that opened no scope is undone in the fill buffer.
      if (previous == current) {
        // With A then B made inside the state, the product is B x A, and its inverse placed behind
        // them cancels both.
        pending.AddTransform(localProducts.back().Inverse());
        base = running;
        current->fillBuffer_.Append(pending);
        pending.Clear();
      }
      localProducts.pop_back();
      break;
    }
    case CommandBuffer::kMoveToPoint:
    case CommandBuffer::kAddLineToPoint:
    case CommandBuffer::kAddCurveToPoint:
    case CommandBuffer::kAddArcToPoint:
    case CommandBuffer::kAddRect:
    case CommandBuffer::kAddEllipseInRect:
    case CommandBuffer::kClosePath:
      pending.CopyCommand(*input, command, cursor);
      break;
    }
  }
  root->AppendInverseTransformForAllCommandBuffers();
  return root;
}

// A buffer holding A then B gets the inverse of B x A, so its net becomes the identity. The
// buffers must be complete by now, as anything appended later would start from that identity.
void CommandTreeNode::AppendInverseTransformForAllCommandBuffers() {
  for (CommandBuffer *buffer : {&clipBuffer_, &fillBuffer_})
    buffer->AddTransform(buffer->CalculateNetTransform().Inverse());
  for (const std::unique_ptr<CommandTreeNode> &child : children_)
    child->AppendInverseTransformForAllCommandBuffers();
}

void CommandTreeNode::ConstructPathExceptForSubTree(CommandTreeNode *excluded,
                                                    IGraphics *graphics) {
  // A null excluded node matches nothing, so every fill buffer is replayed.
  if (this == excluded) {
    clipBuffer_.ReplayCommands(graphics);
    return;
  }
  fillBuffer_.ReplayCommands(graphics);
  for (const std::unique_ptr<CommandTreeNode> &child : children_)
    child->ConstructPathExceptForSubTree(excluded, graphics);
}

void CommandTreeNode::RecursivelyApplyClippingToIGraphics(CommandTreeNode *root,
                                                          IGraphics *graphics) {
  graphics->BeginPath();
  // Starts at the root, not at this node, because fills of outer and sibling scopes belong to the
  // path as well.
  root->ConstructPathExceptForSubTree(this, graphics);
  graphics->IntersectClipWithCurrentPath(true);
  for (const std::unique_ptr<CommandTreeNode> &child : children_)
    child->RecursivelyApplyClippingToIGraphics(root, graphics);
}

void CommandTreeNode::ApplyClippingToIGraphics(CommandTreeNode *root, IGraphics *graphics) {
  root->RecursivelyApplyClippingToIGraphics(root, graphics);
  // A new path keeps the segments of the last scope's pass out of the final one.
  graphics->BeginPath();
  root->ConstructPathExceptForSubTree(nullptr, graphics);
  graphics->IntersectClipWithCurrentPath(true);
}
