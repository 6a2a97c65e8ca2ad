/*
 * Wraps pugixml behind type-erased pointers, so the header needs no pugixml types. Parsing puts
 * the tree in a shared document, and each non-empty node handed out carries a share of it beside a
 * raw node pointer, so nodes stay usable after the XmlDocument is gone. Lookups on an empty node
 * give empty results.
 */
#include "platform/Xml.h"

#include <pugixml.hpp>

namespace ps {
namespace {
pugi::xml_node NodeOf(const void* p) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}
const pugi::xml_document& DocOf(const std::shared_ptr<const void>& d) {
    return *static_cast<const pugi::xml_document*>(d.get());
}
}  // namespace

std::string XmlNode::Name() const { return node_ ? NodeOf(node_).name() : ""; }

XmlNode XmlNode::FirstChildElement(const std::string& name) const {
    if (!node_) return {};
    pugi::xml_node child = NodeOf(node_).child(name.c_str());
    return child ? XmlNode(doc_, child.internal_object()) : XmlNode();
}

// Climbing ends at the starting node, so text of its siblings is not collected. For a holding b
// with "x", then "y", the walk goes down to x, up to b, across to y and back to a, giving "xy".
std::string XmlNode::InnerText() const {
    std::string out;
    if (!node_) return out;
    // Iterative walk in document order: word files are small, but no recursion limit either.
    pugi::xml_node root = NodeOf(node_);
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling()) n = n.parent();
        if (n != root) n = n.next_sibling();
    }
    return out;
}

std::optional<XmlDocument> XmlDocument::Parse(const std::string& text, std::string* error) {
    auto doc = std::make_shared<pugi::xml_document>();
    // Without parse_ws_pcdata, pugixml drops text made only of whitespace.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    pugi::xml_parse_result r = doc->load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!r) {
        if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
        return std::nullopt;
    }
    XmlDocument out;
    out.doc_ = std::move(doc);
    return out;
}

XmlNode XmlDocument::Root() const {
    pugi::xml_node e = DocOf(doc_).document_element();
    return e ? XmlNode(doc_, e.internal_object()) : XmlNode();
}

std::vector<XmlNode> XmlDocument::SelectNodes(const std::string& xpath, std::string* error) const {
    std::vector<XmlNode> out;
    try {
        pugi::xpath_node_set set = DocOf(doc_).select_nodes(xpath.c_str());
        set.sort();
        // An attribute match has a null node() and is skipped, as are text nodes.
        for (const pugi::xpath_node& x : set)
            if (x.node() && x.node().type() == pugi::node_element) out.push_back(XmlNode(doc_, x.node().internal_object()));
    } catch (const pugi::xpath_exception& e) {
        if (error) *error = e.what();
        out.clear();
    }
    return out;
}

}  // namespace ps
