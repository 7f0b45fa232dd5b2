// The pieces of the report's HTML that every family's part is made of: unit and quantity names,
// rows of facts, cells of values, anchors.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/export_model.h"

namespace ombrix::inspection::report {

// A unit as people write it: "um" is "µm", "C" and "F" get their degree sign.
std::string UnitText(std::string_view unit);

// "Air temperature" for "air_temperature": the heading of a quantity.
std::string QuantityTitle(std::string_view name);

// The batch's name, escaped, or a stand-in when the gauge gave none.
std::string BatchTitle(const Batch& batch);

// The id of the nth batch's section ("batch-3"), for links from the overview.
std::string BatchAnchor(size_t index);

// The overview's cell naming a batch: a link to its section when it has one.
std::string BatchCell(size_t index, const Batch& batch, bool has_section);

// Appends what `append` writes to `out` when `out` then stays within `limit` bytes; else `out` is
// left as it was. True when appended.
bool AppendWithin(std::string& out, size_t limit, const std::function<void(std::string&)>& append);

// <tr><th>name</th><td>value</td></tr>; `value` is HTML-safe already.
void AppendFactRow(std::string& out, std::string_view name, std::string_view value);

// A right-aligned cell of a value text (trimmed, escaped), "—" when there is none. `stat` names it
// for readers of the page's data ("count", "min", ...), and may be empty.
void AppendValueCell(std::string& out, const ValueText& text, std::string_view stat = {});
// The same for a number the report computed.
void AppendNumberCell(std::string& out, std::string_view text, std::string_view stat = {});

// "" or "s": "1 reading", "2 readings".
std::string_view Plural(size_t count);

// A note that `count` values (of `what`: "reading", "test") are too large to draw and left out
// of the charts; nothing when there are none.
void AppendUndrawableNote(std::string& out, size_t count, std::string_view what);

// The overview's columns, as a <colgroup> of one <col> per class: the name, time, unit and
// verdict columns ("c-name", ...) take a set share of a printed page's width, the others (an
// empty class) share what is left. With them the printed overview is laid out to the page's
// width, however many columns it has, and a text too long for its column wraps inside it.
std::string OverviewColumns(const std::vector<std::string_view>& classes);

// An opening <figure> with its caption (HTML-safe), and its end.
void OpenFigure(std::string& out, std::string_view caption);
void CloseFigure(std::string& out);

}  // namespace ombrix::inspection::report
