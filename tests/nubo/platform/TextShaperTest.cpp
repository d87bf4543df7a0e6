// The web's text engine (HarfBuzz + FreeType) against the desktop's (Pango): the same game
// texts must break into the same lines at the same sizes, and draw alike.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/vector/HarfBuzzShaper.h"
#include "nubo/platform/vector/PangoShaper.h"
#include "nubo/platform/vector/TextEngine.h"
#include "nubo/platform/vector/TextShaper.h"

using namespace nubo;

namespace {

// Both engines read the same font files with the same HarfBuzz; what is left is Pango's
// 1/1024-unit rounding.
constexpr double kUnits = 0.05;

// Built on the first call and kept for the rest of the run, like the HarfBuzz one below, so tests
// that use it share whatever the engine remembers between layouts.
TextEngine& pango() {
    static TextEngine engine(std::make_unique<PangoShaper>());
    return engine;
}

TextEngine& harfbuzz() {
    static TextEngine engine(std::make_unique<HarfBuzzShaper>());
    return engine;
}

// Every text of the shipped configuration (descriptions, share texts, links).
std::vector<std::string> gameTexts() {
    // Both parse and at() throw on failure, so a configuration that is missing or has no "web"
    // section fails the test at once instead of giving an empty list. Only strings directly under
    // "web" are taken; nested objects, numbers and empty strings are passed over.
    std::ifstream in(std::string(ORVANE_TEST_FIXTURES) + "/../../assets/config/default_configuration.json");
    const nlohmann::json config = nlohmann::json::parse(in);
    std::vector<std::string> out;
    for (const auto& [key, value] : config.at("web").items())
        if (value.is_string() && !value.get<std::string>().empty()) out.push_back(value.get<std::string>());
    return out;
}

// Start and length are byte positions in the whole text. Trailing spaces are dropped so that lines
// compare by what can be seen: "Play " and "Play" count as the same break.
std::string lineText(const std::string& text, const TextLayout::Line& line) {
    std::string s = text.substr(line.start, line.length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Style {
    const char* font;
    double size;
    bool bold;
    double leading;
};

// Gathers results over as many fields as are passed to compare: the counts add up, while width,
// height and position keep the largest gap seen, in field units. Position takes in the x, top and
// baseline of lines as well as the caret.
struct Differences {
    int layouts = 0;
    int lines = 0;
    int breaksDiffering = 0;
    double width = 0, height = 0, position = 0;
};

// Lays the field out with both engines; records how far apart they are.
void compare(const TextField& f, Differences& d) {
    const TextLayout a = pango().layout(f);
    const TextLayout b = harfbuzz().layout(f);
    ++d.layouts;
    // Lines are paired by index below, so the counts must match first. A failed ASSERT leaves only
    // this function: the caller goes on with its next field, and the maxima then lack this one.
    ASSERT_EQ(a.lines().size(), b.lines().size()) << f.text() << " at " << f.boxWidth();
    for (std::size_t i = 0; i < a.lines().size(); ++i) {
        const TextLayout::Line& p = a.lines()[i];
        const TextLayout::Line& h = b.lines()[i];
        ++d.lines;
        if (lineText(f.text(), p) != lineText(f.text(), h)) {
            // A differing break is counted and reported without leaving the loop, so the
            // measurements of this line and the later ones are still compared.
            ++d.breaksDiffering;
            ADD_FAILURE() << f.font() << " " << f.size() << (f.bold() ? " bold" : "") << " line " << i << " at "
                          << f.boxWidth() << ": \"" << lineText(f.text(), p) << "\" vs \""
                          << lineText(f.text(), h) << "\"";
        }
        d.width = std::max(d.width, std::abs(p.width - h.width));
        d.height = std::max(d.height, std::abs(p.height - h.height));
        d.position = std::max({d.position, std::abs(p.x - h.x), std::abs(p.top - h.top), std::abs(p.baseline - h.baseline)});
    }
    // The totals of the whole layout go into the same maxima, so an engine whose lines agree but
    // whose overall size or caret is off is caught too.
    d.width = std::max(d.width, std::abs(a.width() - b.width()));
    d.height = std::max(d.height, std::abs(a.height() - b.height()));
    d.position = std::max({d.position, std::abs(a.caret().x - b.caret().x), std::abs(a.caret().y - b.caret().y)});
}

} // namespace

TEST(TextShaperAgreement, GameTextsBreakIntoTheSameLinesAtEveryWidth) {
    std::vector<std::string> texts = gameTexts();
    // Guards against a configuration that parses but gives hardly any texts, and makes the indexes
    // 0 to 3 used below valid.
    ASSERT_GT(texts.size(), 40u);
    // Paragraphs, blank lines and a closing line break as help screens use them.
    texts.push_back(texts[0] + "\n" + texts[1]);
    // Adds an empty line in the middle and a break at the very end, two places where a line has no
    // glyphs to take its height from.
    texts.push_back(texts[2] + "\n\n" + texts[3] + "\n");
    // Both faces appear in regular and bold or at a fractional size, and the leading goes below
    // zero as well as above, which moves lines closer together.
    const Style styles[] = {{"Lato", 12, false, 0}, {"Lato", 14, true, 3}, {"Comfortaa", 16, false, 0},
                            {"Comfortaa", 20, true, -2}, {"Lato", 10.5, false, 1.5}};
    const TextAlign aligns[] = {TextAlign::Left, TextAlign::Center, TextAlign::Right};
    Differences d;
    int n = 0;
    for (const Style& s : styles) {
        for (double width : {90.0, 160.0, 260.0, 420.0}) {
            for (const std::string& text : texts) {
                TextField f;
                f.setFont(s.font);
                f.setSize(s.size);
                f.setBold(s.bold);
                f.setLeading(s.leading);
                f.setMultiline(true);
                f.setWordWrap(true);
                // The counter runs on through all the loops instead of restarting, so alignment
                // changes from field to field. Unless the number of texts is a multiple of three,
                // the same text also meets another alignment at the next width.
                f.setAlign(aligns[n++ % 3]);
                f.setBox(width, 400);
                f.setText(text);
                compare(f, d);
            }
        }
    }
    // Printed before the checks, so the measured gaps can be read from a passing run too and show
    // how much of the tolerance is used.
    std::printf("wrapped: %d layouts, %d lines, %d breaks differing; largest difference: width %.6f, height %.6f, "
                "position %.6f units\n",
                d.layouts, d.lines, d.breaksDiffering, d.width, d.height, d.position);
    EXPECT_EQ(d.breaksDiffering, 0);
    EXPECT_LE(d.width, kUnits);
    EXPECT_LE(d.height, kUnits);
    EXPECT_LE(d.position, kUnits);
}

TEST(TextShaperAgreement, UnwrappedFieldsMeasureAlike) {
    Differences d;
    int n = 0;
    for (const std::string& text : gameTexts()) {
        for (bool multiline : {false, true}) {
            TextField f;
            // The counter is read here and stepped in the setAlign call below, so both see the
            // same value. Each text uses two values: the even one gives its single-line field
            // Lato, the odd one its multiline field Comfortaa.
            f.setFont(n % 2 ? "Comfortaa" : "Lato");
            f.setSize(13);
            f.setMultiline(multiline);
            // Values 0, 3, 6 and so on align right. As they alternate between even and odd,
            // single-line and multiline fields both meet both alignments.
            f.setAlign(n++ % 3 == 0 ? TextAlign::Right : TextAlign::Center);
            f.setBox(150, 40);
            // Without word wrap a text may run past the box of 150, so alignment is also compared
            // where a line is wider than the room it has.
            f.setText(multiline ? text + "\nsecond line" : text);
            compare(f, d);
        }
    }
    std::printf("unwrapped: %d layouts, largest difference: width %.6f, height %.6f, position %.6f units\n", d.layouts,
                d.width, d.height, d.position);
    EXPECT_LE(d.width, kUnits);
    EXPECT_LE(d.height, kUnits);
    EXPECT_LE(d.position, kUnits);
}

struct EdgeCase {
    const char* what;
    const char* text;
    const char* font;
    double boxWidth;
    bool wrap;
};

class TextShaperEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TextShaperEdges, BothEnginesAgree) {
    const EdgeCase& c = GetParam();
    TextField f;
    f.setFont(c.font);
    f.setSize(14);
    f.setMultiline(true);
    f.setWordWrap(c.wrap);
    f.setBox(c.boxWidth, 100);
    f.setText(c.text);
    Differences d;
    // The record is new for each case, so the limits below judge this text alone.
    compare(f, d);
    EXPECT_LE(d.width, kUnits) << c.what;
    EXPECT_LE(d.height, kUnits) << c.what;
    EXPECT_LE(d.position, kUnits) << c.what;
    // The layouts made inside compare are gone, so one is made again for the checks below, which
    // look at a single engine: two engines could agree and both lose a character.
    const TextLayout h = harfbuzz().layout(f);
    ASSERT_FALSE(h.lines().empty()) << c.what;
    // This includes the empty text, which must still give one line of real height.
    EXPECT_GT(h.lines().front().height, 10) << c.what;
    // Every byte of the text is on exactly one line, in order.
    std::size_t next = 0;
    for (const TextLayout::Line& line : h.lines()) {
        // A line break belongs to no line, so it is stepped over between two lines. "Well done\n"
        // has a first line of 9 bytes at 0; next then moves from 9 to 10, where the empty last
        // line starts, and 10 is also the size of the text. The first line is left out by its
        // address, because in "\n\n" it is itself empty and starts at 0, before the break.
        if (&line != &h.lines().front() && next < f.text().size() && f.text()[next] == '\n') ++next;
        EXPECT_EQ(line.start, next) << c.what;
        next = line.start + line.length;
    }
    EXPECT_EQ(next, f.text().size()) << c.what;
    // Lines fit the box, but for a single character wider than it.
    if (c.wrap) {
        // Length counts bytes, so a single letter of two bytes is held to the width as well; only
        // one-byte lines may stick out, as in the box 3 wide.
        for (const TextLayout::Line& line : h.lines())
            if (line.length > 1) {
                EXPECT_LE(line.width, c.boxWidth - 2 * TextField::kGutter + 1e-6) << c.what;
            }
    }
}

// A hex escape swallows any hex digits that follow it, so an accent directly before a digit or a
// letter from a to f needs the string literal split. The accents used here are followed by a space
// or by s, v or p, or end a word.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextShaperEdges,
    ::testing::Values(EdgeCase{"empty text", "", "Lato", 100, true},
                      EdgeCase{"a word longer than the box breaks inside", "Supercalifragilisticexpialidocious", "Lato", 60, true},
                      EdgeCase{"a long word after a short one", "Go Contact-Centre-Customer-Service-Operations now", "Comfortaa", 70, true},
                      EdgeCase{"a link path", "{careers_site}/Career-Paths/Sales-Account-Management", "Lato", 80, true},
                      EdgeCase{"runs of spaces", "Score   1200     Time  0:45", "Lato", 60, true},
                      EdgeCase{"closing line break", "Well done\n", "Lato", 200, true},
                      EdgeCase{"only line breaks", "\n\n", "Comfortaa", 200, false},
                      EdgeCase{"a face the fonts lack", "Leaderboard of the week", "DejaVu Sans", 90, true},
                      EdgeCase{"a box narrower than a letter", "Wide words", "Lato", 3, true},
                      EdgeCase{"accents", "Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9 na\xC3\xAFve co\xC3\xB6perate", "Lato", 70, true}));

namespace {

// A premultiplied ARGB picture of the field's text drawn by one engine at (gutter, gutter).
std::vector<std::uint8_t> picture(TextEngine& engine, const TextField& f, double scale, int& w, int& h) {
    // Rounded up so that a partly covered last column or row is kept. A box of 140 by 56 at scale
    // 1.5 gives 210 by 84 pixels; the size is handed back through w and h for the printed summary.
    w = static_cast<int>(std::ceil(f.boxWidth() * scale));
    h = static_cast<int>(std::ceil(f.boxHeight() * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Scaling the context leaves the layout and the gutter in field units, so the same layout
    // serves at any scale.
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.6);
    engine.draw(cr, engine.layout(f), TextField::kGutter, TextField::kGutter);
    cairo_destroy(cr);
    // Cairo may hold drawing back, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(s);
    std::vector<std::uint8_t> px;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Rows are copied one at a time, 4 bytes a pixel, to leave out any padding the stride adds.
    // The copy has to come before the surface is destroyed, since the surface owns the memory.
    for (int y = 0; y < h; ++y) px.insert(px.end(), data + y * stride, data + y * stride + 4 * w);
    cairo_surface_destroy(s);
    return px;
}

} // namespace

TEST(TextShaperPicture, ShortTextsDrawAlike) {
    struct Case {
        const char* text;
        const char* font;
        bool bold;
        TextAlign align;
        double scale;
    };
    const Case cases[] = {{"Play again", "Lato", false, TextAlign::Left, 1.0},
                          {"Leaderboard", "Comfortaa", true, TextAlign::Center, 2.0},
                          {"Score 1200\nTime 0:45", "Lato", true, TextAlign::Right, 1.5}};
    for (const Case& c : cases) {
        TextField f;
        f.setFont(c.font);
        f.setBold(c.bold);
        f.setSize(18);
        f.setAlign(c.align);
        f.setMultiline(true);
        f.setBox(140, 56);
        f.setText(c.text);
        int w = 0, h = 0;
        const std::vector<std::uint8_t> a = picture(pango(), f, c.scale, w, h);
        const std::vector<std::uint8_t> b = picture(harfbuzz(), f, c.scale, w, h);
        ASSERT_EQ(a.size(), b.size());
        double sum = 0;
        int inked = 0, largest = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int diff = std::abs(int(a[i]) - int(b[i]));
            sum += diff;
            largest = std::max(largest, diff);
            // On a little-endian machine the fourth byte of an ARGB32 pixel is its alpha, so this
            // counts the pixels that are more than half covered.
            if (i % 4 == 3 && a[i] > 128) ++inked;
        }
        // Blank pixels count too. At scale 1 the picture has 140 * 56 * 4 = 31360 bytes, so a mean
        // below 0.5 allows a summed difference of less than 15680.
        const double mean = sum / double(a.size());
        std::printf("picture \"%s\" %dx%d: mean absolute difference %.4f of 255 per channel, largest %d, %d inked pixels\n",
                    c.text, w, h, mean, largest, inked);
        EXPECT_GT(inked, 100) << c.text;  // something was drawn by the desktop engine
        // Over the whole text box; glyphs placed 1/1024 unit apart at most.
        EXPECT_LT(mean, 0.5) << c.text;
    }
}

TEST(TextShaperFonts, MissingFacesAndFoldersAreReportedAndStillLaidOut) {
    auto log = std::make_shared<RecordingOutput>();
    DiagnosticOutput::setCurrent(log);
    // A new engine, so that no message is held back because another test already caused it.
    TextEngine engine(std::make_unique<HarfBuzzShaper>());
    TextField f;
    f.setFont("No Such Face");
    f.setText("hello");
    // With the call below that reads the width, the absent face is laid out four times, yet it may
    // be logged only once.
    for (int i = 0; i < 3; ++i) engine.layout(f);
    const double fallback = engine.layout(f).width();
    f.setFont("Lato");
    const double lato = engine.layout(f).width();
    f.setFont("Comfortaa");
    const double comfortaa = engine.layout(f).width();
    DiagnosticOutput::setCurrent(nullptr);
    EXPECT_TRUE(fallback == lato || fallback == comfortaa) << fallback;
    EXPECT_EQ(std::count_if(log->lines.begin(), log->lines.end(),
                            [](const std::string& l) { return l.find("No Such Face") != std::string::npos; }),
              1);

    // No font files at all: lines keep a height and drawing draws nothing, without failing.
    HarfBuzzShaper bare;
    // The shaper is used without an engine around it, so the folder given here is the only one it
    // is told to load.
    EXPECT_TRUE(bare.loadFonts({"/nonexistent/fonts"}).empty());
    // The text is passed apart from the field: f still holds "hello" and was never set to
    // multiline, yet the break in this string must give two lines.
    const TextLayout layout = bare.layout(f, "hello\nworld");
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_GT(layout.lines()[0].height, 0);
    EXPECT_GT(layout.height(), layout.lines()[0].height);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(s);
    bare.draw(cr, layout, 2, 2);
    // A layout of another engine is not drawn by this one.
    bare.draw(cr, harfbuzz().layout(f), 2, 2);
    // A Cairo context keeps the first error it meets, so one check after both draws covers the
    // two.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// The web build has only the game's own font folder: the four shipped faces, here beside a
// file that is no font at all.
TEST(TextShaperFonts, TheGameFontFolderAloneGivesTheSameFacesToBothEngines) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvane-fonts-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* f : {"/usr/share/fonts/truetype/lato/Lato-Regular.ttf", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
                          "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf",
                          "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"})
        fs::copy_file(f, dir / fs::path(f).filename(), fs::copy_options::overwrite_existing);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // fonts are loaded.
    std::ofstream(dir / "Broken.ttf") << "not a font";

    PangoShaper p;
    HarfBuzzShaper h;
    const std::set<std::string> families{"Comfortaa", "Lato"};
    // Five files give two families: regular and bold share a family name, and the broken file adds
    // none without stopping the rest from loading.
    EXPECT_EQ(p.loadFonts({dir.string()}), families);
    EXPECT_EQ(h.loadFonts({dir.string()}), families);
    for (const char* font : {"Lato", "Comfortaa", "No Such Face"}) {
        for (bool bold : {false, true}) {
            TextField f;
            f.setFont(font);
            f.setBold(bold);
            f.setSize(15);
            f.setMultiline(true);
            f.setWordWrap(true);
            f.setBox(150, 100);
            const std::string text = "Tap the choir back into line before the song ends";
            const TextLayout a = p.layout(f, text);
            const TextLayout b = h.layout(f, text);
            ASSERT_EQ(a.lines().size(), b.lines().size()) << font << bold;
            EXPECT_NEAR(a.width(), b.width(), kUnits) << font << bold;
            EXPECT_NEAR(a.height(), b.height(), kUnits) << font << bold;
        }
    }
    fs::remove_all(dir);
}

namespace {

// Counts the layouts asked of it, by format.
class CountingShaper : public TextShaper {
public:
    // Holds a reference to the caller's list, so the record can still be read once the engine owns
    // the shaper. The list must outlive the engine, which is why the test declares it first.
    explicit CountingShaper(std::vector<std::tuple<std::string, bool, double>>& seen) : seen_(seen) {}
    // Reports both families as present without reading a file, so the test does not depend on
    // installed fonts.
    std::set<std::string> loadFonts(const std::vector<std::string>&) override { return {"Lato", "Comfortaa"}; }
    TextLayout layout(const TextField& field, const std::string&) override {
        seen_.emplace_back(field.font(), field.bold(), field.size());
        return {};
    }
    void draw(cairo_t*, const TextLayout&, double, double) override {}

private:
    std::vector<std::tuple<std::string, bool, double>>& seen_;
};

} // namespace

// Formats put in line are laid out one a call, except those laid out already or twice in line.
TEST(TextEngineAhead, LaysOutEachWaitingFormatOnceOneACall) {
    std::vector<std::tuple<std::string, bool, double>> seen;
    TextEngine engine(std::make_unique<CountingShaper>(seen));
    TextField field;
    field.setFont("Lato");
    field.setBold(true);
    field.setSize(15);
    field.setText("score");
    (void)engine.layout(field);
    // Puts four requests in line: one format already laid out by the call above, two new ones, and
    // a repeat of the first new one.
    engine.prepareAhead("Lato", true, 15);
    engine.prepareAhead("Comfortaa", true, 34);
    engine.prepareAhead("Lato", false, 13);
    engine.prepareAhead("Comfortaa", true, 34);
    // Passes over Lato bold 15 and lays out Comfortaa bold 34 in the same call; the next call
    // takes Lato regular 13.
    EXPECT_TRUE(engine.prepareNext());
    EXPECT_EQ(seen.size(), 2u);  // the format laid out already is passed over
    EXPECT_TRUE(engine.prepareNext());
    // Nothing but the repeated Comfortaa format could still be waiting, and it has been laid out,
    // so the call reports that no work was done.
    EXPECT_FALSE(engine.prepareNext());
    // The first entry comes from the direct layout, the other two from the prepared line in the
    // order they were put in.
    const std::vector<std::tuple<std::string, bool, double>> want{
        {"Lato", true, 15}, {"Comfortaa", true, 34}, {"Lato", false, 13}};
    EXPECT_EQ(seen, want);
}

