#include "nubo/platform/vector/HarfBuzzShaper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include "nubo/platform/display/TextField.h"

namespace nubo {

namespace {

const cairo_user_data_key_t kFtFaceKey{};

// Family names compare as fontconfig compares them: ignoring case and blanks.
std::string familyKey(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isFontFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// One face of a font file, open for shaping (HarfBuzz) and drawing (cairo-ft).
struct Face {
    std::string family;
    std::string key;
    int weight = 400;
    bool italic = false;
    hb_font_t* hb = nullptr;
    cairo_font_face_t* cairo = nullptr;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (hb) hb_font_destroy(hb);
        if (cairo) cairo_font_face_destroy(cairo);
    }
};

// What a layout draws: one face at one size, glyphs placed from the layout's top-left corner.
struct Drawing {
    cairo_font_face_t* face = nullptr;
    double size = 12;
    std::vector<cairo_glyph_t> glyphs;
    // Where each line's glyphs end: drawn a line at a time, each composited over its own small box.
    std::vector<std::size_t> lineEnds;

    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() {
        if (face) cairo_font_face_destroy(face);
    }
};

void releaseFtFace(void* data) { FT_Done_Face(static_cast<FT_Face>(data)); }

// One library for the process, never closed: cairo keeps font faces (and so their FreeType
// faces) alive in its caches past any shaper.
FT_Library freeType() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

} // namespace

struct HarfBuzzShaper::Impl {
    FT_Library lib = freeType();
    std::vector<std::unique_ptr<Face>> faces;

    void addFile(const std::string& path) {
        FT_Face probe = nullptr;
        if (FT_New_Face(lib, path.c_str(), -1, &probe) != 0) return;
        const FT_Long count = probe->num_faces;
        FT_Done_Face(probe);
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) return;
        for (FT_Long i = 0; i < count; ++i) {
            FT_Face ft = nullptr;
            if (FT_New_Face(lib, path.c_str(), i, &ft) != 0) continue;
            if (!ft->family_name || !FT_IS_SCALABLE(ft)) {
                FT_Done_Face(ft);
                continue;
            }
            auto face = std::make_unique<Face>();
            face->family = ft->family_name;
            face->key = familyKey(face->family);
            face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            face->weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->usWeightClass > 0)
                face->weight = os2->usWeightClass;

            face->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
            if (cairo_font_face_status(face->cairo) != CAIRO_STATUS_SUCCESS ||
                cairo_font_face_set_user_data(face->cairo, &kFtFaceKey, ft, releaseFtFace) != CAIRO_STATUS_SUCCESS) {
                releaseFtFace(ft);
                continue;
            }
            hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(i));
            face->hb = hb_font_create(hbFace);
            hb_face_destroy(hbFace);
            faces.push_back(std::move(face));
        }
        hb_blob_destroy(blob);
    }

    // The family's face closest to the weight asked for, upright before italic; another
    // family when the fonts lack it.
    const Face* pick(const std::string& family, bool bold) const {
        const std::string key = familyKey(family);
        const int target = bold ? 700 : 400;
        auto best = [&](const std::string& want) -> const Face* {
            const Face* found = nullptr;
            int bestScore = 0;
            for (const auto& f : faces) {
                if (f->key != want) continue;
                int score = std::abs(f->weight - target) + (f->italic ? 10000 : 0);
                // Between equal distances the heavier face, as fontconfig does for bold.
                if (bold && f->weight < target) score += 1;
                if (!found || score < bestScore) {
                    found = f.get();
                    bestScore = score;
                }
            }
            return found;
        };
        if (const Face* f = best(key)) return f;
        // As fontconfig without aliases: the first family found stands in.
        return faces.empty() ? nullptr : best(faces.front()->key);
    }
};

HarfBuzzShaper::HarfBuzzShaper() : impl_(std::make_unique<Impl>()) {}

HarfBuzzShaper::~HarfBuzzShaper() = default;

std::set<std::string> HarfBuzzShaper::loadFonts(const std::vector<std::string>& dirs) {
    impl_->faces.clear();
    std::set<std::string> families;
    if (!impl_->lib) return families;
    for (const std::string& d : dirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec)) continue;
        std::vector<std::string> files;
        for (auto it = std::filesystem::recursive_directory_iterator(d, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && isFontFile(it->path())) files.push_back(it->path().string());
        }
        // Directory order is the file system's; sorted, the same faces win on every machine.
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) impl_->addFile(f);
    }
    for (const auto& f : impl_->faces) families.insert(f->family);
    return families;
}

namespace {

// Positions are whole 1/1024 display units, as HarfBuzz rounds them at that scale: the same
// fixed point the desktop engine measures in, so both break lines at the same places.
constexpr double kUnit = 1024.0;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::size_t nextCodepoint(const std::string& text, std::size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

std::size_t previousCodepoint(const std::string& text, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

char32_t codepointAt(const std::string& text, std::size_t i) {
    const auto b = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned c = b(i);
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    if ((c & 0xF0) == 0xE0) return ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    return ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
}

// A word broken between two letters of alphabetic scripts shows a hyphen; next to
// punctuation, digits or a hyphen it does not.
bool takesHyphen(char32_t c) {
    if (c < 0x80) return std::isalpha(static_cast<int>(c)) != 0;
    if (c == 0xD7 || c == 0xF7) return false;
    return (c >= 0xC0 && c < 0x2000) || (c >= 0x2C00 && c < 0x2E00) || (c >= 0xA640 && c < 0xA800);
}

// Where a line may end inside [start, end): after a run of spaces, after a hyphen, a slash or
// an em dash between words, and at the end (the Latin cases of the Unicode line breaking rules).
std::vector<std::size_t> breakOpportunities(const std::string& text, std::size_t start, std::size_t end) {
    std::vector<std::size_t> out;
    for (std::size_t i = start; i < end; i = nextCodepoint(text, i)) {
        const std::size_t next = nextCodepoint(text, i);
        if (next >= end) break;
        const char c = text[i];
        if (isSpace(c) && !isSpace(text[next])) out.push_back(next);
        else if ((c == '-' || c == '/') && i > start && !isSpace(text[i - 1]) &&
                 !std::isdigit(static_cast<unsigned char>(text[next])) && !isSpace(text[next]))
            out.push_back(next);
        else if (text.compare(i, 3, "\xE2\x80\x94") == 0 && !isSpace(text[next]))
            out.push_back(next);
    }
    out.push_back(end);
    return out;
}

struct Run {
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
    long width = 0;  // of the glyphs kept
    long whole = 0;  // of everything shaped
};

// Shapes text[start, textEnd), with a hyphen after it when asked, and keeps the glyphs before
// `end`: the space a line broke at still kerns with its last letter but takes no room.
// Clusters are byte offsets into the text.
Run shape(hb_font_t* font, const std::string& text, std::size_t start, std::size_t end, std::size_t textEnd,
          hb_codepoint_t hyphen) {
    Run r;
    if (!font || (textEnd == start && !hyphen)) return r;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(textEnd - start));
    if (hyphen) hb_buffer_add(buf, hyphen, static_cast<unsigned>(previousCodepoint(text, end)));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned i = 0; i < n; ++i) {
        r.whole += pos[i].x_advance;
        if (info[i].cluster >= end && !(hyphen && i + 1 == n)) continue;
        r.info.push_back(info[i]);
        r.pos.push_back(pos[i]);
        r.width += pos[i].x_advance;
    }
    hb_buffer_destroy(buf);
    return r;
}

} // namespace

TextLayout HarfBuzzShaper::layout(const TextField& field, const std::string& text) {
    const Face* face = impl_->pick(field.font(), field.bold());
    const double size = std::max(1.0, field.size());
    hb_font_t* font = face ? face->hb : nullptr;
    double ascent = size * 0.8, descent = size * 0.2, fontHeight = size;
    hb_codepoint_t hyphen = 0;
    if (font) {
        const int em = static_cast<int>(size * kUnit);
        hb_font_set_scale(font, em, em);
        hb_font_extents_t ext{};
        hb_font_get_h_extents(font, &ext);
        ascent = ext.ascender / kUnit;
        descent = -ext.descender / kUnit;
        fontHeight = ascent + descent + ext.line_gap / kUnit;
        hb_codepoint_t glyph = 0;
        hyphen = hb_font_get_nominal_glyph(font, 0x2010, &glyph) ? 0x2010 : '-';
    }
    // Without any face the lines still take a plausible height, so boxes keep their size.
    // Baselines one font height apart; leading adds to that.
    const double step = field.leading() != 0 && fontHeight > 0
                            ? fontHeight * std::max(0.1, (fontHeight + field.leading()) / fontHeight)
                            : fontHeight;
    const double inner = std::max(1.0, field.boxWidth() - 2 * TextField::kGutter);
    const long room = static_cast<long>(inner * kUnit);
    const bool wrap = field.multiline() && field.wordWrap();

    struct Span {
        std::size_t start, end;  // the characters drawn
        std::size_t textEnd;     // with the space the line broke at
        bool hyphen;
    };
    std::vector<Span> spans;
    std::size_t ps = 0;
    while (true) {
        std::size_t pe = text.find('\n', ps);
        if (pe == std::string::npos) pe = text.size();
        if (!wrap) {
            spans.push_back({ps, pe, pe, false});
        } else {
            // Widths for breaking come from the paragraph shaped whole: the advance before each byte.
            const Run para = shape(font, text, ps, pe, pe, 0);
            std::vector<long> prefix(pe - ps + 1, 0);
            for (std::size_t g = 0; g < para.info.size(); ++g)
                prefix[std::min<std::size_t>(para.info[g].cluster - ps + 1, pe - ps)] += para.pos[g].x_advance;
            for (std::size_t i = 1; i < prefix.size(); ++i) prefix[i] += prefix[i - 1];
            // Clusters start where their advance is counted; inside a cluster the width is its start's.
            auto width = [&](std::size_t a, std::size_t b) { return prefix[b - ps] - prefix[a - ps]; };
            // A wrapped line ends before the space it broke at; other spaces before that stay.
            auto trimmed = [&](std::size_t a, std::size_t b) { return b > a && isSpace(text[b - 1]) ? b - 1 : b; };
            const long hyphenWidth = font && hyphen ? hb_font_get_glyph_h_advance(font, [&] {
                hb_codepoint_t g = 0;
                hb_font_get_nominal_glyph(font, hyphen, &g);
                return g;
            }()) : 0;
            const std::vector<std::size_t> breaks = breakOpportunities(text, ps, pe);
            std::size_t start = ps;
            while (true) {
                std::vector<std::size_t> fitting;
                std::size_t first = std::string::npos;
                for (std::size_t b : breaks) {
                    if (b <= start) continue;
                    if (first == std::string::npos) first = b;
                    if (width(start, trimmed(start, b)) <= room) fitting.push_back(b);
                    else break;
                }
                if ((!fitting.empty() && fitting.back() == pe) || first == std::string::npos) {
                    spans.push_back({start, pe, pe, false});
                    break;
                }
                // The line shaped alone loses the kerning of its space with the next word;
                // measured so (as the desktop engine does), a line at the edge may have to give
                // up its last word.
                while (fitting.size() > 1) {
                    const std::size_t b = fitting.back();
                    const Run alone = shape(font, text, start, b, b, 0);
                    if (alone.whole - width(trimmed(start, b), b) <= room) break;
                    fitting.pop_back();
                }
                const std::size_t best = fitting.empty() ? std::string::npos : fitting.back();
                if (best != std::string::npos) {
                    spans.push_back({start, trimmed(start, best), best, false});
                    start = best;
                    continue;
                }
                // A word wider than the box breaks between characters (one at least per line),
                // with a hyphen after a letter.
                const std::size_t wordEnd = trimmed(start, first);
                std::size_t cut = nextCodepoint(text, start);
                while (cut < wordEnd) {
                    const std::size_t c = nextCodepoint(text, cut);
                    const bool h = c < wordEnd && takesHyphen(codepointAt(text, cut)) && takesHyphen(codepointAt(text, c));
                    if (width(start, c) + (h ? hyphenWidth : 0) > room) break;
                    cut = c;
                }
                auto hyphenAt = [&](std::size_t at) {
                    return at < wordEnd && takesHyphen(codepointAt(text, previousCodepoint(text, at))) &&
                           takesHyphen(codepointAt(text, at));
                };
                // Measured alone, with its hyphen, the piece may not fit after all: one character less.
                while (cut > nextCodepoint(text, start) &&
                       shape(font, text, start, cut, cut, hyphenAt(cut) ? hyphen : 0).whole > room)
                    cut = previousCodepoint(text, cut);
                const bool h = hyphenAt(cut);
                spans.push_back({start, cut, cut, h});
                start = cut;
                if (start >= pe) break;
            }
        }
        if (pe >= text.size()) break;
        ps = pe + 1;
    }

    // Each line shaped on its own, as it is drawn.
    std::vector<Run> runs;
    long layoutWidth = room;
    for (const Span& s : spans) {
        runs.push_back(shape(font, text, s.start, s.end, s.textEnd, s.hyphen ? hyphen : 0));
        if (!wrap) layoutWidth = std::max(layoutWidth, runs.back().width);
    }

    auto drawing = std::make_shared<Drawing>();
    drawing->size = size;
    if (face) drawing->face = cairo_font_face_reference(face->cairo);
    std::vector<TextLayout::Line> lines;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        const Run& run = runs[i];
        long x = 0;
        switch (field.align()) {
        case TextAlign::Left: x = 0; break;
        case TextAlign::Center:
            x = (layoutWidth - run.width) / 2;
            // Whole-unit widths centre at a whole unit, as the desktop engine places them.
            if (((layoutWidth | run.width) & 1023) == 0) x = (x + 512) & ~1023L;
            break;
        case TextAlign::Right: x = layoutWidth - run.width; break;
        }
        TextLayout::Line line;
        line.x = x / kUnit;
        line.width = run.width / kUnit;
        line.top = double(i) * step;
        line.height = ascent + descent;
        line.baseline = line.top + ascent;
        line.start = s.start;
        line.length = s.textEnd - s.start;
        lines.push_back(line);
        long pen = x;
        for (std::size_t g = 0; g < run.info.size(); ++g) {
            cairo_glyph_t glyph;
            glyph.index = run.info[g].codepoint;
            glyph.x = (pen + run.pos[g].x_offset) / kUnit;
            glyph.y = line.baseline - run.pos[g].y_offset / kUnit;
            pen += run.pos[g].x_advance;
            drawing->glyphs.push_back(glyph);
        }
        drawing->lineEnds.push_back(drawing->glyphs.size());
    }
    const TextLayout::Line& last = lines.back();
    const TextLayout::Caret caret{last.x + last.width, last.top, last.height};
    const double height = last.top + last.height;
    return TextLayout(this, std::move(lines), height, caret, std::move(drawing));
}

void HarfBuzzShaper::draw(cairo_t* cr, const TextLayout& layout, double x, double y) {
    if (layout.engine() != this || !layout.drawing()) return;
    const auto* drawing = static_cast<const Drawing*>(layout.drawing());
    if (!drawing->face || drawing->glyphs.empty()) return;
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    cairo_save(cr);
    cairo_set_font_face(cr, drawing->face);
    cairo_set_font_size(cr, drawing->size);
    cairo_set_font_options(cr, options);
    std::vector<cairo_glyph_t> line;
    std::size_t from = 0;
    for (std::size_t end : drawing->lineEnds) {
        line.assign(drawing->glyphs.begin() + static_cast<std::ptrdiff_t>(from),
                    drawing->glyphs.begin() + static_cast<std::ptrdiff_t>(end));
        // Offsets added here rather than a translation: the same user-space sums the desktop
        // engine's glyph positions go through, so the same pixels.
        for (cairo_glyph_t& g : line) {
            g.x += x;
            g.y += y;
        }
        if (!line.empty()) cairo_show_glyphs(cr, line.data(), static_cast<int>(line.size()));
        from = end;
    }
    cairo_restore(cr);
}

} // namespace nubo
