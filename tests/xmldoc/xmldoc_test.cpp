/*
 * Covers the XML wrapper from loading through selecting and editing to saving. A Document parses
 * text or a file, and root() gives the node above the document element, from which child paths
 * lead to further nodes. Nodes show their content in two forms: text() joins and trims what lies
 * below an element, while value() is the raw content of a text node. Edits made through nodes show
 * up in what the Document saves. The last tests load very deep and very wide documents, where
 * recursion or comparing every pair would not do.
 */
#include "xmldoc/xmldoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The tests rely on its details: padded values, readings split over two groups, a reading without
// attributes, mixed content in the note and a second batch without any reading.
constexpr const char* kDownload = R"(<?xml version="1.0"?>
<download>
  <gage_sn>123456</gage_sn>
  <batch id="1">
    <batch_name> B1 </batch_name>
    <readings>
      <reading index="0"><value> 1.25</value></reading>
      <reading index="1" extra="x"><value>2.5</value></reading>
    </readings>
    <readings>
      <reading><value>3</value></reading>
    </readings>
  </batch>
  <note>before <b>bold</b> after</note>
  <batch id="2"><readings><nothing/></readings></batch>
</download>)";

// A failed load is recorded but the Document is still returned, so the caller's own checks run on
// it as well.
ombrix::xmldoc::Document load(const char* text) {
    ombrix::xmldoc::Document doc;
    EXPECT_TRUE(doc.load_text(text)) << text;
    return doc;
}

// Joins the texts with "|", so one string shows both content and order. No nodes and a single
// empty text both give "", which is why callers compare the count too.
std::string texts(const std::vector<ombrix::xmldoc::Node>& nodes) {
    std::string out;
    for (const auto& n : nodes) out += (out.empty() ? "" : "|") + n.text();
    return out;
}

TEST(XmlDocSelect, ChildPathsMatchInDocumentOrder) {
    const auto doc = load(kDownload);
    const auto root = doc.root().select_single("download");
    ASSERT_TRUE(root);
    ASSERT_EQ(root.name(), "download");

    struct Case {
        const char* path;
        size_t count;
        const char* joined;
    };
    const auto batch = root.select_single("./batch");
    // The path "." selects the batch itself. Its text joins " B1 ", " 1.25", "2.5" and "3" and is
    // trimmed only at the outer ends, which leaves two spaces after B1. The line breaks between
    // the elements do not count as text.
    for (const Case& c : {
             Case{"./readings/reading", 3, "1.25|2.5|3"},
             Case{"readings/reading/value", 3, "1.25|2.5|3"},
             Case{"batch_name", 1, "B1"},
             Case{"./missing", 0, ""},
             Case{"./readings/missing", 0, ""},
             Case{".", 1, "B1  1.252.53"},
         }) {
        const auto nodes = batch.select_nodes(c.path);
        EXPECT_EQ(nodes.size(), c.count) << c.path;
        EXPECT_EQ(texts(nodes), c.joined) << c.path;
        // A single select gives the first of the same list.
        const auto single = batch.select_single(c.path);
        // A select without a match gives an empty node, which converts to false.
        EXPECT_EQ(static_cast<bool>(single), c.count > 0) << c.path;
        if (c.count > 0) {
            EXPECT_TRUE(single == nodes.front()) << c.path;
        }
    }
    EXPECT_EQ(root.select_nodes("./batch").size(), 2u);
    EXPECT_EQ(root.select_nodes("./batch")[1].first_attribute()->value, "2");
    // Only children are selected, never deeper descendants.
    EXPECT_FALSE(root.select_single("reading"));
    // An empty node can be searched too and gives nothing, so selects can be chained without a
    // check between them.
    EXPECT_FALSE(ombrix::xmldoc::Node().select_single("download"));
    EXPECT_TRUE(ombrix::xmldoc::Node().select_nodes("x").empty());
}

TEST(XmlDocText, ElementTextIsTrimmedTextNodeValueIsRaw) {
    const auto doc = load(kDownload);
    const auto root = doc.root().select_single("download");
    const auto value = root.select_single("./batch/readings/reading/value");
    EXPECT_EQ(value.text(), "1.25");
    EXPECT_EQ(*value.typed_value(), "1.25");
    const auto text_node = value.first_child();
    ASSERT_TRUE(text_node.is_text());
    EXPECT_EQ(text_node.name(), "#text");
    EXPECT_EQ(*text_node.value(), " 1.25");
    // An element has no value of its own; its characters belong to the text node below it.
    EXPECT_FALSE(value.value().has_value());
    // Mixed content joins every descendant text.
    EXPECT_EQ(root.select_single("note").text(), "before bold after");

    // &amp;amp; and &amp;#65; become "&" and "A", and the CDATA section gives "<z>" as plain
    // characters, not as an element. All of it joins into one text before the ends are trimmed.
    const auto entities = load("<a>  x &amp; y &#65; <![CDATA[<z>]]>\n</a>");
    EXPECT_EQ(entities.root().select_single("a").text(), "x & y A <z>");
    // The temporary Document lives until the end of the full expression, so the node is read
    // before its document is destroyed.
    EXPECT_EQ(load("<a><b/></a>").root().select_single("a/b").text(), "");
    EXPECT_FALSE(load("<a><b/></a>").root().select_single("a/b").first_child());
}

TEST(XmlDocAttributes, InDocumentOrder) {
    const auto doc = load(kDownload);
    const auto readings = doc.root().select_nodes("download/batch/readings/reading");
    ASSERT_EQ(readings.size(), 3u);
    const auto attrs = readings[1].attributes();
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].name, "index");
    EXPECT_EQ(attrs[0].value, "1");
    EXPECT_EQ(attrs[1].name, "extra");
    // The third reading stands in the second group and has no attributes: the first one is then an
    // empty optional, not an error.
    EXPECT_FALSE(readings[2].first_attribute().has_value());
    EXPECT_TRUE(readings[2].attributes().empty());
}

TEST(XmlDocLoad, TextsThatAreNotWellFormedFail) {
    // Well-formed XML needs exactly one document element, with nothing but comments, processing
    // instructions and white space after it. Hence empty text, a lone declaration, a second
    // element and trailing text fail just as wrong nesting does.
    for (const char* bad : {
             "",
             "   ",
             "<download>",
             "<a><b></a></b>",
             "<a></a><b></b>",
             "<a></a>trailing text",
             "no markup at all",
             "<a x='1' x='2'/>",
             "<?xml version=\"1.0\"?>",
             "<a>&undefined;</a",
         }) {
        ombrix::xmldoc::Document doc;
        const auto result = doc.load_text(bad);
        EXPECT_FALSE(result) << '"' << bad << '"';
        EXPECT_FALSE(result.error.empty()) << bad;
        // A failed load leaves no partial tree: in "<a></a><b></b>" the first element is complete
        // before the error, yet it cannot be found afterwards.
        EXPECT_FALSE(doc.root().select_single("a")) << bad;
    }
}

TEST(XmlDocLoad, ExternalEntitiesAreNeverExpanded) {
    const std::string secret = (fs::temp_directory_path() / "xmldoc_entity_target.txt").string();
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the parser could open it.
    std::ofstream(secret) << "SECRET-CONTENT";
    const std::string text = "<!DOCTYPE d [<!ENTITY e SYSTEM \"file://" + secret +
                             "\"><!ENTITY big \"xxxxxxxxxx\">]><d>&e;&big;</d>";
    ombrix::xmldoc::Document doc;
    // Either outcome will do: the text may be refused, or loaded without the content of the file
    // entity and of the internal one.
    if (doc.load_text(text)) {
        const std::string content = doc.root().select_single("d").text();
        EXPECT_EQ(content.find("SECRET"), std::string::npos);
        EXPECT_EQ(content.find("xxxxxxxxxx"), std::string::npos);
    }
    fs::remove(secret);
}

TEST(XmlDocEdit, ShallowCloneReplacesElementKeepingAttributes) {
    auto doc = load("<r><v unit=\"mils\" n=\"1\">1.234<sub>x</sub></v><w/></r>");
    const auto r = doc.root().select_single("r");
    const auto v = r.select_single("v");
    // The clone has the name and the attributes but no children, and it is not in the tree until
    // replace_child puts it there. The new node is the first argument, the old one the second.
    const auto clone = v.clone_shallow();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone.name(), "v");
    EXPECT_EQ(clone.text(), "");
    ASSERT_TRUE(clone.set_text(" 1.25"));
    ASSERT_TRUE(r.replace_child(clone, v));

    const auto replaced = r.select_single("v");
    EXPECT_EQ(replaced.text(), "1.25");
    // set_text stores the leading space as given; only text() trims it.
    EXPECT_EQ(*replaced.first_child().value(), " 1.25");
    ASSERT_EQ(replaced.attributes().size(), 2u);
    EXPECT_EQ(replaced.attributes()[0].name, "unit");
    EXPECT_EQ(replaced.attributes()[1].value, "1");
    EXPECT_FALSE(replaced.select_single("sub"));
    EXPECT_EQ(r.first_child().name(), "v");  // stays in place
    EXPECT_EQ(doc.save_to_string().find("1.234"), std::string::npos);

    // Replacing a node that is not a child fails and changes nothing.
    const auto w = r.select_single("w");
    // `replaced` is a child of r, not of w, so w cannot replace it.
    EXPECT_FALSE(w.replace_child(w.clone_shallow(), replaced));
    EXPECT_TRUE(r.select_single("v"));
}

TEST(XmlDocSave, RoundTripKeepsElementsAttributesAndTexts) {
    auto doc = load(R"(<download a="1 &amp; 2"><x> padded </x><m>one <i>two</i> three</m>
        <u>caf&#xE9; &lt;&gt;</u><empty/></download>)");
    const std::string bytes = doc.save_to_string();
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    ombrix::xmldoc::Document again;
    ASSERT_TRUE(again.load_text(bytes)) << bytes;
    // Every element, attribute and text node, depth first.
    std::function<std::string(ombrix::xmldoc::Node)> dump = [&](ombrix::xmldoc::Node n) {
        std::string s = "(" + n.name();
        for (const auto& a : n.attributes()) s += " " + a.name + "=" + a.value;
        if (auto v = n.value()) s += " '" + *v + "'";
        for (auto c = n.first_child(); c; c = c.next_sibling()) s += dump(c);
        return s + ")";
    };
    const auto a = doc.root().select_single("download");
    const auto b = again.root().select_single("download");
    EXPECT_EQ(dump(a), dump(b));
    for (const char* path : {"x", "m", "m/i", "u", "empty"}) {
        EXPECT_EQ(a.select_single(path).text(), b.select_single(path).text()) << path;
    }
    EXPECT_EQ(*b.select_single("x").first_child().value(), " padded ");
    EXPECT_EQ(b.select_single("m").text(), "one two three");
}

TEST(XmlDocSave, FailedSaveLeavesExistingFileUntouched) {
    const fs::path dir = fs::temp_directory_path() / "xmldoc_save_test";
    // Clears what an interrupted run may have left, since the count of files at the end relies on
    // an empty start.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string target = (dir / "out.xml").string();
    auto doc = load("<download><v>1</v></download>");

    ASSERT_TRUE(doc.save_file(target));
    ombrix::xmldoc::Document reread;
    ASSERT_TRUE(reread.load_file(target));
    EXPECT_EQ(reread.root().select_single("download/v").text(), "1");

    std::string error;
    // The parent directory does not exist, and saving does not create it; the reason comes back
    // through the optional error argument.
    EXPECT_FALSE(doc.save_file((dir / "no" / "such" / "dir.xml").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(doc.save_file("", &error));

    ombrix::xmldoc::Document missing;
    EXPECT_FALSE(missing.load_file((dir / "absent.xml").string()));
    // Only the saved file is left: no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(XmlDocLoad, DeeplyNestedDocumentIsHandledWithoutRecursion) {
    // With one stack frame per level, a walk this deep could exhaust the stack. Loading, reading
    // the innermost text from the outermost element, saving and destroying the document all have
    // to manage without that.
    constexpr int kDepth = 200000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<e a='1'>";
    text += "deep";
    for (int i = 0; i < kDepth; ++i) text += "</e>";
    ombrix::xmldoc::Document doc;
    ASSERT_TRUE(doc.load_text(text));
    EXPECT_EQ(doc.root().select_single("e").text(), "deep");
    EXPECT_FALSE(doc.save_to_string().empty());
}

}  // namespace

namespace {

// One element with 200,000 attributes (about 2 MB): checked for a repeated name in time linear in
// the document, so that it loads, or is refused, at once rather than after minutes of comparing
// every pair. The ctest timeout is the only clock.
TEST(XmlDocLoad, ElementWithVeryManyAttributesIsCheckedForRepeatsInLinearTime) {
    constexpr int kAttributes = 200000;
    std::string distinct = "<e";
    for (int i = 0; i < kAttributes; ++i) distinct += " a" + std::to_string(i) + "='v'";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // The repeats sit at both extremes: a0 is 200,000 names away from its double, a199999 right
    // beside it. The cases with a second element check that names seen in the large one do not
    // disturb later elements.
    const Case cases[] = {
        {"all names distinct", distinct + "/>", true},
        {"the first name again at the end", distinct + " a0='w'/>", false},
        {"the last name again at the end", distinct + " a" + std::to_string(kAttributes - 1) + "='w'/>",
         false},
        {"a repeat among few attributes, after a large element",
         "<r>" + distinct + "/><f x='1' y='2' x='3'/></r>", false},
        {"many small elements after a large one", [&] {
             std::string t = "<r>" + distinct + "/>";
             // x and y recur in every f, which is no repeat, since names have to differ only
             // within one element. The cost has to follow each element's own size: clearing
             // 200,000 entries for each of 200,000 elements would take 40 billion steps.
             for (int i = 0; i < kAttributes; ++i) t += "<f x='1' y='2'/>";
             return t + "</r>";
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::xmldoc::Document doc;
        const auto result = doc.load_text(c.text);
        EXPECT_EQ(static_cast<bool>(result), c.loads) << result.error;
        if (c.loads) {
            // The large element is the document element in some cases and a child of r in others,
            // so both places are tried.
            const auto e = doc.root().select_single("e") ? doc.root().select_single("e")
                                                          : doc.root().select_single("r/e");
            EXPECT_EQ(e.attributes().size(), static_cast<size_t>(kAttributes));
        } else {
            // The message is checked as well, so that a refusal for some other reason does not
            // pass.
            EXPECT_NE(result.error.find("an attribute given twice"), std::string::npos) << result.error;
        }
    }
}

}  // namespace
