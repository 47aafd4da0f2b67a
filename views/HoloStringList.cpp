/*
 * Turns the lines of an owned string list into flat tree rows. A change to the list reaches
 * MyLinesChanged, which sets the root node count to the line count; the tree then asks for cell
 * texts through OnGetText, which lands in the most derived MyGetText. There the node's index picks
 * the line, since the nodes hold no text themselves. The two descendants add header columns and
 * divide or accompany the line in their own way.
 */
#include "views/HoloStringList.h"

namespace holo {

namespace {

struct TColumnDef {
  const char* Text;
  int Width;
  TAlignment Alignment;
};

// Replaces the header's columns and lets AutoSizeIndex take the free width.
template <size_t N>
void SetColumns(THTHeader& Header, const TColumnDef (&Columns)[N], TColumnIndex AutoSizeIndex) {
  Header.Columns().Clear();
  for (const TColumnDef& def : Columns) {
    THTColumn* column = Header.Columns().Add();
    column->SetText(String(def.Text));
    column->SetWidth(def.Width);
    column->SetAlignment(def.Alignment);
  }
  // The index refers to the columns just added, so it is set after them: 1 is "Value" in
  // THoloList, 2 is "Text" in THoloNumberedMemo.
  Header.SetAutoSizeIndex(AutoSizeIndex);
  Header.SetOptions(Header.Options() + THTHeaderOptions{hoAutoResize, hoVisible});
}

}  // namespace

// ---- THoloMemo -----------------------------------------------------------------

THoloMemo::THoloMemo(TComponent* AOwner) : THoloDisplayView<TCustomHoloStringTree>(AOwner) {
  SetDefaultNodeHeight(13);
  Header().SetHeight(17);
  TCustomHoloTreeOptions& options = TreeOptions();
  // Rows are root nodes without children, so buttons, root and tree lines would have nothing to
  // show.
  options.SetPaintOptions(options.PaintOptions() - THTPaintOptions{poShowButtons, poShowRoot, poShowTreeLines} +
                          THTPaintOptions{poHideFocusRect});
  options.SetSelectionOptions(options.SelectionOptions() + THTSelectionOptions{soFullRowSelect});
  SetParentColor(true);
  SetTextMargin(0);
  // Through the virtual provider, so a descendant's MyGetText answers.
  OnGetText = [this](TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                     WideString& Text) { MyGetText(Sender, Node, Column, TextType, Text); };
  FLines = std::make_unique<TStringList>();
  FLines->OnChange = [this](TObject* Sender) { MyLinesChanged(Sender); };
}

THoloMemo::~THoloMemo() { FLines.reset(); }

THTTreeOptionsClass THoloMemo::GetOptionsClass() { return TStringTreeOptions::Class(); }

void THoloMemo::SetLines(const TStrings* Value) {
  // The view's own list, as Lines returns it, is skipped, so Assign does not get the same object
  // as source and target.
  if (Value && Value != FLines.get()) FLines->Assign(Value);
}

void THoloMemo::MyLinesChanged(TObject* Sender) { SetRootNodeCount(static_cast<std::uint32_t>(FLines->Count())); }

String THoloMemo::LineOf(PHoloNode Node) const { return FLines->Get(static_cast<int>(Node->Index)); }

void THoloMemo::MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                          WideString& Text) {
  if (!FLines || !Node) return;
  // The range is tested first because LineOf raises an error beyond the list.
  if (Node->Index < static_cast<std::uint32_t>(FLines->Count())) Text = UTF8ToWide(LineOf(Node));
  else Text = u"error";
}

// ---- THoloList -------------------------------------------------------------------

THoloList::THoloList(TComponent* AOwner) : THoloMemo(AOwner) {
  static const TColumnDef columns[] = {{"Name", 100, taLeftJustify}, {"Value", 100, taLeftJustify}};
  SetColumns(Header(), columns, 1);
}

void THoloList::MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                          WideString& Text) {
  if (!Lines() || !Node) return;
  const String line = LineOf(Node);
  // The first "=" decides: "a=b=c" gives "a" and "b=c". A line "x=" has an empty value, not "n/a",
  // and "=x" has an empty name.
  const auto eq = line.find('=');
  if (Column == 0) Text = UTF8ToWide(eq == String::npos ? line : line.substr(0, eq));
  else if (Column == 1) Text = eq == String::npos ? WideString(u"n/a") : UTF8ToWide(line.substr(eq + 1));
}

// ---- THoloNumberedMemo -------------------------------------------------------------

THoloNumberedMemo::THoloNumberedMemo(TComponent* AOwner) : THoloMemo(AOwner) {
  static const TColumnDef columns[] = {
      {"No", 50, taRightJustify}, {"", 10, taLeftJustify}, {"Text", 100, taLeftJustify}};
  SetColumns(Header(), columns, 2);
}

void THoloNumberedMemo::MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                                  WideString& Text) {
  if (!Lines() || !Node) return;
  // Column 1 is cleared explicitly because an untouched Text would keep whatever the caller passed
  // in; a column beyond 2 does keep it.
  if (Column == 0) Text = UTF8ToWide(IntToStr(Node->Index));
  else if (Column == 1) Text.clear();
  else if (Column == 2) Text = UTF8ToWide(LineOf(Node));
}

}  // namespace holo
