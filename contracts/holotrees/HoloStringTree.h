#pragma once
// TCustomHoloStringTree: the base tree with cell texts. The tree keeps no
// texts: it asks DoGetText (raising OnGetText) for every cell it paints,
// measures, searches or edits, and hands edited text to DoNewText (raising
// OnNewText).
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

class TCustomHoloStringTree;

using THSTGetTextEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column,
                                            THSTTextType TextType, WideString& CellText)>;
using THSTNewTextEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, const WideString& NewText)>;
using THSTPaintTextEvent = std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node,
                                              TColumnIndex Column, THSTTextType TextType)>;
using THSTShortenStringEvent =
    std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node, TColumnIndex Column,
                       const WideString& S, int TextSpace, WideString& Result, bool& Done)>;

class TCustomHoloStringTree : public TBaseHoloTree {
 public:
  explicit TCustomHoloStringTree(TComponent* AOwner = nullptr);
  String ClassName() const override { return "TCustomHoloStringTree"; }

  // The text a cell shows before DoGetText changes it; "Node" by default.
  const WideString& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const WideString& Value);
  void SetDefaultText(const String& Value) { SetDefaultText(UTF8ToWide(Value)); }

  // The cell's normal text (DoGetText with ttNormal, starting from DefaultText).
  WideString Text(PHoloNode Node, TColumnIndex Column);
  String TextUTF8(PHoloNode Node, TColumnIndex Column) { return WideToUTF8(Text(Node, Column)); }
  // Hands a new text to DoNewText, as an accepted edit does.
  void SetText(PHoloNode Node, TColumnIndex Column, const WideString& Value);
  // The cell's static text (DoGetText with ttStatic, starting empty).
  WideString StaticText(PHoloNode Node, TColumnIndex Column);

  // The first node (from the first node, in tree order) whose text in Column
  // equals Text; nil when none.
  PHoloNode FindText(const WideString& Text, TColumnIndex Column);

  THSTGetTextEvent OnGetText;
  THSTNewTextEvent OnNewText;
  THSTPaintTextEvent OnPaintText;
  THSTShortenStringEvent OnShortenString;

 protected:
  THTTreeOptionsClass GetOptionsClass() override;
  // The string options of the tree's options object (empty when it has none).
  THTStringOptions StringOptionsOf();

  // ---- string tree hooks ---------------------------------------------------
  virtual void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text);
  virtual void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text);
  // Sets the canvas font before a text is drawn; the base raises OnPaintText.
  virtual void DoPaintText(PHoloNode Node, TCanvas& Canvas, TColumnIndex Column, THSTTextType TextType);
  // Fits S into Width pixels ("..." at the end); the base asks OnShortenString first.
  virtual WideString DoShortenString(TCanvas& Canvas, PHoloNode Node, TColumnIndex Column, const WideString& S,
                                     int Width);

  // ---- base hooks the string tree fills in ---------------------------------
  WideString GetEditText(PHoloNode Node, TColumnIndex Column) override;
  int GetNodeLabelWidth(PHoloNode Node, TColumnIndex Column, TCanvas* Canvas) override;
  void DoEditTextAccepted(PHoloNode Node, TColumnIndex Column, const WideString& Text) override;
  void DoPaintNode(THTPaintInfo& PaintInfo) override;
  // Without an OnCompareNodes handler: the texts of Column, ignoring ASCII case.
  int DoCompare(PHoloNode Node1, PHoloNode Node2, TColumnIndex Column) override;
  int DoIncrementalSearch(PHoloNode Node, const WideString& SearchText) override;
  WideString DoGetNodeHint(PHoloNode Node, TColumnIndex Column) override;

 private:
  WideString FDefaultText = u"Node";
};

}  // namespace holo
