// The XML document facility shared by the library and folderize.
//
// A small document object model over pugixml, shaped after the operations both programs need:
// load a file or a text, select child elements by a path of child steps, read and replace element
// texts, walk attributes, clone an element shallowly and put the clone in place of another, save.
//
// Texts crossing this interface are UTF-8, on every platform, so that no character of a document is
// lost on its way through. Gauges speak narrow text (the ANSI code page on Windows): load_narrow_text
// converts such a text on its way into the parser. Doctype declarations are skipped and no entity
// beyond the five predefined ones and character references is ever expanded, so a document can
// neither fetch nor blow up anything.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace ombrix::xmldoc {

struct DocumentState;

struct Attribute {
    std::string name;
    std::string value;
};

// A node of a document: the document itself, an element, or a text node. An empty Node (false)
// stands for "nothing found"; every operation on it is harmless. A Node stays valid while its
// Document lives and the node is part of it.
class Node {
public:
    Node() = default;

    explicit operator bool() const noexcept { return node_ != nullptr; }
    bool is_element() const;
    bool is_text() const;  // a text or CDATA node

    // Path of child steps: "name", "./name", "./a/b". The first match in document order, as
    // selectSingleNode would give it; empty when nothing matches.
    Node select_single(std::string_view path) const;
    // Every match in document order.
    std::vector<Node> select_nodes(std::string_view path) const;

    // The text content of an element (all its descendant texts joined) with leading and trailing
    // white space removed. Empty for an empty Node.
    std::string text() const;
    // Replaces the element's children by one text node holding `text`. False on an empty Node or
    // a node that is not an element.
    bool set_text(std::string_view text) const;
    // The typed value: for an element (no data types are declared) its text(); for a text node or
    // attribute its raw value. Empty optional for an empty Node.
    std::optional<std::string> typed_value() const;

    Node first_child() const;
    Node next_sibling() const;
    // Element name; "#text", "#cdata-section", "#comment" or "#document" for the other kinds.
    std::string name() const;
    // Raw value of a text node (no white space removed); no value for elements and the document.
    std::optional<std::string> value() const;

    // Attributes of an element in document order (none for other nodes).
    std::vector<Attribute> attributes() const;
    std::optional<Attribute> first_attribute() const;
    // The value of the element's first attribute of that name, wherever it stands.
    std::optional<std::string> attribute(std::string_view name) const;

    // Views for a walk that reads much and copies little. What they point to lives as long as the
    // document and is NUL-terminated.
    //
    // Whether this is an element named `name`.
    bool is_element_named(std::string_view name) const;
    // The value of the element's first attribute of that name, as the document holds it; null
    // without one.
    const char* attribute_text(std::string_view name) const;
    // The text of an element that holds at most one text node, before white space is removed (""
    // for an empty element); null for any other node (several children, child elements: ask
    // text()).
    const char* single_text() const;
    // Whether this element gives an attribute name twice.
    bool has_repeated_attribute() const;
    // Whether this node or any element below it gives an attribute name twice.
    bool subtree_has_repeated_attribute() const;
    // This element's share of a walk that checks and reads a whole document, in one pass over its
    // children: false when an element among or below them gives an attribute twice (this
    // element's own attributes are the caller's to check). Otherwise, for each child element
    // named `name`, in document order, 1 + children.size() texts are appended to `texts`: the
    // value of its first attribute named `attribute`, then the text (as single_text() has it) of
    // its first child element named children[k]; null where there is none. A text made of
    // several nodes is joined into a string of `joined`.
    bool read_children_checked(std::string_view name, std::string_view attribute,
                               std::span<const char* const> children,
                               std::vector<const char*>& texts,
                               std::deque<std::string>& joined) const;

    // A copy of this element with its name and attributes but without children. The copy belongs
    // to the same document but to no parent until it is given to replace_child.
    Node clone_shallow() const;
    // Puts `replacement` in the place of `old_child`, a child of this node. A clone made by
    // clone_shallow is consumed by this call. False when `old_child` is not a child of this node.
    bool replace_child(Node replacement, Node old_child) const;

    friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_; }

private:
    friend class Document;
    Node(pugi::xml_node_struct* node, DocumentState* doc) : node_(node), doc_(doc) {}

    pugi::xml_node_struct* node_ = nullptr;
    DocumentState* doc_ = nullptr;
};

// Whether a load checks that no element gives an attribute twice (which makes a text not
// well-formed XML). A caller that walks every element of the document anyway may take that on
// itself (Node::has_repeated_attribute, Node::subtree_has_repeated_attribute), sparing a walk;
// until it has checked the whole document, it must not act on it.
enum class AttributeCheck {
    OnLoad,
    ByCaller,
};

struct LoadResult {
    bool ok = false;
    std::string error;  // the parser's description and the byte offset, when !ok
    explicit operator bool() const { return ok; }
};

class Document {
public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loading replaces whatever the document held. A text that is not well-formed XML (including
    // one with no root element or more than one) fails and leaves the document empty.
    LoadResult load_file(const std::filesystem::path& path,
                         AttributeCheck check = AttributeCheck::OnLoad);
    LoadResult load_text(std::string_view utf8_text);
    // A text in the process's narrow encoding (what a gauge sends).
    LoadResult load_narrow_text(std::string_view narrow_text);

    // Writes the document as UTF-8 with an XML declaration. The file is replaced as a whole or not
    // at all. False, with the reason in `error`, when it cannot be written.
    bool save_file(const std::filesystem::path& path, std::string* error = nullptr) const;
    // The document's bytes as save_file writes them.
    std::string save_to_string() const;

    // The document node: select_single("download") on it finds the root element.
    Node root() const;

private:
    LoadResult finish_load(bool parsed, const char* description, std::ptrdiff_t offset,
                           AttributeCheck check = AttributeCheck::OnLoad);

    std::unique_ptr<DocumentState> state_;
};

}  // namespace ombrix::xmldoc
