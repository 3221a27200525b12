/*
 * Checks a document for well-formedness in one pass by recursive descent and builds the element
 * tree on the way. The whole input is first checked as UTF-8 and as XML characters, and the
 * parsing steps rely on that. They share one position, which moves forward over what has been
 * accepted; element() and content() call each other for nested elements. The first violation
 * throws a private Failure, which run() turns into an error text with the byte offset, so
 * malformed input reaches the caller as a result without a root. The lookup methods then walk the
 * finished tree.
 */
#include "tests/plot/xml_tree.hpp"

#include <cstdint>
#include <set>

namespace ondrel::test {

const std::string* XmlElement::attribute(std::string_view attr) const {
  for (const auto& [k, v] : attributes) {
    if (k == attr) return &v;
  }
  return nullptr;
}

// The pointers lead into the children vectors of this tree, so they hold only while the tree lives
// and no children are added or removed.
std::vector<const XmlElement*> XmlElement::descendants() const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : children) {
    out.push_back(&c);
    for (const XmlElement* d : c.descendants()) out.push_back(d);
  }
  return out;
}

const XmlElement* XmlElement::find_id(std::string_view id) const {
  for (const XmlElement* d : descendants()) {
    const std::string* v = d->attribute("id");
    if (v != nullptr && *v == id) return d;
  }
  return nullptr;
}

std::string XmlElement::all_text() const {
  std::string s = text;
  for (const XmlElement& c : children) s += c.all_text();
  return s;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view doc) : s_(doc) {}

  // The root is stored only after the end of the input has been checked, so a failure at any point
  // leaves it empty. A DOCTYPE gets its own test because it would otherwise fail with the less
  // helpful "expected a name".
  XmlDocument run() {
    XmlDocument result;
    try {
      if (!valid_characters()) fail("not UTF-8, or a character XML does not allow");
      if (starts("<?xml")) declaration();
      misc();
      if (starts("<!DOCTYPE")) fail("DOCTYPE is not supported");
      if (!starts("<")) fail("no root element");
      XmlElement root = element();
      misc();
      if (pos_ != s_.size()) fail("content after the root element");
      result.root = std::move(root);
    } catch (const Failure& f) {
      result.error = f.what + " at byte " + std::to_string(f.at);
    }
    return result;
  }

 private:
  struct Failure {
    std::string what;
    std::size_t at;
  };
  [[noreturn]] void fail(const std::string& what) const { throw Failure{what, pos_}; }

  // Near the end substr returns fewer characters and the comparison is simply false. It would
  // throw if pos_ were beyond the end, so every advance must stay within the input.
  bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
  bool at_end() const { return pos_ >= s_.size(); }
  // The '\0' returned at the end cannot be mistaken for input, since valid_characters() has
  // already refused NUL bytes.
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  void expect(std::string_view t) {
    if (!starts(t)) fail("expected '" + std::string(t) + "'");
    pos_ += t.size();
  }
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  bool skip_space() {
    const std::size_t start = pos_;
    while (!at_end() && is_space(s_[pos_])) ++pos_;
    return pos_ > start;
  }

  // UTF-8 well formed and every code point an XML Char.
  bool valid_characters() const {
    std::size_t i = 0;
    while (i < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[i]);
      std::uint32_t cp = 0;
      int extra = 0;
      if (b < 0x80) { cp = b; }
      else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
      else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
      else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
      else return false;
      if (i + static_cast<std::size_t>(extra) >= s_.size()) return false;  // cut short
      for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s_[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
      }
      // The smallest code point that needs this many extra bytes. C0 80 decodes to 0 with one
      // extra byte, below 0x80, and is refused.
      const std::uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
      if (cp < min_for[extra]) return false;  // overlong
      // Surrogates and values above 0x10FFFF fit the bit pattern of UTF-8 and are caught only
      // here.
      if (!is_xml_char(cp)) return false;
      i += 1 + static_cast<std::size_t>(extra);
    }
    return true;
  }
  static bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  }

  // Bytes from 0x80 up count as part of a name, so a multi-byte letter passes whole. The cast is
  // needed because char may be signed, which would make those bytes negative.
  static bool name_start(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || b >= 0x80;
  }
  static bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  std::string name() {
    if (!name_start(peek())) fail("expected a name");
    const std::size_t start = pos_;
    while (!at_end() && name_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  void declaration() {
    expect("<?xml");
    const std::size_t end = s_.find("?>", pos_);
    if (end == std::string_view::npos) fail("unterminated XML declaration");
    const std::string_view body = s_.substr(pos_, end - pos_);
    if (body.find("version=") == std::string_view::npos) fail("XML declaration without version");
    pos_ = end + 2;
  }

  // Comments, processing instructions and blanks between markup.
  void misc() {
    for (;;) {
      skip_space();
      if (starts("<!--")) comment();
      else if (starts("<?")) pi();
      else return;
    }
  }
  void comment() {
    expect("<!--");
    // The search is for "--", not "-->", because two hyphens may appear only as part of the end
    // mark. In "x -- y -->" it stops at the first pair and fails.
    const std::size_t end = s_.find("--", pos_);
    if (end == std::string_view::npos) fail("unterminated comment");
    pos_ = end;
    if (!starts("-->")) fail("'--' inside a comment");
    pos_ += 3;
  }
  void pi() {
    expect("<?");
    const std::string target = name();
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "XML" and "Xml" are
    // refused too. Longer targets that merely begin with these letters are allowed.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l') {
      fail("XML declaration not at the start");
    }
    const std::size_t end = s_.find("?>", pos_);
    if (end == std::string_view::npos) fail("unterminated processing instruction");
    pos_ = end + 2;
  }

  // A reference after '&', appended resolved to out.
  void reference(std::string& out) {
    expect("&");
    if (peek() == '#') {
      ++pos_;
      std::uint32_t cp = 0;
      int base = 10;
      if (peek() == 'x') {
        base = 16;
        ++pos_;
      }
      int digits = 0;
      while (!at_end() && s_[pos_] != ';') {
        const char c = s_[pos_];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) fail("bad character reference");
        cp = cp * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        // Checking after every digit keeps cp small enough that the next multiplication by 16
        // cannot overflow 32 bits, however many digits follow.
        if (cp > 0x10FFFF) fail("character reference out of range");
        ++digits;
        ++pos_;
      }
      expect(";");
      // The range check above lets through 0, surrogates and most control characters, which a
      // reference may not name either. "&#;" ends up here with no digits.
      if (digits == 0 || !is_xml_char(cp)) fail("bad character reference");
      append_utf8(out, cp);
      return;
    }
    const std::string n = name();
    expect(";");
    if (n == "amp") out += '&';
    else if (n == "lt") out += '<';
    else if (n == "gt") out += '>';
    else if (n == "quot") out += '"';
    else if (n == "apos") out += '\'';
    else fail("undeclared entity '" + n + "'");
  }
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string attribute_value() {
    const char quote = peek();
    if (quote != '"' && quote != '\'') fail("attribute value without quotes");
    ++pos_;
    std::string v;
    for (;;) {
      if (at_end()) fail("unterminated attribute value");
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return v;
      }
      if (c == '<') fail("'<' in an attribute value");
      if (c == '&') {
        reference(v);
      } else {
        v += c;
        ++pos_;
      }
    }
  }

  XmlElement element() {
    expect("<");
    XmlElement e;
    e.name = name();
    std::set<std::string> seen;
    for (;;) {
      // Blanks are optional before ">" and "/>" but required before an attribute, so whether there
      // were any is remembered until the end of the tag is ruled out.
      const bool space = skip_space();
      if (starts("/>")) {
        pos_ += 2;
        return e;
      }
      if (starts(">")) {
        ++pos_;
        break;
      }
      if (!space) fail("attributes must be separated by blanks");
      std::string attr = name();
      skip_space();
      expect("=");
      skip_space();
      std::string value = attribute_value();
      if (!seen.insert(attr).second) fail("attribute '" + attr + "' given twice");
      e.attributes.emplace_back(std::move(attr), std::move(value));
    }
    // content() stops in front of "</" without consuming it, so the end tag is read here, where
    // the name it has to match is known.
    content(e);
    expect("</");
    const std::string closing = name();
    if (closing != e.name) fail("</" + closing + "> closes <" + e.name + ">");
    skip_space();
    expect(">");
    return e;
  }

  void content(XmlElement& e) {
    for (;;) {
      if (at_end()) fail("unterminated element <" + e.name + ">");
      // The order of these tests matters: "</", comments, CDATA and "<?" all begin with "<", and
      // the general "<!" and "<" cases would otherwise take them.
      if (starts("</")) return;
      if (starts("<!--")) {
        comment();
      } else if (starts("<![CDATA[")) {
        pos_ += 9;
        const std::size_t end = s_.find("]]>", pos_);
        if (end == std::string_view::npos) fail("unterminated CDATA section");
        e.text += s_.substr(pos_, end - pos_);
        pos_ = end + 3;
      } else if (starts("<?")) {
        pi();
      } else if (starts("<!")) {
        fail("declaration inside an element");
      } else if (starts("<")) {
        // One level of recursion per level of nesting, so the depth of the document is limited by
        // the call stack.
        e.children.push_back(element());
      } else if (starts("&")) {
        reference(e.text);
      } else if (starts("]]>")) {
        fail("']]>' in character data");
      } else {
        e.text += s_[pos_++];
      }
    }
  }

  // A view only: the document must outlive the parser. The tree holds its own copies of names,
  // values and text.
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

XmlDocument parse_xml(std::string_view document) { return Parser(document).run(); }

}  // namespace ondrel::test
