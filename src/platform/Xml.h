// A thin XML reader: parse a document from text, select nodes by XPath, read inner text.
// Whitespace-only text is kept, so inner text is exactly what the file holds.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ps {

/// An element of a parsed document; keeps the document alive. Empty when default-made.
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }
    /// The element's name ("" for an empty node).
    std::string Name() const;
    /// The first child element called `name` (case-sensitive), or an empty node.
    XmlNode FirstChildElement(const std::string& name) const;
    /// The text of every descendant, concatenated in document order, untrimmed.
    std::string InnerText() const;

private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<const void> doc, const void* node) : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<const void> doc_;
    const void* node_ = nullptr;
};

class XmlDocument {
public:
    /// Parses `text`; nothing (and the reason in `error`) when it is not well-formed XML.
    static std::optional<XmlDocument> Parse(const std::string& text, std::string* error = nullptr);
    /// The document element, or an empty node.
    XmlNode Root() const;
    /// Nodes matching `xpath` from the document, in document order (elements only).
    /// Empty (and the reason in `error`) when the path is malformed.
    std::vector<XmlNode> SelectNodes(const std::string& xpath, std::string* error = nullptr) const;

private:
    std::shared_ptr<const void> doc_;
};

}  // namespace ps
