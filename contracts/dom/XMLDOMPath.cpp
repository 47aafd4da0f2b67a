// Path selection: steps separated by "/" with an optional index counted
// from 0 among each step's matches under one context node.
#include <unordered_set>
#include <vector>

#include "contracts/dom/DOMImpl.h"

namespace holo {

namespace {

enum class TStepKind { Name, AnyElement, Attribute, AnyAttribute, Parent, Self, Text, Comment, Node };

struct TStep {
  TStepKind kind;
  // Views into the expression text, so the string given to ParsePath must outlive the steps;
  // Select keeps it in a local for that long.
  std::string_view name;
  long index = -1;  // -1: every match
};

// Every byte from 0x80 up passes, so a name in multi-byte UTF-8 is accepted without being decoded.
// Callers cast to unsigned char first, because a plain char may be negative there.
bool NameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

[[noreturn]] void BadExpression(const String& expr, std::size_t at) {
  throw EXMLDOMError("Invalid path expression \"" + expr + "\" (at character " + IntToStr(at + 1) + ")");
}

// Each pass reads one step, its optional index and the slash after it. An empty step is an error:
// in "a//b" the third pass position holds "/" where a name must start, reported as character 3,
// and "a/" fails on its last slash.
std::vector<TStep> ParsePath(const String& expr, bool& absolute) {
  std::vector<TStep> steps;
  std::string_view s = expr;
  std::size_t i = 0;
  absolute = false;
  if (s.empty()) BadExpression(expr, 0);
  if (s[0] == '/') {
    absolute = true;
    i = 1;
    if (s.size() == 1) return steps;  // "/" alone: the document
  }
  for (;;) {
    TStep step{TStepKind::Name, {}};
    auto rest = s.substr(i);
    auto take = [&](std::string_view token, TStepKind kind) {
      if (rest.substr(0, token.size()) != token) return false;
      step.kind = kind;
      i += token.size();
      return true;
    };
    // The fixed tokens are tried before names, or "text()" would be read as the name "text" and
    // fail at the bracket. A plain "text" matches no token here and is still an element name.
    if (take("..", TStepKind::Parent) || take("text()", TStepKind::Text) ||
        take("comment()", TStepKind::Comment) || take("node()", TStepKind::Node) ||
        take("@*", TStepKind::AnyAttribute) || take("*", TStepKind::AnyElement)) {
    } else if (!rest.empty() && rest[0] == '.' && (rest.size() == 1 || rest[1] == '/' || rest[1] == '[')) {
      // A dot followed by anything but "/", "[" or the end, as in ".a", goes to the name branch
      // and fails there.
      step.kind = TStepKind::Self;
      i += 1;
    } else {
      if (!rest.empty() && rest[0] == '@') {
        step.kind = TStepKind::Attribute;
        ++i;
      }
      const std::size_t start = i;
      if (i >= s.size() || !NameStart(static_cast<unsigned char>(s[i]))) BadExpression(expr, i);
      while (i < s.size() && NameChar(static_cast<unsigned char>(s[i]))) ++i;
      step.name = s.substr(start, i - start);
      // a name followed by "(" is a function this selection does not know
      if (i < s.size() && s[i] == '(') BadExpression(expr, i);
    }
    if (i < s.size() && s[i] == '[') {
      const std::size_t start = ++i;
      long value = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Tested before the multiplication: the largest value let through is 100000000, which
        // grows to at most 1000000009 and still fits a 32-bit long.
        if (value > 100000000) BadExpression(expr, i);
        value = value * 10 + (s[i] - '0');
        ++i;
      }
      // Comparing with start rejects "[]" and also "[-1]", where no digit was read.
      if (i == start || i >= s.size() || s[i] != ']') BadExpression(expr, i);
      ++i;
      step.index = value;
    }
    steps.push_back(step);
    if (i == s.size()) return steps;
    if (s[i] != '/' || i + 1 == s.size()) BadExpression(expr, i);
    ++i;
  }
}

bool IsChildKind(const IXMLDOMNode* n, const TStep& step) {
  switch (step.kind) {
    case TStepKind::Name:
      return n->nodeType() == NODE_ELEMENT && TDOMImpl::NodeNameUTF8(n) == step.name;
    case TStepKind::AnyElement: return n->nodeType() == NODE_ELEMENT;
    case TStepKind::Text: return n->nodeType() == NODE_TEXT || n->nodeType() == NODE_CDATA_SECTION;
    case TStepKind::Comment: return n->nodeType() == NODE_COMMENT;
    case TStepKind::Node: return true;
    default: return false;
  }
}

}  // namespace

// Works breadth first: current holds the nodes reached so far, and each step replaces them by
// their matches. An index applies per context node, so "b/c[0]" gives the first c of each b, not
// one c overall.
void TDOMImpl::Select(const IXMLDOMNode* context, std::u16string_view expression, bool firstOnly,
                      std::vector<IXMLDOMNode*>& result) {
  const String expr = WideToUTF8(expression);
  bool absolute = false;
  const std::vector<TStep> steps = ParsePath(expr, absolute);
  IXMLDOMNode* start = const_cast<IXMLDOMNode*>(context);
  // Climbs to the topmost ancestor, which for a detached subtree is its own root rather than a
  // document.
  if (absolute)
    while (start->FParent) start = start->FParent;
  std::vector<IXMLDOMNode*> current;
  current.reserve(8);
  current.push_back(start);
  std::vector<IXMLDOMNode*> next;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const TStep& step = steps[k];
    const bool last = k + 1 == steps.size();
    // Two context nodes can lead to the same node only through their parent: with three "a"
    // children, "a/.." must give the parent once. Children and attributes belong to one node each,
    // so other steps skip the set.
    const bool mayRepeat = step.kind == TStepKind::Parent && current.size() > 1;
    std::unordered_set<const IXMLDOMNode*> seen;
    next.clear();
    auto add = [&](IXMLDOMNode* n) {
      if (mayRepeat && !seen.insert(n).second) return;
      next.push_back(n);
    };
    for (IXMLDOMNode* c : current) {
      long matched = 0;
      auto offer = [&](IXMLDOMNode* n) {  // true: this context node is done
        // Stopping early is allowed on the last step only. In "a/b" the first a may have no b, so
        // earlier steps must keep every candidate.
        if (step.index < 0) {
          add(n);
          return firstOnly && last;
        }
        // For "[2]" the matches numbered 0 and 1 are passed over and the third is taken. A parent
        // or self step offers one node, so any index but 0 selects nothing there.
        if (matched++ == step.index) {
          add(n);
          return true;
        }
        return false;
      };
      switch (step.kind) {
        case TStepKind::Self:
          offer(c);
          break;
        case TStepKind::Parent:
          if (c->FParent) offer(c->FParent);
          break;
        case TStepKind::Attribute:
        case TStepKind::AnyAttribute:
          if (c->FType == NODE_ELEMENT)
            for (IXMLDOMNode* a = Attrs(c); a; a = a->FNext)
              if ((step.kind == TStepKind::AnyAttribute || Name(a) == step.name) && offer(a)) break;
          break;
        default:
          if (c->FType == NODE_ATTRIBUTE) break;  // attributes have no children here
          for (IXMLDOMNode* n = FirstChild(c); n; n = n->FNext)
            if (IsChildKind(n, step) && offer(n)) break;
          break;
      }
      if (firstOnly && last && !next.empty()) break;
    }
    // The old context nodes land in next, which is cleared at the top of the following pass and
    // keeps its storage.
    current.swap(next);
    if (current.empty()) break;
  }
  result.clear();
  if (firstOnly && !current.empty()) result.push_back(current.front());
  else result.swap(current);
}

}  // namespace holo
