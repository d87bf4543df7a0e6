/*
 * Keeps one process-wide table of opened stores, so callers asking for the same name share one
 * object. named() fills the table on first use, through the factory if one is set. There is no
 * lock around it.
 */
#include "nubo/platform/io/KeyValueStore.h"

#include <map>

#include "nubo/platform/io/DataDirectory.h"
#ifdef NUBO_WEB
#include "nubo/platform/io/WebKeyValueStore.h"
#else
#include "nubo/platform/io/SqliteKeyValueStore.h"
#endif

namespace nubo {

namespace {
struct Registry {
    KeyValueStore::Factory factory;
    std::map<std::string, std::shared_ptr<KeyValueStore>> opened;
};

Registry& registry() {
    static Registry r;
    return r;
}
} // namespace

std::shared_ptr<KeyValueStore> KeyValueStore::named(const std::string& name) {
    auto& r = registry();
    auto it = r.opened.find(name);
    if (it != r.opened.end()) return it->second;
    std::shared_ptr<KeyValueStore> store;
    if (r.factory) {
        store = r.factory(name);
    } else {
#ifdef NUBO_WEB
        store = WebKeyValueStore::openNamed(name);
#else
        store = SqliteKeyValueStore::openNamed(DataDirectory::path(), name);
#endif
    }
    // A null from the factory is remembered as well, so later calls return null without asking
    // again.
    r.opened.emplace(name, store);
    return store;
}

std::vector<std::string> KeyValueStore::unsavedStores() {
    std::vector<std::string> out;
    for (const auto& [name, store] : registry().opened) {
        if (store && store->unsaved()) out.push_back(name);
    }
    return out;
}

void KeyValueStore::setFactory(Factory factory) {
    auto& r = registry();
    r.factory = std::move(factory);
    // Callers that still hold an old store keep it; only later named() calls open a new one.
    r.opened.clear();
}

} // namespace nubo
