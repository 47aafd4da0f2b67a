/*
 * Answers a tree's text requests from an INI reader, with the nodes' positions as the link between
 * the two. SetIniFile opens the reader and creates a root node per section, while FSections and
 * FKeys stay empty until text is first requested. MyGetText then calls Refresh to bring those
 * lists in step with the reader and looks up the node's index in them. Key nodes appear as a
 * by-product of asking for a section's name.
 */
#include "views/HoloIniTree.h"

#include "contracts/framework/ScopeGuard.h"

namespace holo {

THoloIniTree::THoloIniTree(TComponent* AOwner) : THoloDisplayView<TCustomHoloStringTree>(AOwner) {
  SetDefaultNodeHeight(13);
  Header().SetHeight(17);
  TCustomHoloTreeOptions& options = TreeOptions();
  options.SetPaintOptions(options.PaintOptions() +
                          THTPaintOptions{poHideFocusRect, poShowButtons, poShowRoot, poShowTreeLines});
  options.SetSelectionOptions(options.SelectionOptions() + THTSelectionOptions{soFullRowSelect});
  SetParentColor(true);
  SetTextMargin(0);
  OnGetText = [this](TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                     WideString& Text) { MyGetText(Sender, Node, Column, TextType, Text); };
}

THoloIniTree::~THoloIniTree() = default;

THTTreeOptionsClass THoloIniTree::GetOptionsClass() { return TStringTreeOptions::Class(); }

void THoloIniTree::SetIniFile(const String& Value) {
  // A new reader may reach the same parse count as the old one, and Refresh would then keep the
  // former file's lists, so the old count is forgotten here.
  FParseCount = -1;
  FSections.Clear();
  FKeys.clear();
  if (FileExists(Value)) {
    FIniFile = Value;
    FIni.reset();
    FIni = std::make_unique<TIniFile>(FIniFile);
    TStringList sections;
    FIni->ReadSections(sections);
    SetRootNodeCount(static_cast<std::uint32_t>(sections.Count()));
  } else {
    FIniFile.clear();
    SetRootNodeCount(0);
    FIni.reset();
  }
}

void THoloIniTree::Refresh() {
  FIni->SectionExists(String());  // lets the reader look at the file again
  if (FIni->ParseCount() == FParseCount) return;
  FParseCount = FIni->ParseCount();
  FIni->ReadSections(FSections);
  // Cleared before the resize, which alone would keep key lists of the earlier parse; each slot is
  // now null until KeysOf fills it.
  FKeys.clear();
  FKeys.resize(static_cast<size_t>(FSections.Count()));
}

// The index must lie within FSections, as SectionAt ensures; the returned list lives until Refresh
// next sees a new parse count.
const TStringList& THoloIniTree::KeysOf(int SectionIndex) {
  std::unique_ptr<TStringList>& keys = FKeys[static_cast<size_t>(SectionIndex)];
  if (!keys) {
    keys = std::make_unique<TStringList>();
    FIni->ReadSection(FSections.Get(SectionIndex), *keys);
  }
  return *keys;
}

void THoloIniTree::Paint(TCanvas& canvas) {
  if (!FIni) {
    THoloDisplayView<TCustomHoloStringTree>::Paint(canvas);
    return;
  }
  FIni->HoldFileCheck();
  // Released by the guard, so an exception from painting cannot leave the check held.
  TScopeGuard release([this] { FIni->ReleaseFileCheck(); });
  THoloDisplayView<TCustomHoloStringTree>::Paint(canvas);
}

bool THoloIniTree::SectionAt(PHoloNode Node, String& Section, int& SectionIndex) {
  // A file that lost sections on disk leaves nodes that name none.
  if (Node->Index >= static_cast<std::uint32_t>(FSections.Count())) return false;
  SectionIndex = static_cast<int>(Node->Index);
  Section = FSections.Get(SectionIndex);
  return true;
}

void THoloIniTree::MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                             WideString& Text) {
  if (Column != 0 && Column != 1) return;
  if (!FIni || !Node) return;
  Refresh();
  const int level = Sender->GetNodeLevel(Node);
  String section;
  int sectionIndex = 0;
  if (level == 0) {
    if (Column == 1) {
      Text.clear();
      return;
    }
    if (!SectionAt(Node, section, sectionIndex)) {
      Text.clear();
      return;
    }
    Text = UTF8ToWide("[" + section + "]");
    const auto keyCount = static_cast<std::uint32_t>(KeysOf(sectionIndex).Count());
    // With three keys in the file and two child nodes, the count becomes 3; an equal count is left
    // alone, so repeated requests do not alter the tree.
    if (Sender->ChildCount(Node) != keyCount) Sender->SetChildCount(Node, keyCount);
    return;
  }
  // A key: its section is the one of the parent's position.
  const TStringList* keys = nullptr;
  if (SectionAt(Node->Parent, section, sectionIndex)) keys = &KeysOf(sectionIndex);
  // keys is null when the parent's section is gone, so that test must precede the count.
  if (!keys || Node->Index >= static_cast<std::uint32_t>(keys->Count())) {
    Text.clear();  // the key is gone from the file
    return;
  }
  const String key = keys->Get(static_cast<int>(Node->Index));
  Text = UTF8ToWide(Column == 0 ? key : FIni->ReadString(section, key, "n/a"));
}

}  // namespace holo
