#pragma once
// TCustomHoloStringTree: the base tree with cell texts. The tree keeps no
// texts: it asks DoGetText (raising OnGetText) for every cell it paints,
// measures, searches or edits, and hands edited text to DoNewText (raising
// OnNewText).
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

class TCustomHoloStringTree;

using THSTGetTextEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column,
                                            THSTTextType textType, WideString& cellText)>;
using THSTNewTextEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column,
                                            const WideString& newText)>;
using THSTPaintTextEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node,
                                              TColumnIndex column, THSTTextType textType)>;
using THSTShortenStringEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node,
                                                  TColumnIndex column, const WideString& s, int textSpace,
                                                  WideString& result, bool& done)>;

class TCustomHoloStringTree : public TBaseHoloTree {
 public:
  explicit TCustomHoloStringTree(TComponent* aOwner = nullptr);
  String ClassName() const override { return "TCustomHoloStringTree"; }

  // The text a cell shows before DoGetText changes it; "Node" by default.
  const WideString& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const WideString& value);
  void SetDefaultText(const String& value) { SetDefaultText(UTF8ToWide(value)); }

  // The cell's normal text (DoGetText with ttNormal, starting from DefaultText).
  WideString Text(PHoloNode node, TColumnIndex column);
  String TextUTF8(PHoloNode node, TColumnIndex column) { return WideToUTF8(Text(node, column)); }
  // Hands a new text to DoNewText, as an accepted edit does.
  void SetText(PHoloNode node, TColumnIndex column, const WideString& value);
  // The cell's static text (DoGetText with ttStatic, starting empty).
  WideString StaticText(PHoloNode node, TColumnIndex column);

  // The first node (from the first node, in tree order) whose text in Column
  // equals Text; nil when none.
  PHoloNode FindText(const WideString& text, TColumnIndex column);

  THSTGetTextEvent OnGetText;
  THSTNewTextEvent OnNewText;
  THSTPaintTextEvent OnPaintText;
  THSTShortenStringEvent OnShortenString;

 protected:
  THTTreeOptionsClass GetOptionsClass() override;
  // The string options of the tree's options object (empty when it has none).
  THTStringOptions StringOptionsOf();

  // ---- string tree hooks ---------------------------------------------------
  virtual void DoGetText(PHoloNode node, TColumnIndex column, THSTTextType textType, WideString& text);
  virtual void DoNewText(PHoloNode node, TColumnIndex column, const WideString& text);
  // Sets the canvas font before a text is drawn; the base raises OnPaintText.
  virtual void DoPaintText(PHoloNode node, TCanvas& canvas, TColumnIndex column, THSTTextType textType);
  // Fits S into Width pixels ("..." at the end); the base asks OnShortenString first.
  virtual WideString DoShortenString(TCanvas& canvas, PHoloNode node, TColumnIndex column, const WideString& s,
                                     int width);

  // ---- base hooks the string tree fills in ---------------------------------
  WideString GetEditText(PHoloNode node, TColumnIndex column) override;
  int GetNodeLabelWidth(PHoloNode node, TColumnIndex column, TCanvas* canvas) override;
  void DoEditTextAccepted(PHoloNode node, TColumnIndex column, const WideString& text) override;
  void DoPaintNode(THTPaintInfo& paintInfo) override;
  // Without an OnCompareNodes handler: the texts of Column, ignoring ASCII case.
  int DoCompare(PHoloNode node1, PHoloNode node2, TColumnIndex column) override;
  int DoIncrementalSearch(PHoloNode node, const WideString& searchText) override;
  WideString DoGetNodeHint(PHoloNode node, TColumnIndex column) override;

 private:
  WideString FDefaultText = u"Node";
};

}  // namespace holo
