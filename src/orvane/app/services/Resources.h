#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/io/PngDecoder.h"

namespace nubo {
class Bitmap;
class DisplayObject;
} // namespace nubo

namespace orvane {

// The process-wide store of the packaged asset files (atlases, region tables, the animation
// table), loaded in one batch at start. Bitmaps are decoded once; everything else stays raw
// bytes and is parsed on demand.
class Resources {
public:
    using Bytes = nubo::FileLoader::Bytes;
    using BitmapData = nubo::PngImage;
    // An item is bitmap data, a display object or raw bytes. The game's own files give only
    // bitmaps and bytes; display objects are put by code that builds them.
    using Item = std::variant<std::shared_ptr<BitmapData>, std::shared_ptr<nubo::DisplayObject>,
                              std::shared_ptr<const Bytes>>;
    using ItemMap = std::map<std::string, Item>;

    // One batch in flight, from loadFiles until success, the first error, or cancel.
    struct FileTracker {
        int filesLeft = 0;
        std::vector<std::shared_ptr<nubo::FileLoader>> loaders;
        ItemMap data;
        std::vector<std::function<void()>> cleanUpFunctions;
        std::function<void(const ItemMap&)> onComplete;
        std::function<void()> onFailure;
        std::function<void(double)> onProgress;
        double total_bytes = 0;
        double bytes_loaded = 0;

        // Detaches every loader and drops the batch; nothing is reported afterwards.
        void cleanUp();
        void cancel() { cleanUp(); }
        bool ended() const { return ended_; }

    private:
        friend class Resources;
        bool ended_ = false;
        std::vector<bool> reported_;
        std::vector<double> contributed_;
    };

    // "x1", "x2" or "x4"; set by the app at start.
    static inline std::string image_suffix;

    // How byte loaders are made; tests put a hand-driven loader here.
    static inline std::function<std::shared_ptr<nubo::FileLoader>()> loader_factory;

    static Resources& sharedInstance();

    // The store key of a file name: the last "." past position 0 and what follows are cut,
    // then everything up to and including the last "/".
    static std::string keyFor(std::string_view name);

    // Loads a batch without touching the store. Any callback may be empty. Names are package
    // paths ("game/field.json") or absolute paths.
    static std::shared_ptr<FileTracker> loadFiles(const std::vector<std::string>& names,
                                                  std::function<void(const ItemMap&)> onComplete,
                                                  std::function<void()> onFailure = nullptr,
                                                  std::function<void(double)> onProgress = nullptr);

    // Loads a batch into the store (a later load of a key replaces the item), then calls
    // onComplete with the store. A failure reaches onFailure only when one is given.
    std::shared_ptr<FileTracker> loadResources(const std::vector<std::string>& files,
                                               std::function<void(Resources&)> onComplete,
                                               std::function<void(Resources&)> onFailure = nullptr,
                                               std::function<void(double)> onProgress = nullptr);

    // None when the key is missing or holds something else.
    std::shared_ptr<BitmapData> bitmapData(const std::string& key) const;
    std::shared_ptr<const Bytes> bytes(const std::string& key) const;
    std::shared_ptr<nubo::DisplayObject> displayobject(const std::string& key) const;
    // A new bitmap display object showing a copy of bitmapData(key), or none.
    std::shared_ptr<nubo::Bitmap> bitmap(const std::string& key) const;
    bool has(const std::string& key) const { return data_.count(key) != 0; }
    // The raw bytes under key parsed as JSON, again on every call. Throws std::runtime_error
    // when the key holds no bytes or they are not JSON.
    nlohmann::json json(const std::string& key) const;

    // Puts one item in the store directly (tools and tests that build assets in memory).
    void put(const std::string& key, Item item) { data_[key] = std::move(item); }
    void remove(const std::string& key) { data_.erase(key); }
    const ItemMap& items() const { return data_; }

private:
    Resources() = default;
    static void loadOne(const std::shared_ptr<FileTracker>& tracker, std::size_t index, const std::string& name);
    static void fileDone(const std::shared_ptr<FileTracker>& tracker);
    static void fail(const std::shared_ptr<FileTracker>& tracker, const std::string& name, const std::string& why);

    ItemMap data_;
};

} // namespace orvane
