#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nubo/platform/display/ArtLibraryError.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/ClipSymbol.h"

namespace nubo {

class BitmapData;

// Everything the game makes by symbol name, loaded from JSON files (docs/art-format.md).
// Loading problems throw ArtLibraryError; asking for a symbol that does not exist at run time
// gives null and one log line.
class ArtLibrary {
public:
    struct SymbolInfo {
        std::string name;
        std::string file;
        int frames = 1;
        std::vector<ClipFrameLabel> labels;
        // Instance names, nested ones as parent.child (each named path once).
        std::vector<std::string> instances;
    };

    ArtLibrary();

    // The process-wide library the game loads at start.
    static ArtLibrary& shared();

    // Every *.json file in the directory (not recursive), in name order. Symbols may refer
    // to symbols of any file of the same load. Nothing is kept when a file fails.
    void loadDirectory(const std::filesystem::path& dir);
    // As loadDirectory, but a file is only listed now (its JSON syntax checked, its symbol
    // names taken) and read whole when one of its symbols is first asked for, or by
    // readAhead(). A problem found then is logged and leaves that file's symbols missing.
    void openDirectory(const std::filesystem::path& dir);
    // Reads one file not read yet; false when none is left.
    bool readAhead();
    void loadFiles(const std::vector<std::filesystem::path>& files);
    // One document given as text; `fileName` is used in messages.
    void loadText(std::string_view json, const std::string& fileName);
    // Several documents (file name, text) resolved together.
    void loadTexts(const std::vector<std::pair<std::string, std::string>>& documents);
    void clear();

    bool has(std::string_view symbol) const;
    std::shared_ptr<const ClipSymbol> symbol(std::string_view name) const;
    // A new clip of the symbol at frame 1, or null (one log line) when there is none.
    std::shared_ptr<Clip> create(std::string_view symbol) const;
    // All symbols in name order.
    std::vector<SymbolInfo> symbols() const;

    // Every text format of the symbols read so far, each once (files listed and not yet read
    // stay unread); readCount() grows when more are read.
    struct TextFormat {
        std::string font;
        bool bold = false;
        double size = 12;
    };
    std::vector<TextFormat> textFormats() const;
    std::size_t readCount() const { return symbols_.size(); }

    // Supplies bitmap pixels by asset name, at creation time of each bitmap instance.
    void setBitmapResolver(std::function<std::shared_ptr<BitmapData>(const std::string&)> resolver);

private:
    struct Pending {
        std::string file;
        std::string text;
        std::vector<std::string> names;
        bool taken = false;
    };
    using SymbolMap = std::map<std::string, std::shared_ptr<ClipSymbol>, std::less<>>;
    // Parses the documents into `fresh`, with every listed file their nested symbols come from.
    void parseWithNested(std::vector<Pending> documents, SymbolMap& fresh) const;
    void commit(SymbolMap& fresh) const;
    // Reads the listed file holding `name`, if any; true when it was read.
    bool readFor(std::string_view name) const;
    void readListed(std::size_t index) const;
    Pending take(std::size_t index) const;

    // Reading on first use changes these behind const lookups.
    mutable SymbolMap symbols_;
    mutable std::vector<Pending> listed_;
    mutable std::map<std::string, std::size_t, std::less<>> listed_symbols_;
    std::shared_ptr<ArtBitmapSource> bitmaps_;
};

} // namespace nubo
