/*
 * Holds a field's text, format, box, scroll line and typing rules, and measures the text when a
 * getter needs it. Changes that can move lines go through formatChanged, which drops the cached
 * layout; ensureLayout then asks the TextEngine again at the next measurement. Colour, focus and
 * scrolling leave the layout alone and just mark the content. typeText and deleteBackward need a
 * focused input field and report through onChange, which setText and appendText do not call.
 */
#include "nubo/platform/display/TextField.h"

#include <algorithm>

#include "nubo/platform/display/Stage.h"
#include "nubo/platform/vector/TextEngine.h"

namespace nubo {

namespace {

// Decodes one UTF-8 character at i (advancing i); bad bytes come back as themselves.
char32_t decode(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many bytes follow: 0xE2 gives 2 and keeps its low four bits, since
    // 0x3F >> 2 is 0x0F. Text that ends inside a character yields the bits gathered so far.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

std::size_t countChars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        decode(s, i);
        ++n;
    }
    return n;
}

} // namespace

TextField::TextField() = default;

void TextField::formatChanged() {
    layoutValid_ = false;
    ++layoutRevision_;
    markContentChanged();
}

void TextField::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    formatChanged();
}

void TextField::appendText(std::string_view more) {
    if (more.empty()) return;
    text_ += more;
    formatChanged();
}

// Setting the value a field already has returns early and keeps the cached layout.
#define NUBO_FORMAT_SETTER(fn, type, field)  \
    void TextField::fn(type v) {              \
        if (field == v) return;               \
        field = std::move(v);                 \
        formatChanged();                      \
    }
NUBO_FORMAT_SETTER(setFont, std::string, font_)
NUBO_FORMAT_SETTER(setSize, double, size_)
NUBO_FORMAT_SETTER(setBold, bool, bold_)
NUBO_FORMAT_SETTER(setAlign, TextAlign, align_)
NUBO_FORMAT_SETTER(setLeading, double, leading_)
NUBO_FORMAT_SETTER(setMultiline, bool, multiline_)
NUBO_FORMAT_SETTER(setWordWrap, bool, wordWrap_)
#undef NUBO_FORMAT_SETTER

void TextField::setColor(std::uint32_t rgb) {
    if (color_ == rgb) return;
    color_ = rgb;
    markContentChanged();
}

void TextField::setBox(double width, double height) {
    width = std::max(0.0, width);
    height = std::max(0.0, height);
    if (boxWidth_ == width && boxHeight_ == height) return;
    boxWidth_ = width;
    boxHeight_ = height;
    formatChanged();
}

double TextField::width() const { return DisplayObject::width(); }
double TextField::height() const { return DisplayObject::height(); }
// The box is what is sized; the scale shows it bigger or smaller.
void TextField::setWidth(double v) { setBox(scaleX() == 0 ? v : v / std::abs(scaleX()), boxHeight_); }
// Takes the scale out again: a shown height of 100 at scaleY 2 stores a box of 50. The absolute
// value keeps the box positive when the field is mirrored, and at scale 0 the value is stored as
// given.
void TextField::setHeight(double v) { setBox(boxWidth_, scaleY() == 0 ? v : v / std::abs(scaleY())); }

void TextField::ensureLayout() const {
    if (layoutValid_) return;
    // Set before the engine gets this field, so a measuring getter called during the layout would
    // return instead of starting another one.
    layoutValid_ = true;
    lineTops_.clear();
    lineHeights_.clear();
    const TextLayout layout = TextEngine::shared().layout(*this);
    for (const TextLayout::Line& line : layout.lines()) {
        lineTops_.push_back(line.top);
        lineHeights_.push_back(line.height);
    }
    textWidth_ = text_.empty() ? 0 : layout.width();
    textHeight_ = text_.empty() ? 0 : layout.height();
}

double TextField::textWidth() const {
    ensureLayout();
    return textWidth_;
}

double TextField::textHeight() const {
    ensureLayout();
    return textHeight_;
}

int TextField::numLines() const {
    ensureLayout();
    return static_cast<int>(lineTops_.size());
}

double TextField::lineTop(int line) const {
    ensureLayout();
    if (line < 0 || line >= numLines()) return 0;
    return lineTops_[static_cast<std::size_t>(line)];
}

double TextField::lineHeight(int line) const {
    ensureLayout();
    if (line < 0 || line >= numLines()) return 0;
    return lineHeights_[static_cast<std::size_t>(line)];
}

int TextField::maxScrollV() const {
    ensureLayout();
    int n = numLines();
    double room = boxHeight_ - 2 * kGutter;
    // Five lines of 20 from top 0 in a room of 60 have their bottom at 100; the third line, with
    // top 40, is the first that leaves 60 or less, so the result is 3.
    double bottom = lineTop(n - 1) + lineHeight(n - 1);
    // The first line from which everything to the end fits in the box.
    for (int s = 0; s < n; ++s)
        if (bottom - lineTop(s) <= room + 1e-6) return s + 1;
    return n;
}

// The stored line can lie past the end once the text has shrunk, so it is clamped when read.
int TextField::scrollV() const { return std::clamp(scrollV_, 1, maxScrollV()); }

int TextField::bottomScrollV() const {
    ensureLayout();
    int first = scrollV();
    int n = numLines();
    double room = boxHeight_ - 2 * kGutter;
    double top = lineTop(first - 1);
    // Starting from the first line means that a line taller than the box still counts as shown.
    int last = first;
    for (int i = first - 1; i < n; ++i) {
        if (lineTop(i) + lineHeight(i) - top <= room + 1e-6) last = i + 1;
        else break;
    }
    return last;
}

void TextField::setScrollV(int line) {
    int v = std::clamp(line, 1, maxScrollV());
    // The shown line can already be v while the stored one is out of range; it is corrected
    // without marking a change.
    if (v == scrollV()) {
        scrollV_ = v;
        return;
    }
    scrollV_ = v;
    markContentChanged();
}

double TextField::scrollOffset() const { return lineTop(scrollV() - 1); }

void TextField::setType(TextFieldType type) {
    if (type_ == type) return;
    type_ = type;
    // The stage answers by calling setFocused(false) on this field, so both sides drop the focus
    // together.
    if (type_ != TextFieldType::Input && focused_)
        if (Stage* s = stage()) s->setFocus(nullptr);
    markContentChanged();
}

// 0 means no limit, and negative values become 0. The limit applies to typing; setText does not
// cut its text.
void TextField::setMaxChars(int n) { maxChars_ = std::max(0, n); }
void TextField::setRestrict(std::string allowed) { restrict_ = std::move(allowed); }

void TextField::setFocused(bool on) {
    if (focused_ == on) return;
    focused_ = on;
    markContentChanged();
}

bool TextField::allowed(char32_t c) const {
    // Control characters are refused whatever the restrict list says; typeText handles line breaks
    // itself and does not ask here.
    if (c < 0x20) return false;
    if (restrict_.empty()) return true;
    std::string_view r = restrict_;
    bool negate = false;
    std::size_t i = 0;
    // A leading ^ turns the list round: with "^0-9" the character 5 is found in the range and
    // therefore refused.
    if (r[0] == '^') {
        negate = true;
        i = 1;
    }
    bool in = false;
    while (i < r.size()) {
        if (r[i] == '\\' && i + 1 < r.size()) ++i;
        char32_t lo = decode(r, i);
        char32_t hi = lo;
        // A dash makes a range just when a character follows it; at the end of the list it stands
        // for itself. A preceding backslash makes the next character literal.
        if (i + 1 < r.size() && r[i] == '-') {
            ++i;
            if (r[i] == '\\' && i + 1 < r.size()) ++i;
            hi = decode(r, i);
        }
        if (c >= lo && c <= hi) in = true;
    }
    return in != negate;
}

void TextField::typeText(std::string_view utf8) {
    if (!focused_ || !isInput()) return;
    std::size_t have = countChars(text_);
    std::string add;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t begin = i;
        char32_t c = decode(utf8, i);
        if (c == '\n' || c == '\r') {
            if (!multiline_) continue;
        } else if (!allowed(c)) {
            continue;
        }
        // Counted in characters, not bytes. Refused characters were skipped above and use up no
        // room.
        if (maxChars_ > 0 && have >= static_cast<std::size_t>(maxChars_)) break;
        add.append(utf8.substr(begin, i - begin));
        ++have;
    }
    if (add.empty()) return;
    text_ += add;
    formatChanged();
    if (onChange) onChange(*this);
}

void TextField::deleteBackward() {
    if (!focused_ || !isInput() || text_.empty()) return;
    // Steps back over UTF-8 continuation bytes to the lead byte, so a character of three bytes is
    // erased whole.
    std::size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
    text_.erase(i);
    formatChanged();
    if (onChange) onChange(*this);
}

} // namespace nubo
