#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nubo/platform/display/DisplayObject.h"

namespace nubo {

enum class TextAlign { Left, Center, Right };
enum class TextFieldType { Dynamic, Input };

// A text box. The box is (0, 0, boxWidth, boxHeight) in local units; text is laid out inside a
// 2-unit gutter. Setting width or height resizes the box (the scale stays). Multi-line fields
// break at line breaks and, with word wrap, at the box width; when the text is taller than the
// box, scrollV (1-based first shown line) picks what shows, up to maxScrollV.
// Text is UTF-8. Measuring uses the shipped fonts only (see TextEngine).
class TextField : public DisplayObject {
public:
    static constexpr double kGutter = 2.0;

    TextField();

    const std::string& text() const { return text_; }
    // Text set by code is kept as given; restrict and maxChars limit typing only.
    void setText(std::string text);
    void appendText(std::string_view more);

    const std::string& font() const { return font_; }
    void setFont(std::string family);
    double size() const { return size_; }
    void setSize(double points);
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb);
    bool bold() const { return bold_; }
    void setBold(bool on);
    TextAlign align() const { return align_; }
    void setAlign(TextAlign align);
    // Extra space between lines, in units.
    double leading() const { return leading_; }
    void setLeading(double units);

    double boxWidth() const { return boxWidth_; }
    double boxHeight() const { return boxHeight_; }
    void setBox(double width, double height);
    double width() const override;
    double height() const override;
    void setWidth(double v) override;
    void setHeight(double v) override;

    bool multiline() const { return multiline_; }
    void setMultiline(bool on);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);

    // Size of the laid-out text (without gutters), in local units.
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    // Top of a line (0-based) within the laid-out text, and its height.
    double lineTop(int line) const;
    double lineHeight(int line) const;

    int scrollV() const;
    // Clamped to [1, maxScrollV].
    void setScrollV(int line);
    // The last value of scrollV that still fills the box; 1 when everything fits.
    int maxScrollV() const;
    // The last line (1-based) wholly shown at the current scroll.
    int bottomScrollV() const;
    // How far the text is moved up to show line scrollV at the top of the box.
    double scrollOffset() const;

    TextFieldType type() const { return type_; }
    void setType(TextFieldType type);
    bool isInput() const { return type_ == TextFieldType::Input; }
    // 0: no limit (counted in characters, not bytes).
    int maxChars() const { return maxChars_; }
    void setMaxChars(int n);
    // Allowed characters as ranges and single characters ("A-Za-z0-9"); empty allows all.
    const std::string& restrict() const { return restrict_; }
    void setRestrict(std::string allowed);
    bool hasFocus() const { return focused_; }
    // Typing into the field (only while focused and an input field): inserts at the end,
    // dropping disallowed characters and anything past maxChars.
    void typeText(std::string_view utf8);
    void deleteBackward();
    // Called after the text changed through typing.
    std::function<void(TextField&)> onChange;

    Rect contentBounds() const override { return {0, 0, boxWidth_, boxHeight_}; }
    bool hitTestContent(Point local) const override { return contentBounds().contains(local); }

    // Layout generation: moves whenever text or format changes (the renderer's layout cache).
    std::uint64_t layoutRevision() const { return layoutRevision_; }

private:
    friend class Stage;
    void setFocused(bool on);
    void formatChanged();
    void ensureLayout() const;
    bool allowed(char32_t c) const;

    std::string text_;
    std::string font_ = "Lato";
    double size_ = 12;
    std::uint32_t color_ = 0;
    bool bold_ = false;
    TextAlign align_ = TextAlign::Left;
    double leading_ = 0;
    double boxWidth_ = 100;
    double boxHeight_ = 100;
    bool multiline_ = false;
    bool wordWrap_ = false;
    int scrollV_ = 1;
    TextFieldType type_ = TextFieldType::Dynamic;
    int maxChars_ = 0;
    std::string restrict_;
    bool focused_ = false;
    std::uint64_t layoutRevision_ = 1;

    // Measured layout, rebuilt lazily.
    mutable bool layoutValid_ = false;
    mutable double textWidth_ = 0;
    mutable double textHeight_ = 0;
    mutable std::vector<double> lineTops_;
    mutable std::vector<double> lineHeights_;
};

} // namespace nubo
