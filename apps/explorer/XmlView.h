#pragma once
// The XML view: a TXMLTree over an XML document (the demo catalogue by
// default) as a tree or as a grid of names and values with coloured bands,
// with in-place editing of values and comments, a "new node" action, a pane
// that shows the focused element's XML and writes it back, the namespace
// prefixes field, parse errors with line and column, and Save As.
#include <memory>

#include "apps/explorer/ExplorerView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace holo {
class TXMLTree;
class THoloTreeWidget;
}  // namespace holo

namespace holo::explorer {

class TXmlView : public TExplorerView {
  Q_OBJECT
 public:
  explicit TXmlView(QWidget* Parent = nullptr);
  ~TXmlView() override;

  // Shows the file; on failure (unreadable, malformed) keeps the document
  // shown before and sets Error (a parse error names its line and column).
  bool Open(const QString& File, QString& Error);
  // Shows XML text under a name; same failure rules.
  bool ShowText(const QByteArray& Text, const QString& Name, QString& Error);
  // Writes the document as the control produces it; Error on failure.
  bool SaveAs(const QString& File, QString& Error);

  // Grid mode (name and value columns, the chosen grid preset) or tree mode.
  void SetGridView(bool Grid);
  bool GridView() const { return FGridView; }
  // Applies the prefixes field (blank-separated) to the namespace aid.
  void ApplyPrefixes(const QString& Prefixes);
  // The focused element's XML into the pane / the pane's text back into it.
  void ShowFocusedXml();
  bool WriteBackXml(QString& Error);
  // Creates a node of the kind code next to or inside the focused node.
  bool NewNodeAtFocus(int Kind, const QString& Name, const QString& Value, bool InsertBefore, QString& Error);

  TXMLTree* Tree() const { return FTree.get(); }
  THoloTreeWidget* TreeWidget() const { return FTreeWidget; }
  QPlainTextEdit* XmlPane() const { return FXmlPane; }
  QLabel* ErrorLabel() const { return FError; }
  void PrepareScreenshot() override;
  // The XML tree with its document (as the text of Xml) and prefixes.
  std::vector<TComponent*> FormComponents() override;
  void FormOpened(std::unique_ptr<TComponent> Made) override;

 private:
  void Report(const QString& Text);
  void Refresh();
  void AskNewNode();

  std::unique_ptr<TXMLTree> FTree;
  THoloTreeWidget* FTreeWidget = nullptr;
  QLabel* FFile = nullptr;
  QLabel* FError = nullptr;
  QComboBox* FMode = nullptr;
  QComboBox* FGrid = nullptr;
  QLineEdit* FPrefixes = nullptr;
  QPlainTextEdit* FXmlPane = nullptr;
  QPushButton* FWriteBack = nullptr;
  bool FGridView = true;
};

}  // namespace holo::explorer
