// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/io/WebKeyValueStore.h"

#include <emscripten.h>

#include <vector>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"

namespace nubo {

namespace {

// Reading localStorage throws where the page may not store (sandboxed frames, storage off);
// a probe write also catches browsers that only refuse on write.
EM_JS(int, nubo_ls_usable, (), {
    try {
        var s = window.localStorage;
        var probe = "nubo/.probe";
        s.setItem(probe, "1");
        s.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

// The UTF-8 length of the item, held for nubo_ls_take; -1 when absent, -2 when unreadable.
EM_JS(int, nubo_ls_read, (const char* item), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(item));
        if (v === null) return -1;
        Module.nuboLsValue = v;
        return lengthBytesUTF8(v);
    } catch (e) {
        return -2;
    }
});

// Hands over the string that nubo_ls_read parked on Module and then lets it go, so each call must
// directly follow a read that returned a length. The size includes the terminating zero that
// stringToUTF8 writes.
EM_JS(void, nubo_ls_take, (char* out, int size), {
    stringToUTF8(Module.nuboLsValue || "", out, size);
    Module.nuboLsValue = null;
});

// setItem throws when the quota is full; the 0 returned then tells set() and flush() to keep the
// text in pending_.
EM_JS(int, nubo_ls_write, (const char* item, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(item), UTF8ToString(text));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, nubo_ls_remove, (const char* item), {
    try {
        window.localStorage.removeItem(UTF8ToString(item));
        return 1;
    } catch (e) {
        return 0;
    }
});

} // namespace

WebKeyValueStore::WebKeyValueStore(std::string name, std::string item_prefix)
    : name_(std::move(name)), item_prefix_(std::move(item_prefix)) {}

std::shared_ptr<WebKeyValueStore> WebKeyValueStore::open(const std::string& name, const std::string& prefix) {
    if (!nubo_ls_usable()) {
        logLine("store " + name + ": this page cannot use the browser's local storage");
        return nullptr;
    }
    // The private constructor is out of reach of make_shared, hence the plain new. With the
    // default prefix, a store named "save" gets the item prefix "nubo/save/".
    return std::shared_ptr<WebKeyValueStore>(new WebKeyValueStore(name, prefix + name + "/"));
}

std::shared_ptr<KeyValueStore> WebKeyValueStore::openNamed(const std::string& name) {
    if (auto store = open(name)) return store;
    logLine("store " + name + " is kept in memory for this session; nothing will be saved");
    return MemoryKeyValueStore::standIn();
}

std::optional<nlohmann::json> WebKeyValueStore::get(const std::string& key) const {
    std::string text;
    // A refused write is newer than whatever localStorage still holds for the key, so it has to
    // win here.
    if (auto it = pending_.find(key); it != pending_.end()) {
        text = it->second;
    } else {
        const int length = nubo_ls_read(item(key).c_str());
        // An absent key is an ordinary result and stays silent; only a read that threw is logged,
        // though the caller gets nullopt for both.
        if (length == -1) return std::nullopt;
        if (length < 0) {
            logLine("store " + name_ + ": read failed for " + key);
            return std::nullopt;
        }
        // One byte more than the text, for the terminator: the JSON text "é" with its quotes is 4
        // bytes, so the buffer has 5 and 4 are kept.
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        nubo_ls_take(buffer.data(), static_cast<int>(buffer.size()));
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    // An item that no longer parses reads as absent rather than stopping the game.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        logLine("store " + name_ + ": unreadable value for " + key);
        return std::nullopt;
    }
    return value;
}

void WebKeyValueStore::set(const std::string& key, const nlohmann::json& value) {
    std::string text = value.dump();
    if (nubo_ls_write(item(key).c_str(), text.c_str())) {
        // An older refused text left here would hide the new value from get(), and the next
        // flush() would write it over the new one.
        pending_.erase(key);
        return;
    }
    // Tested before the assignment below adds the key, so repeated refusals of one key log once.
    if (!pending_.contains(key)) logLine("store " + name_ + ": write refused for " + key + "; kept for a later flush");
    pending_[key] = std::move(text);
}

void WebKeyValueStore::remove(const std::string& key) {
    // Without this, a later flush() would bring the removed key back.
    pending_.erase(key);
    if (!nubo_ls_remove(item(key).c_str())) logLine("store " + name_ + ": delete failed for " + key);
}

void WebKeyValueStore::flush() {
    // One refusal does not end the pass, since a smaller value may still fit; erase() returns the
    // next entry, which keeps the iterator valid.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (nubo_ls_write(item(it->first).c_str(), it->second.c_str())) {
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (!pending_.empty())
        logLine("store " + name_ + ": " + std::to_string(pending_.size()) + " writes still refused by the browser");
}

} // namespace nubo

#endif // NUBO_WEB
