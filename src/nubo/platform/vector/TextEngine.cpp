/*
 * Puts a font list, lazy loading and a warm-up queue in front of one text shaper. Each layout
 * first makes sure the fonts are loaded, then cleans up line breaks, records the format in laid_
 * and hands over to the shaper. prepareAhead and prepareNext share laid_ with layout, so a format
 * already laid out is not prepared again.
 */
#include "nubo/platform/vector/TextEngine.h"

#include <algorithm>
#include <string>

#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/vector/TextShaper.h"
#ifdef NUBO_WEB
#include "nubo/platform/vector/HarfBuzzShaper.h"
#else
#include "nubo/platform/vector/PangoShaper.h"
#endif

namespace nubo {

namespace {
std::string searchedFolders(const std::vector<std::string>& dirs) {
    std::string out;
    for (const std::string& d : dirs) out += (out.empty() ? "" : ", ") + d;
    return out;
}
} // namespace

TextEngine& TextEngine::shared() {
#ifdef NUBO_WEB
    static TextEngine engine(std::make_unique<HarfBuzzShaper>());
#else
    static TextEngine engine(std::make_unique<PangoShaper>());
#endif
    return engine;
}

TextEngine::TextEngine(std::unique_ptr<TextShaper> shaper)
    : shaper_(std::move(shaper)), dirs_{"/usr/share/fonts/truetype/comfortaa", "/usr/share/fonts/truetype/lato"} {}

// Defined here because the header only forward-declares TextShaper, and unique_ptr needs the full
// type to delete it.
TextEngine::~TextEngine() = default;

// A path already listed is ignored, so it causes no reload; a new one makes the next layout load
// the whole list again.
void TextEngine::addFontDirectory(const std::string& path) {
    if (std::find(dirs_.begin(), dirs_.end(), path) != dirs_.end()) return;
    dirs_.push_back(path);
    loaded_ = false;
}

void TextEngine::ensureLoaded() {
    if (loaded_) return;
    // Set before loading, so an empty result is logged once and not retried on every layout; only
    // a new directory clears it.
    loaded_ = true;
    families_ = shaper_->loadFonts(dirs_);
    if (families_.empty()) {
        const std::string looked = searchedFolders(dirs_);
        logLine("text: no fonts found in " + (looked.empty() ? std::string("(no directory)") : looked) +
                "; text will show as boxes");
    }
}

TextLayout TextEngine::layout(const TextField& field) {
    ensureLoaded();
    std::string text = field.text();
    // Both branches swap byte for byte, so the text keeps its length.
    if (!field.multiline()) std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    else std::replace(text.begin(), text.end(), '\r', '\n');
    // With no families at all, ensureLoaded has already logged the problem. The insert succeeds
    // once per name, which limits the message to one.
    if (!field.font().empty() && !families_.empty() && !families_.count(field.font()) &&
        reported_missing_.insert(field.font()).second) {
        logLine("text: font \"" + field.font() + "\" is not in " + searchedFolders(dirs_) + "; using another face");
    }
    // Only a guide for loading ahead: a size that changes every frame must not grow it forever.
    if (laid_.size() >= 4096) laid_.clear();
    laid_.emplace(field.font(), field.bold(), field.size());
    return shaper_->layout(field, text);
}

void TextEngine::prepareAhead(const std::string& font, bool bold, double size) {
    Format f{font, bold, size};
    // Asked again each time more art is read: each format waits once.
    if (!laid_.count(f) && std::find(ahead_.begin(), ahead_.end(), f) == ahead_.end()) ahead_.push_back(std::move(f));
}

bool TextEngine::prepareNext() {
    while (!ahead_.empty()) {
        const Format f = std::move(ahead_.front());
        ahead_.pop_front();
        // The format may have been laid out by a real field since it was queued; such entries are
        // dropped without using up the call.
        if (laid_.count(f)) continue;
        TextField sample;
        sample.setFont(std::get<0>(f));
        sample.setBold(std::get<1>(f));
        sample.setSize(std::get<2>(f));
        // One character is enough to send the format through layout, which also records it in
        // laid_.
        sample.setText("0");
        (void)layout(sample);
        return true;
    }
    return false;
}

void TextEngine::draw(cairo_t* cr, const TextLayout& layout, double x, double y) {
    if (!cr || !layout.valid()) return;
    shaper_->draw(cr, layout, x, y);
}

} // namespace nubo
