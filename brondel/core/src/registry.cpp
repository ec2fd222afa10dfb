// Registries: named records kept newest first, found by name pattern.
#include <unordered_map>
#include <vector>

#include "fwstate.h"

namespace {

struct registry_entry {
    br_node node;
    void *item;
};

// Where each record's entries are, oldest first, by registry: a record leaves a registry of tens of
// thousands (a large field's materials) without a walk along it. Once the index has gone with the
// library's statics (at exit or unload), records are found by the walk again.
using entry_index = std::unordered_map<void *, std::vector<registry_entry *>>;
struct registry_index {
    std::unordered_map<const br_registry *, entry_index> all;
    bool gone = false;
    ~registry_index()
    {
        all.clear();
        gone = true;
    }
};

registry_index &index()
{
    static registry_index ix;
    return ix;
}

void forget(const br_registry *reg)
{
    if (!index().gone)
        index().all.erase(reg);
}

// Records keep their identifier in the word after one reserved word.
const char *identifier_of(void *item)
{
    return ((const char *const *)item)[1];
}

bool matches(const char *pattern, void *item)
{
    return pattern == nullptr || BrNamePatternMatch(pattern, identifier_of(item));
}

registry_entry *first(br_registry *reg)
{
    return (registry_entry *)reg->list.head;
}

// A registry whose database has ended (or never began) is zeroed: it reads as empty.
bool at_end(registry_entry *e)
{
    return e == nullptr || e->node.next == nullptr;
}

registry_entry *next(registry_entry *e)
{
    return (registry_entry *)e->node.next;
}

} // namespace

void *BrRegistryNew(br_registry *reg)
{
    BrNewList(&reg->list);
    reg->count = 0;
    forget(reg);
    return reg;
}

void *BrRegistryClear(br_registry *reg)
{
    br_node *n;
    while ((n = BrRemHead(&reg->list)) != nullptr)
        BrResFree(n);
    reg->count = 0;
    forget(reg);
    return reg;
}

void *BrRegistryAdd(br_registry *reg, void *item)
{
    registry_entry *e = (registry_entry *)BrResAllocate(br_fw.res, sizeof(registry_entry), BR_MEMORY_REGISTRY);
    if (e == nullptr)
        return nullptr;
    e->item = item;
    BrAddHead(&reg->list, &e->node);
    reg->count++;
    if (!index().gone)
        index().all[reg][item].push_back(e);
    return item;
}

int BrRegistryAddMany(br_registry *reg, void **items, int n)
{
    for (int i = 0; i < n; i++)
        BrRegistryAdd(reg, items[i]);
    return n;
}

// The newest entry of the record goes, as a walk from the head would find it.
void *BrRegistryRemove(br_registry *reg, void *item)
{
    if (index().gone) {
        for (registry_entry *e = first(reg); !at_end(e); e = next(e))
            if (e->item == item) {
                BrRemove(&e->node);
                BrResFree(e);
                reg->count--;
                return item;
            }
        return nullptr;
    }
    auto &all = index().all;
    auto where = all.find(reg);
    if (at_end(first(reg)) || where == all.end()) {
        // Empty, or zeroed with its database: nothing of it is known any more.
        if (where != all.end())
            all.erase(where);
        return nullptr;
    }
    auto it = where->second.find(item);
    if (it == where->second.end())
        return nullptr;
    registry_entry *e = it->second.back();
    it->second.pop_back();
    if (it->second.empty())
        where->second.erase(it);
    BrRemove(&e->node);
    BrResFree(e);
    reg->count--;
    return item;
}

int BrRegistryRemoveMany(br_registry *reg, void **items, int n)
{
    int r = 0;
    for (int i = 0; i < n; i++)
        if (BrRegistryRemove(reg, items[i]) != nullptr)
            r++;
    return r;
}

void *BrRegistryFind(br_registry *reg, const char *pattern)
{
    for (registry_entry *e = first(reg); !at_end(e); e = next(e))
        if (matches(pattern, e->item))
            return e->item;
    return reg->find_failed_hook ? reg->find_failed_hook(pattern) : nullptr;
}

int BrRegistryFindMany(br_registry *reg, const char *pattern, void **items, int max)
{
    int n = 0;
    for (registry_entry *e = first(reg); !at_end(e) && n < max; e = next(e))
        if (matches(pattern, e->item))
            items[n++] = e->item;
    return n;
}

int BrRegistryCount(br_registry *reg, const char *pattern)
{
    if (pattern == nullptr)
        return reg->count;
    int n = 0;
    for (registry_entry *e = first(reg); !at_end(e); e = next(e))
        if (matches(pattern, e->item))
            n++;
    return n;
}

int BrRegistryEnum(br_registry *reg, const char *pattern, br_enum_cbfn *callback, void *arg)
{
    for (registry_entry *e = first(reg); !at_end(e);) {
        registry_entry *n = next(e); // the callback may remove the record
        if (matches(pattern, e->item)) {
            br_uint_32 r = callback(e->item, arg);
            if (r != 0)
                return (int)r;
        }
        e = n;
    }
    return 0;
}

// Test seam: the static-record calls belong to the library's interface and do nothing: every record here is
// allocated. Nothing in the program calls them; the tests check their answers.
void *BrRegistryNewStatic(br_registry *reg, void *base, int limit)
{
    return nullptr;
}

// Test seam (see BrRegistryNewStatic).
void *BrRegistryAddStatic(br_registry *reg, void *base, void *item)
{
    return nullptr;
}

// Test seam (see BrRegistryNewStatic).
void *BrRegistryRemoveStatic(br_registry *reg, void *item)
{
    return nullptr;
}
