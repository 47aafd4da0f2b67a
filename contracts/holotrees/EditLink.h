#pragma once
// THTEditLink: the tree's side of an in-place editor. The host makes real
// editors (TTreeHost::CreateEditLink or OnCreateEditor); without one the tree
// uses THeadlessEditLink, whose text tests set directly.
#include <memory>
#include "contracts/framework/Graphics.h"
#include "contracts/holotrees/HoloNode.h"
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree;

class THTEditLink {
 public:
  THTEditLink() = default;
  THTEditLink(const THTEditLink&) = delete;
  THTEditLink& operator=(const THTEditLink&) = delete;
  virtual ~THTEditLink() = default;

  // Called first, with the cell's current text; false refuses the edit.
  virtual bool PrepareEdit(TBaseHoloTree& tree, PHoloNode node, TColumnIndex column,
                           const WideString& text) = 0;
  // Shows the editor; false refuses the edit.
  virtual bool BeginEdit() = 0;
  // The edit is being accepted; false keeps the editor open.
  virtual bool EndEdit() = 0;
  // The edit is being abandoned; false keeps the editor open.
  virtual bool CancelEdit() = 0;
  // The text typed so far.
  virtual WideString GetText() const = 0;
  // Where the editor sits, in client coordinates.
  virtual void SetBounds(const TRect& r) = 0;
  virtual TRect GetBounds() const = 0;
};

// An editor without a widget: holds the text; counts the calls for tests.
class THeadlessEditLink : public THTEditLink {
 public:
  bool PrepareEdit(TBaseHoloTree& tree, PHoloNode node, TColumnIndex column,
                   const WideString& text) override;
  bool BeginEdit() override;
  bool EndEdit() override;
  bool CancelEdit() override;
  WideString GetText() const override { return FText; }
  void SetBounds(const TRect& r) override { FBounds = r; }
  TRect GetBounds() const override { return FBounds; }

  // What the user "types".
  void SetText(const WideString& value) { FText = value; }
  void SetText(const String& value) { FText = UTF8ToWide(value); }

  TBaseHoloTree* Tree() const { return FTree; }
  PHoloNode Node() const { return FNode; }
  TColumnIndex Column() const { return FColumn; }
  bool Shown() const { return FShown; }
  int PrepareCount() const { return FPrepareCount; }
  int EndCount() const { return FEndCount; }
  int CancelCount() const { return FCancelCount; }

  // Make the next PrepareEdit/EndEdit/CancelEdit answer false (refusal paths).
  bool RefusePrepare = false;
  bool RefuseEnd = false;
  bool RefuseCancel = false;

 private:
  TBaseHoloTree* FTree = nullptr;
  PHoloNode FNode = nullptr;
  TColumnIndex FColumn = NoColumn;
  WideString FText;
  TRect FBounds;
  bool FShown = false;
  int FPrepareCount = 0;
  int FEndCount = 0;
  int FCancelCount = 0;
};

}  // namespace holo
