// A small, strict XML 1.0 well-formedness checker that also hands back the
// element tree, so that tests can both reject a malformed document and look
// into a good one. No DTD support: a document with a DOCTYPE is refused
// (the plots never carry one).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::test {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // values with references resolved
  std::vector<XmlElement> children;
  std::string text;  // character data directly inside, references resolved

  // The attribute's value, or nullptr.
  const std::string* attribute(std::string_view attr) const;
  // Every element below this one (not itself), depth first, in document order.
  std::vector<const XmlElement*> descendants() const;
  // The first descendant with this id attribute, or nullptr.
  const XmlElement* find_id(std::string_view id) const;
  // Text of this element and every descendant, in document order.
  std::string all_text() const;
};

struct XmlDocument {
  std::optional<XmlElement> root;  // empty when the document is not well formed
  std::string error;               // why, with the byte offset
};

XmlDocument parse_xml(std::string_view document);

}  // namespace ondrel::test
