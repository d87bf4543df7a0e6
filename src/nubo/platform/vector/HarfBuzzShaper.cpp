#include "nubo/platform/vector/HarfBuzzShaper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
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
    double upem = 1000;
    hb_font_extents_t extents{};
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

    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() {
        if (face) cairo_font_face_destroy(face);
    }
};

struct Shaped {
    std::vector<hb_glyph_info_t> info;
    std::vector<hb_glyph_position_t> pos;
    // Advance before each byte of the paragraph (index: byte - paragraph start), font units.
    std::vector<double> prefix;
};

void releaseFtFace(void* data) {
    FT_Face face = static_cast<FT_Face>(data);
    FT_Library lib = face->glyph->library;
    FT_Done_Face(face);
    // Each face holds a reference to the library, so it outlives the shaper when a cached
    // layout still draws with it.
    FT_Done_FreeType(lib);
}

} // namespace

struct HarfBuzzShaper::Impl {
    FT_Library lib = nullptr;
    std::vector<std::unique_ptr<Face>> faces;

    ~Impl() {
        faces.clear();
        if (lib) FT_Done_FreeType(lib);
    }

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
            face->upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;

            face->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
            FT_Reference_Library(lib);
            if (cairo_font_face_status(face->cairo) != CAIRO_STATUS_SUCCESS ||
                cairo_font_face_set_user_data(face->cairo, &kFtFaceKey, ft, releaseFtFace) != CAIRO_STATUS_SUCCESS) {
                releaseFtFace(ft);
                continue;
            }
            hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(i));
            face->hb = hb_font_create(hbFace);
            hb_face_destroy(hbFace);
            // Font units throughout: unhinted positions, scaled to the size when laid out.
            hb_font_set_scale(face->hb, static_cast<int>(face->upem), static_cast<int>(face->upem));
            hb_font_get_h_extents(face->hb, &face->extents);
            faces.push_back(std::move(face));
        }
        hb_blob_destroy(blob);
    }

    // The family's face closest to the weight asked for, upright before italic; another
    // family when the fonts lack it.
    const Face* pick(const std::string& family, bool bold) const {
        const std::string key = familyKey(family);
        const int target = bold ? 700 : 400;
        auto best = [&](bool anyFamily, const std::string& want) -> const Face* {
            const Face* found = nullptr;
            int bestScore = 0;
            for (const auto& f : faces) {
                if (!anyFamily && f->key != want) continue;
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
        if (const Face* f = best(false, key)) return f;
        if (const Face* f = best(false, familyKey(faces.empty() ? std::string() : faces.front()->family))) return f;
        return nullptr;
    }
};

HarfBuzzShaper::HarfBuzzShaper() : impl_(std::make_unique<Impl>()) { FT_Init_FreeType(&impl_->lib); }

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

Shaped shapeParagraph(hb_font_t* font, const std::string& text, std::size_t start, std::size_t end) {
    Shaped s;
    s.prefix.assign(end - start + 1, 0.0);
    if (end == start || !font) return s;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(end - start));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    s.info.assign(info, info + n);
    s.pos.assign(pos, pos + n);
    hb_buffer_destroy(buf);
    std::vector<double> at(end - start + 1, 0.0);
    for (unsigned i = 0; i < n; ++i) at[std::min<std::size_t>(s.info[i].cluster - start, end - start)] += s.pos[i].x_advance;
    double sum = 0;
    for (std::size_t i = 0; i <= end - start; ++i) {
        s.prefix[i] = sum;
        sum += at[i];
    }
    return s;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::size_t nextCodepoint(const std::string& text, std::size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Where a line may end inside [start, end): after a run of spaces, after a hyphen or an em
// dash between words, and at the end.
std::vector<std::size_t> breakOpportunities(const std::string& text, std::size_t start, std::size_t end) {
    std::vector<std::size_t> out;
    for (std::size_t i = start; i < end; i = nextCodepoint(text, i)) {
        const std::size_t next = nextCodepoint(text, i);
        if (next >= end) break;
        const char c = text[i];
        if (isSpace(c) && !isSpace(text[next])) out.push_back(next);
        else if (c == '-' && i > start && !isSpace(text[i - 1]) && !std::isdigit(static_cast<unsigned char>(text[next])) &&
                 !isSpace(text[next]))
            out.push_back(next);
        else if (text.compare(i, 3, "\xE2\x80\x94") == 0 && !isSpace(text[next]))
            out.push_back(next);
    }
    out.push_back(end);
    return out;
}

} // namespace

TextLayout HarfBuzzShaper::layout(const TextField& field, const std::string& text) {
    const Face* face = impl_->pick(field.font(), field.bold());
    const double size = std::max(1.0, field.size());
    const double scale = face ? size / face->upem : 0;
    // Without any face the lines still take a plausible height, so boxes keep their size.
    const double ascent = face ? face->extents.ascender * scale : size * 0.8;
    const double descent = face ? -face->extents.descender * scale : size * 0.2;
    const double fontHeight = face ? ascent + descent + face->extents.line_gap * scale : size;
    // Baselines one font height apart; leading adds to that.
    const double step = field.leading() != 0 && fontHeight > 0
                            ? fontHeight * std::max(0.1, (fontHeight + field.leading()) / fontHeight)
                            : fontHeight;
    const double inner = std::max(1.0, field.boxWidth() - 2 * TextField::kGutter);
    const bool wrap = field.multiline() && field.wordWrap();

    struct Span {
        std::size_t paragraph;  // index into the shaped paragraphs
        std::size_t start, end;
        double width;
    };
    std::vector<Shaped> shaped;
    std::vector<std::size_t> paragraphStart;
    std::vector<Span> spans;
    std::size_t ps = 0;
    while (true) {
        std::size_t pe = text.find('\n', ps);
        if (pe == std::string::npos) pe = text.size();
        const std::size_t p = shaped.size();
        shaped.push_back(shapeParagraph(face ? face->hb : nullptr, text, ps, pe));
        paragraphStart.push_back(ps);
        const Shaped& s = shaped.back();
        auto width = [&](std::size_t a, std::size_t b) { return (s.prefix[b - ps] - s.prefix[a - ps]) * scale; };
        auto trimmed = [&](std::size_t a, std::size_t b) {
            while (b > a && isSpace(text[b - 1])) --b;
            return b;
        };
        if (!wrap) {
            spans.push_back({p, ps, pe, width(ps, pe)});
        } else {
            const std::vector<std::size_t> breaks = breakOpportunities(text, ps, pe);
            std::size_t start = ps;
            while (true) {
                std::size_t best = std::string::npos;
                std::size_t first = std::string::npos;
                for (std::size_t b : breaks) {
                    if (b <= start) continue;
                    if (first == std::string::npos) first = b;
                    if (width(start, trimmed(start, b)) <= inner + 1e-6) best = b;
                    else break;
                }
                if (best == pe || first == std::string::npos) {
                    spans.push_back({p, start, pe, width(start, pe)});
                    break;
                }
                if (best != std::string::npos) {
                    const std::size_t e = trimmed(start, best);
                    spans.push_back({p, start, e, width(start, e)});
                    start = best;
                    continue;
                }
                // A word wider than the box breaks between characters, one at least per line.
                const std::size_t wordEnd = trimmed(start, first);
                std::size_t cut = nextCodepoint(text, start);
                while (cut < wordEnd) {
                    const std::size_t c = nextCodepoint(text, cut);
                    if (width(start, c) > inner + 1e-6) break;
                    cut = c;
                }
                spans.push_back({p, start, cut, width(start, cut)});
                start = cut;
                if (start >= pe) break;
            }
        }
        if (pe >= text.size()) break;
        ps = pe + 1;
    }

    double layoutWidth = inner;
    if (!wrap)
        for (const Span& s : spans) layoutWidth = std::max(layoutWidth, s.width);

    auto drawing = std::make_shared<Drawing>();
    drawing->size = size;
    if (face) drawing->face = cairo_font_face_reference(face->cairo);
    std::vector<TextLayout::Line> lines;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        TextLayout::Line line;
        line.width = s.width;
        switch (field.align()) {
        case TextAlign::Left: line.x = 0; break;
        case TextAlign::Center: line.x = (layoutWidth - s.width) / 2; break;
        case TextAlign::Right: line.x = layoutWidth - s.width; break;
        }
        line.top = double(i) * step;
        line.height = ascent + descent;
        line.baseline = line.top + ascent;
        lines.push_back(line);
        const Shaped& sh = shaped[s.paragraph];
        double pen = 0;
        for (std::size_t g = 0; g < sh.info.size(); ++g) {
            const std::size_t cluster = sh.info[g].cluster;
            if (cluster < s.start || cluster >= s.end) continue;
            cairo_glyph_t glyph;
            glyph.index = sh.info[g].codepoint;
            glyph.x = line.x + pen + sh.pos[g].x_offset * scale;
            glyph.y = line.baseline - sh.pos[g].y_offset * scale;
            pen += sh.pos[g].x_advance * scale;
            drawing->glyphs.push_back(glyph);
        }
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
    std::vector<cairo_glyph_t> glyphs = drawing->glyphs;
    for (cairo_glyph_t& g : glyphs) {
        g.x += x;
        g.y += y;
    }
    cairo_save(cr);
    cairo_set_font_face(cr, drawing->face);
    cairo_set_font_size(cr, drawing->size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_restore(cr);
}

} // namespace nubo
