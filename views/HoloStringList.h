#pragma once
// The string-list views: one top-level node per line of a string list the
// view owns. THoloMemo shows each line as it is, THoloList splits it at the
// first "=" into the columns "Name" and "Value", THoloNumberedMemo shows the
// line number (from 0), a spacer and the line. The views follow their list
// (every change sets the number of rows) and never write back to it.
#include <memory>

#include "contracts/framework/StringList.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "contracts/holotrees/HoloDisplayView.h"

namespace holo {

class THoloMemo : public THoloDisplayView<TCustomHoloStringTree> {
 public:
  explicit THoloMemo(TComponent* AOwner = nullptr);
  ~THoloMemo() override;
  String ClassName() const override { return "THoloMemo"; }

  // The lines shown; the same object for the view's whole life.
  TStringList* Lines() const { return FLines.get(); }
  // Copies the lines of Value (null is ignored); later changes of Value do
  // not reach the view.
  void SetLines(const TStrings* Value);

  // The text provider: the line of the node's position in every column
  // ("error" for a row beyond the lines). Descendants replace it.
  virtual void MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                         WideString& Text);
  // The lines changed: one row per line.
  void MyLinesChanged(TObject* Sender);

 protected:
  THTTreeOptionsClass GetOptionsClass() override;
  // The line at the node's position; raises the list's index error beyond the lines.
  String LineOf(PHoloNode Node) const;

 private:
  std::unique_ptr<TStringList> FLines;
};

class THoloList : public THoloMemo {
 public:
  explicit THoloList(TComponent* AOwner = nullptr);
  String ClassName() const override { return "THoloList"; }

  // Column 0 the text before the first "=" (the whole line without one),
  // column 1 the text after it ("n/a" without one).
  void MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                 WideString& Text) override;
};

class THoloNumberedMemo : public THoloMemo {
 public:
  explicit THoloNumberedMemo(TComponent* AOwner = nullptr);
  String ClassName() const override { return "THoloNumberedMemo"; }

  // Column 0 the line number from 0, column 1 empty, column 2 the line.
  void MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                 WideString& Text) override;
};

}  // namespace holo
