#include "xmldoc/xmldoc.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace ombrix::xmldoc {

// The parsed document, plus a scratch document that holds shallow clones until replace_child puts
// them in place (pugixml has no nodes without a parent).
struct DocumentState {
    pugi::xml_document doc;
    pugi::xml_document scratch;
    // The text that `doc` was parsed in place from, when it was: its names and values point here.
    std::string parsed_text;
};

namespace {

// Fragment mode keeps text that stands outside the root element, so that the shape check below can
// refuse it; the doctype is skipped and no DTD entity is ever expanded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_fragment;

pugi::xml_node wrap(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

// Compared character by character: a name differs from a step within its first characters, and
// measuring it first would read it whole once for every child of every step.
bool name_is_text(const char* s, std::string_view name) {
    for (const char c : name) {
        // A step holding a NUL never matches: the name would end there.
        if (c == '\0' || *s != c) return false;
        ++s;
    }
    return *s == '\0';
}

bool name_is(pugi::xml_node n, std::string_view name) { return name_is_text(n.name(), name); }

bool has_nul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// name_is_text for a name known to hold no NUL: the text's own NUL ends the compare.
bool same_name(const char* s, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (s[i] != name[i]) return false;
    }
    return s[name.size()] == '\0';
}

// Whether a node handle names a node, without a call into pugixml (whose handles keep the node
// they name where a derived class can see it).
struct NodeHandle : pugi::xml_node {
    explicit NodeHandle(const pugi::xml_node& n) : pugi::xml_node(n) {}
    bool present() const { return _root != nullptr; }
};
bool present(const pugi::xml_node& n) { return NodeHandle(n).present(); }

// Strips the leading "./" steps so that "./a/b", "a/b" and "././a/b" all read as "a/b".
std::string_view normalise(std::string_view path) {
    while (path.substr(0, 2) == "./") path.remove_prefix(2);
    return path;
}

std::string_view first_step(std::string_view path, std::string_view& rest) {
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) {
        rest = {};
        return path;
    }
    rest = path.substr(slash + 1);
    return path.substr(0, slash);
}

// Depth-first over child steps: the first match in document order.
pugi::xml_node find_first(pugi::xml_node context, std::string_view path) {
    std::string_view rest;
    const std::string_view step = first_step(path, rest);
    if (step == ".") return rest.empty() ? context : find_first(context, rest);
    for (pugi::xml_node child = context.first_child(); child; child = child.next_sibling()) {
        if (!name_is(child, step) || child.type() != pugi::node_element) continue;
        if (rest.empty()) return child;
        if (pugi::xml_node found = find_first(child, rest)) return found;
    }
    return {};
}

void find_all(pugi::xml_node context, std::string_view path, DocumentState* doc,
              std::vector<Node>& out, Node (*make)(pugi::xml_node, DocumentState*)) {
    std::string_view rest;
    const std::string_view step = first_step(path, rest);
    if (step == ".") {
        if (rest.empty()) {
            out.push_back(make(context, doc));
        } else {
            find_all(context, rest, doc, out, make);
        }
        return;
    }
    for (pugi::xml_node child = context.first_child(); child; child = child.next_sibling()) {
        if (!name_is(child, step) || child.type() != pugi::node_element) continue;
        if (rest.empty()) {
            out.push_back(make(child, doc));
        } else {
            find_all(child, rest, doc, out, make);
        }
    }
}

// Iterative, so that a hostile document nested a million deep cannot exhaust the stack.
void append_descendant_text(pugi::xml_node root, std::string& out) {
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling()) n = n.parent();
        if (n == root) break;
        n = n.next_sibling();
    }
}

std::string text_of(pugi::xml_node n) {
    // Nearly every element holds a single text node: no joining needed.
    pugi::xml_node first = n.first_child();
    if (first && !first.next_sibling() &&
        (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return std::string(trim(first.value()));
    }
    std::string joined;
    append_descendant_text(n, joined);
    return std::string(trim(joined));
}

// Few attributes are compared pair by pair; an element with more gets a hash set of its names, so
// that the check stays linear in the document however many attributes one element carries.
constexpr size_t kPairwiseAttributes = 8;

bool has_repeated_attribute(pugi::xml_node n, std::vector<std::string_view>& names) {
    // Nearly every element has no attribute or one: nothing to compare.
    const pugi::xml_attribute first = n.first_attribute();
    if (!first || !first.next_attribute()) return false;
    names.clear();
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        names.emplace_back(a.name());
    }
    if (names.size() <= kPairwiseAttributes) {
        for (size_t i = 0; i < names.size(); ++i) {
            for (size_t j = i + 1; j < names.size(); ++j) {
                if (names[i] == names[j]) return true;
            }
        }
        return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (const std::string_view name : names) {
        if (!seen.insert(name).second) return true;
    }
    return false;
}

// Whether `root` or any element below it gives an attribute twice.
bool has_duplicate_attributes(pugi::xml_node root) {
    std::vector<std::string_view> names;
    for (pugi::xml_node n = root; n;) {
        if (has_repeated_attribute(n, names)) return true;
        // Iterative pre-order walk: documents can be deep, the stack is not.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling() && n != root) n = n.parent();
        if (!n || n == root) break;
        n = n.next_sibling();
    }
    return false;
}

// pugixml accepts some inputs that are not documents (several root elements, text beside the
// root, an attribute given twice); a well-formed document has exactly one element at its top.
// The attributes are left to the caller when it takes them on.
const char* document_shape_error(const pugi::xml_document& doc, AttributeCheck check) {
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
            case pugi::node_element:
                ++elements;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                return "text outside the root element";
            default:
                break;
        }
    }
    if (elements == 0) return "no root element";
    if (elements > 1) return "more than one root element";
    if (check == AttributeCheck::OnLoad && has_duplicate_attributes(doc.document_element())) {
        return "an attribute given twice";
    }
    return nullptr;
}

constexpr int kMaxIndentedDepth = 64;

// Depth of the deepest node, counted up to `limit`.
int max_depth(pugi::xml_node root, int limit) {
    int depth = 0, deepest = 0;
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.first_child()) {
            n = n.first_child();
            deepest = std::max(deepest, ++depth);
            if (deepest >= limit) return deepest;
            continue;
        }
        while (n != root && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == root) break;
        n = n.next_sibling();
    }
    return deepest;
}

}  // namespace

// ---- Node -------------------------------------------------------------------------------------

bool Node::is_element() const { return wrap(node_).type() == pugi::node_element; }

bool Node::is_text() const {
    const auto t = wrap(node_).type();
    return t == pugi::node_pcdata || t == pugi::node_cdata;
}

Node Node::select_single(std::string_view path) const {
    if (!node_) return {};
    pugi::xml_node found = find_first(wrap(node_), normalise(path));
    return found ? Node(found.internal_object(), doc_) : Node();
}

std::vector<Node> Node::select_nodes(std::string_view path) const {
    std::vector<Node> out;
    if (!node_) return out;
    find_all(wrap(node_), normalise(path), doc_, out, [](pugi::xml_node n, DocumentState* d) {
        return Node(n.internal_object(), d);
    });
    return out;
}

std::string Node::text() const {
    if (!node_) return {};
    const pugi::xml_node n = wrap(node_);
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        return std::string(trim(n.value()));
    }
    return text_of(n);
}

bool Node::set_text(std::string_view text) const {
    pugi::xml_node n = wrap(node_);
    if (n.type() != pugi::node_element) return false;
    // An element that holds one text node already keeps that node with the new text: the same
    // element as after the replacement, without freeing one node and making another.
    pugi::xml_node only = n.first_child();
    if (!text.empty() && only && !only.next_sibling() && only.type() == pugi::node_pcdata) {
        return only.set_value(text.data(), text.size());
    }
    while (pugi::xml_node child = n.first_child()) n.remove_child(child);
    if (text.empty()) return true;
    return n.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

std::optional<std::string> Node::typed_value() const {
    if (!node_) return std::nullopt;
    if (is_text()) return std::string(wrap(node_).value());
    if (is_element()) return text();
    return std::nullopt;
}

Node Node::first_child() const {
    if (!node_) return {};
    pugi::xml_node child = wrap(node_).first_child();
    return child ? Node(child.internal_object(), doc_) : Node();
}

Node Node::next_sibling() const {
    if (!node_) return {};
    pugi::xml_node next = wrap(node_).next_sibling();
    return next ? Node(next.internal_object(), doc_) : Node();
}

std::string Node::name() const {
    const pugi::xml_node n = wrap(node_);
    switch (n.type()) {
        case pugi::node_element:
            return std::string(n.name());
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_comment:
            return "#comment";
        case pugi::node_document:
            return "#document";
        default:
            return std::string(n.name());
    }
}

std::optional<std::string> Node::value() const {
    const pugi::xml_node n = wrap(node_);
    switch (n.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            return std::string(n.value());
        default:
            return std::nullopt;
    }
}

std::vector<Attribute> Node::attributes() const {
    std::vector<Attribute> out;
    if (!is_element()) return out;
    for (pugi::xml_attribute a : wrap(node_).attributes()) {
        out.push_back({std::string(a.name()), std::string(a.value())});
    }
    return out;
}

std::optional<Attribute> Node::first_attribute() const {
    if (!is_element()) return std::nullopt;
    const pugi::xml_attribute a = wrap(node_).first_attribute();
    if (!a) return std::nullopt;
    return Attribute{std::string(a.name()), std::string(a.value())};
}

std::optional<std::string> Node::attribute(std::string_view name) const {
    if (!is_element()) return std::nullopt;
    for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute()) {
        if (name == a.name()) return std::string(a.value());
    }
    return std::nullopt;
}

bool Node::is_element_named(std::string_view name) const {
    const pugi::xml_node n = wrap(node_);
    return n.type() == pugi::node_element && name_is(n, name);
}

const char* Node::attribute_text(std::string_view name) const {
    if (!is_element()) return nullptr;
    for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute()) {
        if (name == a.name()) return a.value();
    }
    return nullptr;
}

const char* Node::single_text() const {
    const pugi::xml_node n = wrap(node_);
    if (n.type() != pugi::node_element) return nullptr;
    const pugi::xml_node first = n.first_child();
    if (!first) return "";
    if (first.next_sibling()) return nullptr;
    const auto type = first.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata ? first.value() : nullptr;
}

bool Node::has_repeated_attribute() const {
    if (!is_element()) return false;
    std::vector<std::string_view> names;
    return xmldoc::has_repeated_attribute(wrap(node_), names);
}

bool Node::subtree_has_repeated_attribute() const {
    return node_ && has_duplicate_attributes(wrap(node_));
}

bool Node::read_children_checked(std::string_view name, std::string_view attribute,
                                 std::span<const char* const> children,
                                 std::vector<const char*>& texts,
                                 std::deque<std::string>& joined) const {
    const pugi::xml_node n = wrap(node_);
    if (n.type() != pugi::node_element) return true;
    // Names holding a NUL never match (a name ends there), which spares the compares below from
    // looking for one.
    if (has_nul(name) || has_nul(attribute)) return !has_duplicate_attributes(n);
    std::vector<std::string_view> names;
    const size_t fields = 1 + children.size();
    // A million readings pass here, each a couple of dozen calls into pugixml; what follows keeps
    // them few. Documents hold elements and texts only (no comments, instructions or declarations
    // are kept): a text's name is empty, and it has no attributes and no children; an element's
    // value and an attribute's name are never empty, nor is a text's value but for an empty CDATA
    // section.
    for (pugi::xml_node child = n.first_child(); present(child); child = child.next_sibling()) {
        if (!same_name(child.name(), name)) {
            if (has_duplicate_attributes(child)) return false;
            continue;
        }
        const size_t at = texts.size();
        for (size_t i = 0; i < fields; ++i) texts.push_back(nullptr);
        pugi::xml_attribute a = child.first_attribute();
        const char* attribute_name = a.name();
        if (*attribute_name) {
            if (*a.next_attribute().name() && xmldoc::has_repeated_attribute(child, names)) {
                return false;
            }
            while (!same_name(attribute_name, attribute)) {
                a = a.next_attribute();
                attribute_name = a.name();
                if (!*attribute_name) break;
            }
            if (*attribute_name) texts[at] = a.value();
        }
        for (pugi::xml_node c = child.first_child(); present(c); c = c.next_sibling()) {
            const char* element = c.name();
            if (!*element) continue;  // a text
            const pugi::xml_attribute first = c.first_attribute();
            if (*first.name() && *first.next_attribute().name() &&
                xmldoc::has_repeated_attribute(c, names)) {
                return false;
            }
            const pugi::xml_node inside = c.first_child();
            const char* text = nullptr;
            if (!present(inside)) {
                text = "";
            } else if (const char* value = inside.value(); *value && !present(inside.next_sibling())) {
                text = value;
            } else if (has_duplicate_attributes(c)) {
                return false;
            }
            for (size_t k = 0; k < children.size(); ++k) {
                // The first element of each name, as select_single finds it.
                const char*& slot = texts[at + 1 + k];
                if (slot || !same_name(element, children[k])) continue;
                slot = text ? text : joined.emplace_back(text_of(c)).c_str();
                break;
            }
        }
    }
    return true;
}

Node Node::clone_shallow() const {
    if (!node_ || !doc_) return {};
    const pugi::xml_node n = wrap(node_);
    if (n.type() == pugi::node_document) return {};
    pugi::xml_node copy = doc_->scratch.append_child(n.type());
    if (!copy) return {};
    copy.set_name(n.name());
    if (n.type() == pugi::node_element) {
        for (pugi::xml_attribute a : n.attributes()) copy.append_copy(a);
    } else {
        copy.set_value(n.value());
    }
    return Node(copy.internal_object(), doc_);
}

bool Node::replace_child(Node replacement, Node old_child) const {
    if (!node_ || !replacement || !old_child || replacement == old_child) return false;
    pugi::xml_node parent = wrap(node_);
    pugi::xml_node old_node = wrap(old_child.node_);
    pugi::xml_node new_node = wrap(replacement.node_);
    if (old_node.parent() != parent) return false;
    const bool from_scratch = doc_ && new_node.root() == doc_->scratch.root();
    if (from_scratch) {
        if (!parent.insert_copy_before(new_node, old_node)) return false;
        doc_->scratch.remove_child(new_node);
    } else {
        if (!parent.insert_move_before(new_node, old_node)) return false;
    }
    return parent.remove_child(old_node);
}

// ---- Document ---------------------------------------------------------------------------------

Document::Document() : state_(std::make_unique<DocumentState>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

LoadResult Document::finish_load(bool parsed, const char* description, std::ptrdiff_t offset,
                                 AttributeCheck check) {
    LoadResult result;
    if (!parsed) {
        result.error = std::string(description) + " at offset " + std::to_string(offset);
    } else if (const char* shape = document_shape_error(state_->doc, check)) {
        result.error = shape;
    } else {
        result.ok = true;
    }
    if (!result.ok) state_->doc.reset();
    state_->scratch.reset();
    return result;
}

LoadResult Document::load_file(const std::filesystem::path& path, AttributeCheck check) {
    const pugi::xml_parse_result r = state_->doc.load_file(path.c_str(), kParseOptions);
    std::string().swap(state_->parsed_text);
    return finish_load(static_cast<bool>(r), r.description(), r.offset, check);
}

LoadResult Document::load_text(std::string_view utf8_text) {
    const pugi::xml_parse_result r = state_->doc.load_buffer(utf8_text.data(), utf8_text.size(),
                                                             kParseOptions, pugi::encoding_utf8);
    std::string().swap(state_->parsed_text);
    return finish_load(static_cast<bool>(r), r.description(), r.offset);
}

LoadResult Document::load_narrow_text(std::string_view narrow_text) {
    // The converted text is a copy of our own already: it is parsed where it stands rather than
    // copied once more into the parser's buffer.
    state_->doc.reset();
    state_->parsed_text = platform::utf8_from_narrow(narrow_text);
    std::string& text = state_->parsed_text;
    const pugi::xml_parse_result r = state_->doc.load_buffer_inplace(
        text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    LoadResult result = finish_load(static_cast<bool>(r), r.description(), r.offset);
    if (!result) std::string().swap(text);
    return result;
}

namespace {

// pugixml hands its output on in blocks of a few kilobytes; each goes straight to `sink`.
template <typename Sink>
struct ForwardingWriter : pugi::xml_writer {
    explicit ForwardingWriter(Sink& s) : sink(s) {}
    void write(const void* data, size_t size) override {
        sink(std::string_view(static_cast<const char*>(data), size));
    }
    Sink& sink;
};

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

template <typename Sink>
void save_to(const pugi::xml_document& doc, Sink& sink) {
    sink(kDeclaration);
    // Indented for the people who open saved downloads, unless the document is so deep that the
    // indentation alone would outgrow the content.
    const unsigned layout =
        max_depth(doc, kMaxIndentedDepth) < kMaxIndentedDepth ? pugi::format_indent : pugi::format_raw;
    ForwardingWriter<Sink> writer(sink);
    doc.save(writer, "\t", layout | pugi::format_no_declaration, pugi::encoding_utf8);
}

}  // namespace

std::string Document::save_to_string() const {
    std::string bytes;
    const auto append = [&bytes](std::string_view piece) { bytes.append(piece); };
    save_to(state_->doc, append);
    return bytes;
}

bool Document::save_file(const std::filesystem::path& path, std::string* error) const {
    // Written while it is made: a saved download is never held in memory a second time.
    return platform::replace_file_contents(
        path,
        [this](const platform::ByteSink& sink) {
            bool ok = true;
            const auto write = [&](std::string_view piece) { ok = ok && sink(piece); };
            save_to(state_->doc, write);
        },
        error);
}

Node Document::root() const { return Node(state_->doc.internal_object(), state_.get()); }

}  // namespace ombrix::xmldoc
