/*
 * Reads sets of files as batches and merges finished batches into a keyed store, from which typed
 * lookups hand out images, bytes, display objects and parsed JSON. loadResources wraps loadFiles,
 * which gives each name a loader through loadOne; a file then ends in fileDone or fail. The shared
 * state of a batch is its FileTracker, held by the listeners of its own loaders. Success, the
 * first error and a cancel end in cleanUp, which sets ended_; late loader and decoder events test
 * that flag and do nothing.
 */
#include "orvane/app/services/Resources.h"

#include <stdexcept>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "orvane/app/services/AppEnvironment.h"

namespace orvane {

namespace {

// What a file counts for in the progress total until its first report gives the real size.
constexpr double kPlaceholderBytes = 1024.0 * 1024.0;

void useBuildTreeAsFallback() {
#ifdef ORVANE_BUILD_GAME_DIR
    // The static initialiser runs the lambda on the first call only, so later batches do not set
    // the directory again.
    static const bool once = [] {
        nubo::AssetLocator::setFallbackGameDir(ORVANE_BUILD_GAME_DIR);
        return true;
    }();
    (void)once;
#endif
}

// Batches still loading hold themselves through their loaders' listeners until they end. One
// that never ends (abandoned at exit, or by a test) is ended here so the cycle is broken.
struct UnfinishedBatches {
    // Weak, so being listed here does not keep a batch alive; add drops the expired entries each
    // time.
    std::vector<std::weak_ptr<Resources::FileTracker>> list;
    void add(const std::shared_ptr<Resources::FileTracker>& tracker) {
        std::erase_if(list, [](const auto& w) { return w.expired(); });
        list.push_back(tracker);
    }
    ~UnfinishedBatches() {
        for (auto& w : list)
            if (auto t = w.lock()) t->cleanUp();
    }
};

UnfinishedBatches& unfinishedBatches() {
    static UnfinishedBatches batches;
    return batches;
}

} // namespace

// Can run more than once, for example when onComplete cancels its own batch and fileDone then
// cleans up again. The flag is set first, and the detach functions move to a local list, so a
// repeated call finds nothing left to do. Collected items are dropped too.
void Resources::FileTracker::cleanUp() {
    ended_ = true;
    auto detach = std::move(cleanUpFunctions);
    cleanUpFunctions.clear();
    for (auto& f : detach)
        if (f) f();
    loaders.clear();
    data.clear();
    onComplete = nullptr;
    onFailure = nullptr;
    onProgress = nullptr;
}

Resources& Resources::sharedInstance() {
    static Resources instance;
    return instance;
}

// "game/field.json" becomes "game/field" and then "field". Directory and extension are lost, so
// "field.json" and "field.png" share one key, and within a batch the one that finishes last stays.
std::string Resources::keyFor(std::string_view name) {
    std::string key(name);
    if (auto dot = key.rfind('.'); dot != std::string::npos && dot > 0) key.erase(dot);
    if (auto slash = key.rfind('/'); slash != std::string::npos) key.erase(0, slash + 1);
    return key;
}

std::shared_ptr<Resources::FileTracker> Resources::loadFiles(const std::vector<std::string>& names,
                                                             std::function<void(const ItemMap&)> onComplete,
                                                             std::function<void()> onFailure,
                                                             std::function<void(double)> onProgress) {
    useBuildTreeAsFallback();
    auto tracker = std::make_shared<FileTracker>();
    tracker->filesLeft = static_cast<int>(names.size());
    tracker->onComplete = std::move(onComplete);
    tracker->onFailure = std::move(onFailure);
    tracker->onProgress = std::move(onProgress);
    tracker->reported_.assign(names.size(), false);
    tracker->contributed_.assign(names.size(), 0.0);
    unfinishedBatches().add(tracker);

    if (names.empty()) {
        // Nothing to read: complete at the next poll, as a real batch would.
        nubo::BackgroundWork::post([tracker] {
            // A cancel between loadFiles and this posted call must keep onComplete silent.
            if (tracker->ended_) return;
            if (auto cb = tracker->onComplete) cb(tracker->data);
            tracker->cleanUp();
        });
        return tracker;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        loadOne(tracker, i, names[i]);
        // A loader that fails at once may already have ended the batch.
        if (tracker->ended_) break;
    }
    return tracker;
}

// Sets up every listener before load is called, because a loader may report at once, from inside
// load.
void Resources::loadOne(const std::shared_ptr<FileTracker>& tracker, std::size_t index, const std::string& name) {
    auto loader = loader_factory ? loader_factory() : nubo::FileLoader::create();
    tracker->loaders.push_back(loader);
    const std::string key = keyFor(name);

    // The listeners hold the tracker; cleanUp detaches them, which ends that cycle.
    loader->onComplete = [tracker, name, key](std::shared_ptr<const Bytes> bytes) {
        if (tracker->ended_) return;
        if (name.find(".png") != std::string::npos) {
            // A PNG counts as done only after its decode, so filesLeft drops in the decoder's
            // callback. cleanUp cannot detach that callback, hence its own test of ended_.
            nubo::PngDecoder::decodeAsync(bytes, [tracker, name, key](std::shared_ptr<BitmapData> image,
                                                                      const std::string& error) {
                if (tracker->ended_) return;
                if (!image) {
                    fail(tracker, name, error);
                    return;
                }
                tracker->data[key] = std::move(image);
                fileDone(tracker);
            });
            return;
        }
        tracker->data[key] = std::move(bytes);
        fileDone(tracker);
    };
    loader->onError = [tracker, name](const std::string& description) {
        if (tracker->ended_) return;
        fail(tracker, name, description);
    };
    std::weak_ptr<nubo::FileLoader> weak = loader;
    tracker->cleanUpFunctions.push_back([weak] {
        if (auto l = weak.lock()) {
            l->onComplete = nullptr;
            l->onError = nullptr;
            l->onProgress = nullptr;
        }
    });

    tracker->total_bytes += kPlaceholderBytes;
    loader->onProgress = [tracker, index](std::uint64_t loaded, std::uint64_t total) {
        if (tracker->ended_) return;
        // The first report swaps the placeholder for the real size. With two files the total
        // starts at 2097152; if one reports 100000 of 200000 bytes, the total becomes 1248576 and
        // progress about 0.08. The fraction can fall when a file proves larger than its
        // placeholder.
        if (!tracker->reported_[index]) {
            tracker->reported_[index] = true;
            tracker->total_bytes += static_cast<double>(total) - kPlaceholderBytes;
        }
        // loaded is a running count for the file, so only the growth since its last report is
        // added: 100000 and then 150000 add 100000 and 50000.
        tracker->bytes_loaded += static_cast<double>(loaded) - tracker->contributed_[index];
        tracker->contributed_[index] = static_cast<double>(loaded);
        if (auto cb = tracker->onProgress; cb && tracker->total_bytes > 0)
            cb(tracker->bytes_loaded / tracker->total_bytes);
    };
    loader->load(nubo::AssetLocator::resolve(name).string());
}

// The callback and the items move to locals before the call, so a callback that cancels the batch
// destroys neither while it is in use. ended() is still false during onComplete.
void Resources::fileDone(const std::shared_ptr<FileTracker>& tracker) {
    if (--tracker->filesLeft > 0) return;
    auto cb = tracker->onComplete;
    auto data = std::move(tracker->data);
    if (cb) cb(data);
    tracker->cleanUp();
}

// Logs before cleanUp, since name may live in a listener that cleanUp clears. onFailure is copied
// for the same reason, and runs with the batch already ended.
void Resources::fail(const std::shared_ptr<FileTracker>& tracker, const std::string& name, const std::string& why) {
    AppEnvironment::debug_log("Error loading " + name + " - " + why);
    auto cb = tracker->onFailure;
    tracker->cleanUp();
    if (cb) cb();
}

std::shared_ptr<Resources::FileTracker> Resources::loadResources(const std::vector<std::string>& files,
                                                                 std::function<void(Resources&)> onComplete,
                                                                 std::function<void(Resources&)> onFailure,
                                                                 std::function<void(double)> onProgress) {
    auto complete = [this, onComplete = std::move(onComplete)](const ItemMap& batch) {
        // Runs only when the whole batch succeeded, so a failed batch leaves the store as it was.
        // Items are shared pointers; no pixels or bytes are copied.
        for (const auto& [key, item] : batch) data_[key] = item;
        if (onComplete) onComplete(*this);
    };
    std::function<void()> failure;
    // Without onFailure the function stays empty, and an error is only logged.
    if (onFailure) failure = [this, onFailure = std::move(onFailure)] { onFailure(*this); };
    return loadFiles(files, std::move(complete), std::move(failure), std::move(onProgress));
}

std::shared_ptr<Resources::BitmapData> Resources::bitmapData(const std::string& key) const {
    auto it = data_.find(key);
    if (it == data_.end()) return nullptr;
    // get_if gives null when the key holds another kind of item, which the caller sees as a
    // missing key.
    auto p = std::get_if<std::shared_ptr<BitmapData>>(&it->second);
    return p ? *p : nullptr;
}

std::shared_ptr<const Resources::Bytes> Resources::bytes(const std::string& key) const {
    auto it = data_.find(key);
    if (it == data_.end()) return nullptr;
    auto p = std::get_if<std::shared_ptr<const Bytes>>(&it->second);
    return p ? *p : nullptr;
}

std::shared_ptr<nubo::DisplayObject> Resources::displayobject(const std::string& key) const {
    auto it = data_.find(key);
    if (it == data_.end()) return nullptr;
    auto p = std::get_if<std::shared_ptr<nubo::DisplayObject>>(&it->second);
    return p ? *p : nullptr;
}

std::shared_ptr<nubo::Bitmap> Resources::bitmap(const std::string& key) const {
    auto image = bitmapData(key);
    if (!image) return nullptr;
    // The store keeps straight alpha for the GPU layer; the vector layer wants premultiplied.
    auto data = std::make_shared<nubo::BitmapData>(image->width, image->height, true);
    std::uint32_t* out = data->data();
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        const std::uint32_t p = image->pixels[i];
        const std::uint32_t a = p >> 24;
        if (image->premultiplied || a == 255) {
            out[i] = p;
        } else {
            // Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives 25727 / 255 =
            // 100.
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[i] = (a << 24) | (mul((p >> 16) & 255) << 16) | (mul((p >> 8) & 255) << 8) | mul(p & 255);
        }
    }
    data->changed();
    return std::make_shared<nubo::Bitmap>(std::move(data));
}

nlohmann::json Resources::json(const std::string& key) const {
    auto raw = bytes(key);
    if (!raw) throw std::runtime_error("no JSON text loaded under \"" + key + "\"");
    try {
        return nlohmann::json::parse(raw->begin(), raw->end());
    } catch (const nlohmann::json::exception& e) {
        // Rethrown with the key, so the message tells which asset is malformed; empty bytes end
        // here too.
        throw std::runtime_error("\"" + key + "\" is not valid JSON: " + e.what());
    }
}

} // namespace orvane
