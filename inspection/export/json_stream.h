// A JSON document written as it is made, in exactly the layout that nlohmann-json's dump(2) gives
// a tree of the same values (two blanks per level, "key": value, empty containers as {} and [],
// texts that are not UTF-8 repaired with U+FFFD), so that the export stays byte for byte what it
// was when it was built as a tree first. Small parts may still be given as a tree (Value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspection/export/chunked_output.h"

namespace ombrix::inspection {

class JsonStream {
public:
    explicit JsonStream(ChunkedOutput& out) : out_(out) {}

    // Containers; inside an object every value follows a Key.
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view text);
    void Integer(int64_t value);
    // Not finite: null, as nlohmann-json writes it.
    void Double(double value);
    void Bool(bool value);
    void Null();
    // A value given as a tree, written at the current depth.
    void Value(const nlohmann::ordered_json& value);
    // The end of the document: a line end.
    void End();

private:
    struct Level {
        bool empty = true;
    };
    // Before a value: in an array, the separator and the line of the item.
    void BeforeValue();
    void NewLine();
    // A container's bracket, and the layout of its end: "{}" when nothing is in it.
    void Open(char bracket);
    void Close(char bracket);
    // A text between quotes, escaped as nlohmann-json escapes it.
    void Quoted(std::string_view text);

    ChunkedOutput& out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    std::string scratch_;
};

// A finite double as a JSON number: the shortest digits that read back as it, laid out as
// nlohmann-json's serializer lays out a double ("1.5", "120.0", "0.0001", "1e-05", "1.5e+20").
std::string JsonNumberText(double value);

}  // namespace ombrix::inspection
