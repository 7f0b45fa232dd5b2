#include "inspection/export/json_stream.h"

#include <array>
#include <charconv>
#include <cmath>

namespace ombrix::inspection {

namespace {

constexpr int kIndent = 2;

// A text nlohmann-json writes as it is between quotes: printable ASCII without quote or
// backslash. Everything else goes through its own escaping, so that control characters and bytes
// that are not UTF-8 come out as it writes them.
bool IsPlain(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

std::string DumpOf(const nlohmann::ordered_json& value) {
    return value.dump(kIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void JsonStream::NewLine() {
    out_.Append('\n');
    out_.Append(std::string(levels_.size() * kIndent, ' '));
}

void JsonStream::BeforeValue() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().empty) out_.Append(',');
    levels_.back().empty = false;
    NewLine();
}

void JsonStream::Key(std::string_view key) {
    if (!levels_.back().empty) out_.Append(',');
    levels_.back().empty = false;
    NewLine();
    Quoted(key);
    out_.Append(": ");
    after_key_ = true;
}

void JsonStream::Open(char bracket) {
    BeforeValue();
    out_.Append(bracket);
    levels_.push_back(Level{});
}

void JsonStream::Close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) NewLine();
    out_.Append(bracket);
}

void JsonStream::BeginObject() { Open('{'); }
void JsonStream::EndObject() { Close('}'); }
void JsonStream::BeginArray() { Open('['); }
void JsonStream::EndArray() { Close(']'); }

void JsonStream::String(std::string_view text) {
    BeforeValue();
    Quoted(text);
}

void JsonStream::Quoted(std::string_view text) {
    if (IsPlain(text)) {
        out_.Append('"');
        out_.Append(text);
        out_.Append('"');
    } else {
        out_.Append(DumpOf(nlohmann::ordered_json(std::string(text))));
    }
}

void JsonStream::Integer(int64_t value) {
    BeforeValue();
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.Append(std::string_view(text, static_cast<size_t>(end - text)));
}

void JsonStream::Double(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        out_.Append("null");
        return;
    }
    out_.Append(JsonNumberText(value));
}

std::string JsonNumberText(double value) {
    // The shortest digits that read back as `value`, laid out as nlohmann-json's serializer lays
    // out a double (so that streamed and whole documents agree byte for byte): plain decimals
    // while the point stands within 15 places left or 4 places right of the digits, with ".0" on
    // a whole number; "d.ddde+NN" beyond.
    std::array<char, 64> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::scientific);
    if (ec != std::errc()) return "null";
    std::string_view scientific(text.data(), static_cast<size_t>(end - text.data()));
    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const size_t e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e + 1);
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    // The value is 0.digits x 10^n.
    const int length = static_cast<int>(digits.size());
    const int n = exponent + 1;
    constexpr int kMinExponent = -4, kMaxExponent = 15;
    if (length <= n && n <= kMaxExponent) {
        out += digits + std::string(static_cast<size_t>(n - length), '0') + ".0";
    } else if (0 < n && n <= kMaxExponent) {
        out += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (kMinExponent < n && n <= 0) {
        out += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1) out += "." + digits.substr(1);
        const int shown = n - 1;
        out += shown < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
        out += (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    return out;
}

void JsonStream::Bool(bool value) {
    BeforeValue();
    out_.Append(value ? "true" : "false");
}

void JsonStream::Null() {
    BeforeValue();
    out_.Append("null");
}

void JsonStream::Value(const nlohmann::ordered_json& value) {
    BeforeValue();
    const std::string text = DumpOf(value);
    // Texts inside hold no raw line end (JSON escapes it): every line end is the layout's.
    const std::string indent(levels_.size() * kIndent, ' ');
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        out_.Append(std::string_view(text).substr(from, at + 1 - from));
        out_.Append(indent);
        from = at + 1;
    }
    out_.Append(std::string_view(text).substr(from));
}

void JsonStream::End() { out_.Append('\n'); }

}  // namespace ombrix::inspection
