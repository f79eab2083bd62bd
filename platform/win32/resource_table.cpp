/*
 * Resolves resource lookups through the table registered by SetResourceTable, falling back to an
 * empty one.
 */
#include "resource_table.h"

#include <algorithm>
#include <cstring>

namespace {

const ResourceTable* g_table = nullptr;

} // namespace

void SetResourceTable(const ResourceTable* table)
{
    g_table = table;
}

const ResourceTable& Resources()
{
    static const ResourceTable empty;
    // A null pointer, including before any SetResourceTable call, falls back to a function-local
    // empty table.
    return g_table ? *g_table : empty;
}

std::string LoadResourceString(UINT id)
{
    const auto& strings = Resources().strings;
    const auto it = strings.find(id);
    return it == strings.end() ? std::string() : it->second;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::string text = LoadResourceString(id);
    // Size 4 with "Hello" copies "Hel", terminates it and returns 3.
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}
