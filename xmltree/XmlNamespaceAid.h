#pragma once
// The namespace aid's text work, apart from the control so that tests and the
// fuzzer reach it directly.
//
// XML fragments that use namespace prefixes without declaring them load when
// the prefixes are listed: each listed prefix is declared on the root element
// with the dummy URI "dummy", and the declarations are taken out again when
// text is produced. The scanner here reads only the prolog (XML declaration,
// processing instructions, comments, document type) and the attributes of
// start tags, honouring quotes, so a declaration never lands in a comment, a
// processing instruction, a document type or a quoted value, and text that
// merely looks like a declaration in element content is never removed.
#include <vector>

#include "contracts/framework/SysUtils.h"

namespace holo {

// What the insertion did to the text, for mapping parser positions back.
struct TNamespaceAidEdit {
  // One change, in the coordinates of the text as it was just before it:
  // Removed bytes at Pos replaced by Inserted bytes.
  struct TStep {
    std::size_t Pos = 0;
    std::size_t Removed = 0;
    std::size_t Inserted = 0;
  };
  std::vector<TStep> Steps;  // in the order they were made
};

// The fixed declaration the aid puts in front of a text (with CR LF after it).
inline constexpr const char* NamespaceAidHead = "<?xml version=\"1.0\"?>\r\n";

// Both directions on XML text. Removal: the leading XML declaration goes, and
// the dummy declarations at the start of the root element's attribute list
// are taken out (up to the first namespace declaration that is not a dummy).
// Insertion (RemoveOnly false) then puts the fixed declaration in front and
// one dummy declaration per prefix (blanks trimmed; entries that are not
// prefix names, the reserved xml and xmlns, and prefixes the root tag
// declares already are left out) at the end of the root
// start tag. A text without a root start tag gets no insertion.
void CorrectNamespaceText(String& Text, const std::vector<String>& Prefixes, bool RemoveOnly,
                          TNamespaceAidEdit* Edit = nullptr);

// Removes every dummy declaration of the listed prefixes from the start tags
// of serialized XML (never from text, comments, CDATA or quoted values).
String StripDummyDeclarations(const String& Text, const std::vector<String>& Prefixes);

// The user's byte offset for a byte offset in the text the aid produced.
std::size_t MapAidOffset(const TNamespaceAidEdit& Edit, std::size_t Offset);

// Zero-based line and column (in characters) of a byte offset in Text;
// a line ends at LF, CR LF or a lone CR, as the parser counts them.
void LineAndColumnAt(const String& Text, std::size_t Offset, int& Line, int& Column);

}  // namespace holo
