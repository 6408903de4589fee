/*
 * Adds items at either end and removes them at the head, keeping tail null exactly while the list
 * is empty.
 */
#include "ui/item_list.h"

namespace ui {

ItemList::~ItemList() {
  while (head) RemoveFirst();
}

void ItemList::Init() {
  head = tail = nullptr;
  count = 0;
}

void ItemList::Push(void* item) {
  head = new Node{item, head};
  if (!tail) tail = head;
  ++count;
}

void ItemList::Append(void* item) {
  if (!tail) {
    Push(item);
    return;
  }
  tail->next = new Node{item, nullptr};
  tail = tail->next;
  ++count;
}

void ItemList::RemoveFirst() {
  if (!head) return;
  Node* old = head;
  head = head->next;
  delete old;
  --count;
  // A tail left set would make Append write into the node just deleted.
  if (count == 0) tail = nullptr;
}

void* ItemList::Pop() {
  void* item = First();
  RemoveFirst();
  return item;
}

}  // namespace ui
