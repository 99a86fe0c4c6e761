// The SVG the charts are written in: escaped text, elements with their
// attributes on a line each, and the page's start; and the page's geometry
// the charts share.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>

namespace whetstone {
namespace svg {

// Every chart's page.
const int title_height = 50;
const int note_height = 24;
const int bottom_margin = 10;
const int row_margin = 16;
const int swatch_size = 12;

// The one escaping of text the chart writes (markup_text, as the HTML
// page's): control characters made visible, XML's special characters as
// entities.
std::string escaped(const std::string& text);
// A number to a tenth.
std::string number(double value);

// An attribute as written: whole numbers as they are, others to a tenth.
// One without a name is left out.
struct Attribute {
    const char* name;
    std::string value;
    Attribute(const char* n, const std::string& v) : name(n), value(v) {}
    Attribute(const char* n, const char* v) : name(n), value(v) {}
    Attribute(const char* n, int v) : name(n), value(std::to_string(v)) {}
    Attribute(const char* n, size_t v) : name(n), value(std::to_string(v)) {}
    Attribute(const char* n, double v) : name(n), value(number(v)) {}
};
using Attributes = std::initializer_list<Attribute>;

std::string start_tag(const char* name, Attributes attributes);
// <name .../> on a line of its own.
void element(std::ostream& out, const char* name, Attributes attributes);
// <name ...>content</name> on a line of its own; `content` is markup, its
// text escaped by the caller.
void element(std::ostream& out, const char* name, Attributes attributes,
             const std::string& content);
// A tooltip; `content` is markup.
std::string title(const std::string& content);
// A grid line or an axis, one pixel wide.
void rule(std::ostream& out, const Attribute& x1, const Attribute& y1, const Attribute& x2,
          const Attribute& y2, const char* colour);
// The square of an item's colour, which tests and readers find by its id.
void swatch(std::ostream& out, size_t index, const Attribute& x, const Attribute& y, int size,
            const std::string& colour);
// The document's start: its size, a white ground and the title.
void svg_start(std::ostream& out, int width, int height, const std::string& heading);

}  // namespace svg
}  // namespace whetstone
