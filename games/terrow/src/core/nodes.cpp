// The doubly linked lists of a field (its balls).
#include <stdlib.h>

#include "terrow/trfield.h"

extern "C" {

// Pushes item onto the front of the list and returns the new head. If allocation fails, the old
// head comes back and the item is not added.
TrNode *Node_Push(void *item, TrNode *head)
{
    auto *n = static_cast<TrNode *>(calloc(1, sizeof(TrNode)));
    if (n == nullptr)
        return head;
    n->item = item;
    n->next = head;
    if (head != nullptr)
        head->prev = n;
    return n;
}

TrNode *Node_Remove(TrNode *node)
{
    if (node == nullptr)
        return nullptr;
    // Walks back to the first node so that removal from any position can still return the list's
    // head. When node is itself the head, its successor becomes the new head.
    TrNode *head = node;
    while (head->prev != nullptr)
        head = head->prev;
    if (head == node)
        head = node->next;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    free(node);
    return head;
}

// Removes only the first node holding item. The head is returned unchanged when no node matches.
TrNode *Node_RemoveItem(TrNode *head, void *item)
{
    for (TrNode *n = head; n != nullptr; n = n->next)
        if (n->item == item)
            return Node_Remove(n);
    return head;
}

void Node_FreeAll(TrNode *head)
{
    while (head != nullptr) {
        TrNode *next = head->next;
        free(head);
        head = next;
    }
}
}  // extern "C"
