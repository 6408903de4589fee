// A singly linked list of item references: a queue for button sets (Append, Pop) and
// a stack for screen saves (Push, Pop). The list owns its nodes, never the items.
#pragma once
#include <cstdint>

namespace ui {

class ItemList {
 public:
  struct Node {
    void* item;
    Node* next;
  };

  ItemList() { Init(); }
  ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  void Init();
  void Push(void* item);
  void Append(void* item);
  void* First() const { return head ? head->item : nullptr; }
  void RemoveFirst();
  void* Pop();
  uint16_t Count() const { return count; }
  bool IsEmpty() const { return count == 0; }

  Node* head = nullptr;
  Node* tail = nullptr;
  uint16_t count = 0;
};

}  // namespace ui
