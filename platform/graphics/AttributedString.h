#pragma once
// Text with attributes over ranges: runs of a font, a foreground colour and any other named value.
// Ranges and indexes count UTF-16 units, as the design's text does; the text itself is UTF-8.
//
//   gfx::AttributedString title;
//   title.append("3", {{gfx::kFontAttribute, medium}, {gfx::kForegroundColorAttribute, tint}});
//   title.append(" Pilot", {{gfx::kFontAttribute, light}, {gfx::kForegroundColorAttribute, white}});
//   title.runs().size();  // 2
//
// Adjacent runs with equal attributes are merged, so runs() always answers the fewest runs.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"

namespace gfx {

inline constexpr const char* kFontAttribute = "font";                        // Font
inline constexpr const char* kForegroundColorAttribute = "foregroundColor";  // Color
inline constexpr const char* kBackgroundColorAttribute = "backgroundColor";  // Color
inline constexpr const char* kBaselineOffsetAttribute = "baselineOffset";    // double, points up
inline constexpr const char* kKernAttribute = "kern";                        // double, points
inline constexpr const char* kUnderlineStyleAttribute = "underlineStyle";    // long long, 0 = none
inline constexpr const char* kLinkAttribute = "link";                        // std::string

using AttributeValue = std::variant<Font, Color, double, long long, bool, std::string>;
using Attributes = std::map<std::string, AttributeValue, std::less<>>;

// A range of UTF-16 units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    std::size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

class AttributedString {
  public:
    struct Run {
        std::string text;
        TextRange range;
        Attributes attributes;
    };

    // Special members out of line: inline ones instantiate the attribute map's tree and variant in
    // every file that copies or destroys a string or an object holding one.
    AttributedString();
    explicit AttributedString(std::string text);
    explicit AttributedString(std::string text, Attributes attributes);
    AttributedString(const AttributedString&);
    AttributedString(AttributedString&&) noexcept;
    AttributedString& operator=(const AttributedString&);
    AttributedString& operator=(AttributedString&&) noexcept;
    ~AttributedString();

    const std::string& string() const { return string_; }
    std::size_t length() const { return length_; }  // UTF-16 units
    bool empty() const { return length_ == 0; }
    std::vector<Run> runs() const;

    // The attributes at a UTF-16 index (empty past the end) and, when asked, the run's range.
    const Attributes& attributesAt(std::size_t index, TextRange* effectiveRange = nullptr) const;
    const AttributeValue* attributeAt(std::string_view name, std::size_t index) const;
    std::optional<Font> fontAt(std::size_t index) const;
    std::optional<Color> foregroundColorAt(std::size_t index) const;

    void append(const AttributedString& other);
    void append(std::string text);
    void append(std::string text, Attributes attributes);
    // Ranges reaching past the end are cut at the end; an index inside a surrogate pair moves to
    // the pair's start.
    void setAttributes(const Attributes& attributes, TextRange range);
    void addAttribute(const std::string& name, AttributeValue value, TextRange range);
    void addAttributes(const Attributes& attributes, TextRange range);
    void removeAttribute(std::string_view name, TextRange range);
    // The new text takes the attributes of the first replaced character, else of the one before.
    void replaceCharacters(TextRange range, std::string text);
    AttributedString substring(TextRange range) const;

    // "Pilot{font = HelveticaNeue-Light 30; foregroundColor = #FFFFFF}" per run.
    std::string description() const;

    bool operator==(const AttributedString& other) const;

  private:
    struct Segment {
        std::string text;
        std::size_t units = 0;
        Attributes attributes;
    };

    // Splits so that a segment starts at `index`; answers that segment's position.
    std::size_t splitAt(std::size_t index);
    TextRange clamp(TextRange range) const;
    void coalesce();
    void rebuild();

    std::vector<Segment> segments_;
    std::string string_;
    std::size_t length_ = 0;
};

std::string toString(const AttributeValue& value);

}  // namespace gfx
