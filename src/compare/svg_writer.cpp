#include "svg_writer.h"
#include "markup_text.h"

#include <cstdio>

namespace whetstone {
namespace svg {

std::string escaped(const std::string& text)
{
    return markup_text(text, 200);
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string start_tag(const char* name, Attributes attributes)
{
    std::string tag = std::string("<") + name;
    for (const Attribute& a : attributes)
        if (a.name) tag += std::string(" ") + a.name + "=\"" + a.value + "\"";
    return tag + ">";
}

// <name .../> on a line of its own.
void element(std::ostream& out, const char* name, Attributes attributes)
{
    std::string tag = start_tag(name, attributes);
    tag.insert(tag.size() - 1, "/");
    out << tag << "\n";
}

// <name ...>content</name> on a line of its own; `content` is markup, its
// text escaped by the caller.
void element(std::ostream& out, const char* name, Attributes attributes, const std::string& content)
{
    out << start_tag(name, attributes) << content << "</" << name << ">\n";
}

// A tooltip; `content` is markup.
std::string title(const std::string& content)
{
    return "<title>" + content + "</title>";
}

// A grid line or an axis, one pixel wide.
void rule(std::ostream& out, const Attribute& x1, const Attribute& y1, const Attribute& x2,
          const Attribute& y2, const char* colour)
{
    element(out, "line", {x1, y1, x2, y2, {"stroke", colour}, {"stroke-width", "1"}});
}

// The square of an item's colour, which tests and readers find by its id.
void swatch(std::ostream& out, size_t index, const Attribute& x, const Attribute& y, int size,
            const std::string& colour)
{
    element(out, "rect",
            {{"id", "swatch-" + std::to_string(index + 1)},
             x,
             y,
             {"width", size},
             {"height", size},
             {"fill", colour}});
}

// The document's start: its size, a white ground and the title.
void svg_start(std::ostream& out, int width, int height, const std::string& heading)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << start_tag("svg",
                     {{"xmlns", "http://www.w3.org/2000/svg"},
                      {"version", "1.1"},
                      {"width", width},
                      {"height", height},
                      {"viewBox", "0 0 " + std::to_string(width) + " " + std::to_string(height)},
                      {"font-family", "sans-serif"}})
        << "\n";
    element(out, "rect",
            {{"x", "0"}, {"y", "0"}, {"width", width}, {"height", height}, {"fill", "#ffffff"}});
    element(out, "text",
            {{"x", width / 2}, {"y", "30"}, {"font-size", "18"}, {"text-anchor", "middle"}},
            heading);
}

}  // namespace svg
}  // namespace whetstone
