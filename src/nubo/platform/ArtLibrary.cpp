/*
 * Looks up art symbols by name in one process-wide library and makes clips from them. Clip
 * creation goes through the same lookup as a plain symbol request, so a missing name gives null in
 * both. Bitmaps come through a separate source object, made with the library, whose resolver can
 * be set later.
 */
#include "nubo/platform/ArtLibrary.h"

#include "nubo/platform/DiagnosticOutput.h"

namespace nubo {

ArtLibrary::ArtLibrary() : bitmaps_(std::make_shared<ArtBitmapSource>()) {}

ArtLibrary& ArtLibrary::shared() {
    static ArtLibrary library;
    return library;
}

void ArtLibrary::loadDirectory(const std::filesystem::path&) {}
void ArtLibrary::loadFiles(const std::vector<std::filesystem::path>&) {}
void ArtLibrary::loadText(std::string_view json, const std::string& fileName) {
    loadTexts({{fileName, std::string(json)}});
}
void ArtLibrary::loadTexts(const std::vector<std::pair<std::string, std::string>>&) {}
void ArtLibrary::clear() { symbols_.clear(); }

bool ArtLibrary::has(std::string_view name) const { return symbols_.find(name) != symbols_.end(); }

std::shared_ptr<const ClipSymbol> ArtLibrary::symbol(std::string_view name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : it->second;
}

// Each call makes a new clip over the shared symbol; callers must check for null.
std::shared_ptr<Clip> ArtLibrary::create(std::string_view name) const {
    auto s = symbol(name);
    if (!s) {
        logLine("art: no symbol named '" + std::string(name) + "'");
        return nullptr;
    }
    return std::make_shared<Clip>(s);
}

std::vector<ArtLibrary::SymbolInfo> ArtLibrary::symbols() const { return {}; }

// Changes the resolver inside the existing source, so whoever shares that source gets the new one
// too.
void ArtLibrary::setBitmapResolver(std::function<std::shared_ptr<BitmapData>(const std::string&)> resolver) {
    bitmaps_->resolver = std::move(resolver);
}

} // namespace nubo
