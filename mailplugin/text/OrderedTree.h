// The framework's generic ordered tree: nodes held by value, each with a parent, ordered
// children and siblings, walked in pre-order.
#pragma once

#include <cstddef>
#include <utility>

template <class T> struct tree_node_ {
  tree_node_ *parent = nullptr;
  tree_node_ *first_child = nullptr;
  tree_node_ *last_child = nullptr;
  tree_node_ *prev_sibling = nullptr;
  tree_node_ *next_sibling = nullptr;
  T data;

  tree_node_() = default;
  explicit tree_node_(const T &value) : data(value) {}
};

// Two sentinel nodes, head and feet, are the first and last top-level siblings; the real nodes
// lie between them, and feet is the end of every walk.
template <class T> class tree {
public:
  typedef tree_node_<T> node_type;

  // A position: a node plus a flag that makes the next step skip that node's children. A
  // default-constructed position is empty and designates no node.
  class pre_order_iterator {
  public:
    pre_order_iterator() = default;
    explicit pre_order_iterator(node_type *node) : node(node) {}

    T &operator*() const { return node->data; }
    T *operator->() const { return &node->data; }
    bool operator==(const pre_order_iterator &other) const { return node == other.node; }
    bool operator!=(const pre_order_iterator &other) const { return node != other.node; }

    // Goes to the first child unless children are skipped, else to the next sibling, else to the
    // next sibling of the nearest ancestor that has one, else to the end.
    pre_order_iterator &operator++() {
      if (!skip_current_children_ && node->first_child != nullptr) {
        node = node->first_child;
      } else {
        skip_current_children_ = false;
        while (node->next_sibling == nullptr) {
          node = node->parent;
          if (node == nullptr)
            return *this;
        }
        node = node->next_sibling;
      }
      return *this;
    }
    pre_order_iterator operator++(int) {
      pre_order_iterator previous = *this;
      ++*this;
      return previous;
    }

    void skip_children(bool skip = true) { skip_current_children_ = skip; }
    bool is_valid() const { return node != nullptr; }

    node_type *node = nullptr;

  private:
    bool skip_current_children_ = false;
  };

  tree() { createSentinels(); }
  tree(const tree &other) : tree() { copyFrom(other); }
  tree(tree &&other) : head(other.head), feet(other.feet) {
    other.head = nullptr;
    other.feet = nullptr;
    other.createSentinels();
  }
  tree &operator=(const tree &other) {
    if (this != &other) {
      clear();
      copyFrom(other);
    }
    return *this;
  }
  tree &operator=(tree &&other) noexcept {
    if (this != &other) {
      std::swap(head, other.head);
      std::swap(feet, other.feet);
    }
    return *this;
  }
  ~tree() {
    clear();
    delete head;
    delete feet;
  }

  pre_order_iterator begin() const { return pre_order_iterator(head->next_sibling); }
  pre_order_iterator end() const { return pre_order_iterator(feet); }
  bool empty() const { return head->next_sibling == feet; }

  // The number of nodes, counted in pre-order.
  size_t size() const {
    size_t count = 0;
    for (pre_order_iterator position = begin(); position != end(); ++position)
      ++count;
    return count;
  }

  // Removes every real node.
  void clear() {
    while (head->next_sibling != feet)
      erase(pre_order_iterator(head->next_sibling));
  }

  // Adds a copy of value as a sibling before position; before end() it becomes the last
  // top-level node.
  pre_order_iterator insert(pre_order_iterator position, const T &value) {
    node_type *before = position.node;
    node_type *added = new node_type(value);
    added->parent = before->parent;
    added->next_sibling = before;
    added->prev_sibling = before->prev_sibling;
    before->prev_sibling = added;
    if (added->prev_sibling != nullptr)
      added->prev_sibling->next_sibling = added;
    if (added->parent != nullptr && added->parent->first_child == before)
      added->parent->first_child = added;
    return pre_order_iterator(added);
  }

  // Adds a copy of value as the last child of a real node.
  pre_order_iterator append_child(pre_order_iterator position, const T &value) {
    node_type *parent = position.node;
    node_type *added = new node_type(value);
    added->parent = parent;
    added->prev_sibling = parent->last_child;
    if (parent->last_child != nullptr)
      parent->last_child->next_sibling = added;
    else
      parent->first_child = added;
    parent->last_child = added;
    return pre_order_iterator(added);
  }

  // Removes a node with its whole subtree; returns the next position in pre-order.
  pre_order_iterator erase(pre_order_iterator position) {
    node_type *removed = position.node;
    pre_order_iterator next = position;
    next.skip_children();
    ++next;
    erase_children(position);
    if (removed->prev_sibling != nullptr)
      removed->prev_sibling->next_sibling = removed->next_sibling;
    else if (removed->parent != nullptr)
      removed->parent->first_child = removed->next_sibling;
    if (removed->next_sibling != nullptr)
      removed->next_sibling->prev_sibling = removed->prev_sibling;
    else if (removed->parent != nullptr)
      removed->parent->last_child = removed->prev_sibling;
    delete removed;
    return next;
  }

  // Removes every child of a node, with their subtrees.
  void erase_children(pre_order_iterator position) {
    node_type *child = position.node->first_child;
    while (child != nullptr) {
      node_type *following = child->next_sibling;
      erase_children(pre_order_iterator(child));
      delete child;
      child = following;
    }
    position.node->first_child = nullptr;
    position.node->last_child = nullptr;
  }

  // Navigation; each gives an empty position when there is no such node.
  static pre_order_iterator parent(pre_order_iterator position) {
    return pre_order_iterator(position.node->parent);
  }
  static pre_order_iterator first_child(pre_order_iterator position) {
    return pre_order_iterator(position.node->first_child);
  }
  static pre_order_iterator last_child(pre_order_iterator position) {
    return pre_order_iterator(position.node->last_child);
  }
  // The next sibling among real nodes: the feet sentinel after the last top-level node is none.
  pre_order_iterator next_sibling(pre_order_iterator position) const {
    node_type *sibling = position.node->next_sibling;
    return pre_order_iterator(sibling == feet ? nullptr : sibling);
  }
  pre_order_iterator previous_sibling(pre_order_iterator position) const {
    node_type *sibling = position.node->prev_sibling;
    return pre_order_iterator(sibling == head ? nullptr : sibling);
  }
  static bool has_children(pre_order_iterator position) {
    return position.node->first_child != nullptr;
  }
  static size_t number_of_children(pre_order_iterator position) {
    size_t count = 0;
    for (node_type *child = position.node->first_child; child != nullptr;
         child = child->next_sibling)
      ++count;
    return count;
  }

private:
  void createSentinels() {
    head = new node_type();
    feet = new node_type();
    head->next_sibling = feet;
    feet->prev_sibling = head;
  }

  void copyChildren(node_type *from, pre_order_iterator to) {
    for (node_type *child = from->first_child; child != nullptr; child = child->next_sibling)
      copyChildren(child, append_child(to, child->data));
  }

  void copyFrom(const tree &other) {
    for (node_type *top = other.head->next_sibling; top != other.feet; top = top->next_sibling)
      copyChildren(top, insert(end(), top->data));
  }

  node_type *head;
  node_type *feet;
};
