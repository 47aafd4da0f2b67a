#include "apps/explorer/XmlView.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "contracts/framework/StringList.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "xmltree/XMLTree.h"

namespace holo::explorer {

namespace {

QString ColorName(TColor c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF))
      .name();
}

const char* const KindNames[7] = {"other",
                                  "top-level item",
                                  "comment",
                                  "text",
                                  "attribute",
                                  "element without element children",
                                  "element with element children"};

}  // namespace

TXmlView::TXmlView(QWidget* Parent)
    : TExplorerView(QStringLiteral("xml"), QStringLiteral("XML tree"), Parent), FTree(std::make_unique<TXMLTree>()) {
  FTree->SetName("XmlTree");
  auto* layout = new QVBoxLayout(this);
  FFile = new QLabel(this);
  layout->addWidget(FFile);

  auto* bar = new QHBoxLayout();
  FMode = new QComboBox(this);
  FMode->addItems({QStringLiteral("Grid"), QStringLiteral("Tree")});
  FMode->setObjectName(QStringLiteral("xmlMode"));
  bar->addWidget(new QLabel(QStringLiteral("View:"), this));
  bar->addWidget(FMode);
  FGrid = new QComboBox(this);
  FGrid->addItems({QStringLiteral("Bands"), QStringLiteral("Grid lines"), QStringLiteral("No grid")});
  FGrid->setObjectName(QStringLiteral("xmlGrid"));
  bar->addWidget(FGrid);
  bar->addWidget(new QLabel(QStringLiteral("Namespace prefixes:"), this));
  FPrefixes = new QLineEdit(this);
  FPrefixes->setObjectName(QStringLiteral("xmlPrefixes"));
  FPrefixes->setPlaceholderText(QStringLiteral("e.g. xsl fo"));
  bar->addWidget(FPrefixes, 1);
  auto* newNode = new QToolButton(this);
  newNode->setText(QStringLiteral("New node"));
  newNode->setObjectName(QStringLiteral("xmlNewNode"));
  bar->addWidget(newNode);
  layout->addLayout(bar);

  auto* split = new QSplitter(this);
  FTreeWidget = new THoloTreeWidget(split);
  FTreeWidget->setObjectName(QStringLiteral("xmlTree"));
  split->addWidget(FTreeWidget);
  auto* side = new QWidget(split);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  // the colour table of the grid
  auto* legend = new QGridLayout();
  for (int k = 0; k < 7; ++k) {
    auto* swatch = new QLabel(side);
    swatch->setFixedSize(14, 14);
    swatch->setStyleSheet(
        QStringLiteral("background:%1;border:1px solid #999").arg(ColorName(TXMLTree::BackColors[k])));
    legend->addWidget(swatch, k, 0);
    legend->addWidget(new QLabel(QStringLiteral("%1 %2").arg(k).arg(QString::fromLatin1(KindNames[k])), side), k, 1);
  }
  sideLayout->addLayout(legend);
  sideLayout->addWidget(new QLabel(QStringLiteral("XML of the focused element:"), side));
  FXmlPane = new QPlainTextEdit(side);
  FXmlPane->setObjectName(QStringLiteral("xmlPane"));
  sideLayout->addWidget(FXmlPane, 1);
  FWriteBack = new QPushButton(QStringLiteral("Write back"), side);
  FWriteBack->setObjectName(QStringLiteral("xmlWriteBack"));
  sideLayout->addWidget(FWriteBack);
  split->addWidget(side);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);
  FError = new QLabel(this);
  FError->setObjectName(QStringLiteral("xmlError"));
  FError->setStyleSheet(QStringLiteral("color:#b00000"));
  FError->setWordWrap(true);
  layout->addWidget(FError);

  // name and value columns; the tree shows hints (the node paths)
  THTHeader& h = FTree->Header();
  THTColumn* name = h.Columns().Add();
  name->SetText(String("Tree"));
  name->SetWidth(280);
  THTColumn* value = h.Columns().Add();
  value->SetText(String("Value"));
  value->SetWidth(200);
  h.SetAutoSizeIndex(1);
  h.SetOptions(h.Options() + THTHeaderOptions{hoVisible, hoAutoResize});
  FTree->SetValueColumn(1);
  FTree->SetShowHint(true);
  FTree->GetOptions().SetSelectionOptions(FTree->GetOptions().SelectionOptions() +
                                          THTSelectionOptions{soExtendedFocus});
  FTree->Font().SetSize(8);
  FTreeWidget->SetTree(FTree.get());

  FTree->OnFocusChanged = [this](TBaseHoloTree*, PHoloNode, TColumnIndex) { ShowFocusedXml(); };
  FTree->OnNewText = [this](TBaseHoloTree*, PHoloNode, TColumnIndex, const WideString&) {
    // the DOM changed: the pane follows after the control has written it
    QMetaObject::invokeMethod(
        this, [this] { ShowFocusedXml(); }, Qt::QueuedConnection);
  };
  connect(FMode, &QComboBox::currentIndexChanged, this, [this](int i) { SetGridView(i == 0); });
  connect(FGrid, &QComboBox::currentIndexChanged, this, [this](int) { SetGridView(FGridView); });
  connect(FPrefixes, &QLineEdit::editingFinished, this, [this] { ApplyPrefixes(FPrefixes->text()); });
  connect(FWriteBack, &QPushButton::clicked, this, [this] {
    QString error;
    if (!WriteBackXml(error)) Report(error);
  });
  auto* menu = new QMenu(newNode);
  struct TEntry {
    const char* Text;
    int Kind;
    bool Before;
  };
  for (const TEntry e : {TEntry{"Element as last child", 5, false}, TEntry{"Element before", 5, true},
                         TEntry{"Attribute", 4, false}, TEntry{"Text as last child", 3, false},
                         TEntry{"Comment as last child", 2, false}, TEntry{"Comment before", 2, true}}) {
    menu->addAction(QString::fromLatin1(e.Text), this, [this, e] {
      QString name;
      if (e.Kind == 4 || e.Kind == 5) {
        bool ok = false;
        name = QInputDialog::getText(this, QStringLiteral("New node"), QStringLiteral("Name:"), QLineEdit::Normal,
                                     QString(), &ok);
        if (!ok || name.isEmpty()) return;
      }
      bool ok = false;
      const QString value = QInputDialog::getText(this, QStringLiteral("New node"), QStringLiteral("Value:"),
                                                  QLineEdit::Normal, QString(), &ok);
      if (!ok) return;
      QString error;
      if (!NewNodeAtFocus(e.Kind, name, value, e.Before, error)) Report(error);
    });
  }
  newNode->setMenu(menu);
  newNode->setPopupMode(QToolButton::InstantPopup);

  QString error;
  QFile demo(QStringLiteral(":/demo/demo_catalog.xml"));
  if (demo.open(QIODevice::ReadOnly)) ShowText(demo.readAll(), QStringLiteral("demo catalogue"), error);
}

TXmlView::~TXmlView() {
  // freeing the nodes moves the focus: the pane is not told any more
  FTree->OnFocusChanged = nullptr;
  FTree->OnNewText = nullptr;
  FTreeWidget->SetTree(nullptr);
  FTree.reset();
}

void TXmlView::Report(const QString& Text) {
  FError->setText(Text);
  if (!Text.isEmpty()) emit status(Text);
}

bool TXmlView::ShowText(const QByteArray& Text, const QString& Name, QString& Error) {
  try {
    FTree->SetXml(String(Text.constData(), static_cast<std::size_t>(Text.size())));
  } catch (const EXMLParseError& e) {
    Error = QStringLiteral("%1: %2").arg(Name, QString::fromStdString(e.Message()));
    Report(QStringLiteral("%1 (line %2, column %3); the document shown before is kept")
               .arg(Error)
               .arg(e.Line() + 1)
               .arg(e.Column() + 1));
    return false;
  }
  FFile->setText(QStringLiteral("%1: %2 top-level rows").arg(Name).arg(FTree->RootNodeCount()));
  Report(QString());
  emit status(FFile->text());
  Refresh();
  return true;
}

bool TXmlView::Open(const QString& File, QString& Error) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("XML file \"%1\" does not exist or cannot be read").arg(File);
    Report(Error);
    return false;
  }
  return ShowText(f.readAll(), File, Error);
}

bool TXmlView::SaveAs(const QString& File, QString& Error) {
  const String xml = FTree->GetXml();
  QSaveFile f(File);  // written whole or not at all
  if (!f.open(QIODevice::WriteOnly) || f.write(xml.data(), static_cast<qint64>(xml.size())) != qint64(xml.size()) ||
      !f.commit()) {
    Error = QStringLiteral("cannot write \"%1\"").arg(File);
    Report(Error);
    return false;
  }
  emit status(QStringLiteral("saved %1").arg(File));
  return true;
}

void TXmlView::SetGridView(bool Grid) {
  FGridView = Grid;
  if (FMode->currentIndex() != (Grid ? 0 : 1)) FMode->setCurrentIndex(Grid ? 0 : 1);
  THTHeader& h = FTree->Header();
  THTColumn* value = h.Columns()[1];
  if (Grid) {
    value->SetOptions(value->Options() + THTColumnOptions{coVisible});
    h.SetOptions(h.Options() + THTHeaderOptions{hoVisible});
    FTree->SetValueColumn(1);
    static const TGridMode modes[] = {gmBands, gmNormal, gmNoGrid};
    FTree->SetGridMode(modes[std::max(0, FGrid->currentIndex())]);
  } else {
    value->SetOptions(value->Options() - THTColumnOptions{coVisible});
    h.SetOptions(h.Options() - THTHeaderOptions{hoVisible});
    FTree->SetValueColumn(-1);
    FTree->SetGridMode(gmNoGrid);
    FTree->SetColor(clWhite);
  }
  FGrid->setEnabled(Grid);
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

void TXmlView::ApplyPrefixes(const QString& Prefixes) {
  TStringList list;
  for (const QString& p : Prefixes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) list.Add(p.toStdString());
  FTree->SetXmlNamespaces(&list);
  emit status(list.Count() ? QStringLiteral("namespace prefixes: %1").arg(Prefixes.simplified())
                           : QStringLiteral("namespace prefixes off"));
}

void TXmlView::ShowFocusedXml() {
  PHoloNode n = FTree->FocusedNode();
  while (n && FTree->GetData(n)->XmlNode->nodeType() != NODE_ELEMENT) n = FTree->NodeParent(n);
  FWriteBack->setEnabled(n != nullptr);
  FXmlPane->setPlainText(n ? QString::fromStdString(FTree->GetNodeXml(n)) : QString());
}

bool TXmlView::WriteBackXml(QString& Error) {
  PHoloNode n = FTree->FocusedNode();
  while (n && FTree->GetData(n)->XmlNode->nodeType() != NODE_ELEMENT) n = FTree->NodeParent(n);
  if (!n) {
    Error = QStringLiteral("focus an element first");
    return false;
  }
  try {
    FTree->SetNodeXml(n, FXmlPane->toPlainText().toStdString());
  } catch (const EXMLParseError& e) {
    Error = QStringLiteral("%1 (line %2, column %3); the element is unchanged")
                .arg(QString::fromStdString(e.Message()))
                .arg(e.Line() + 1)
                .arg(e.Column() + 1);
    return false;
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  Report(QString());
  ShowFocusedXml();
  Refresh();
  return true;
}

bool TXmlView::NewNodeAtFocus(int Kind, const QString& Name, const QString& Value, bool InsertBefore, QString& Error) {
  PHoloNode n = FTree->FocusedNode();
  if (!n) {
    Error = QStringLiteral("focus a node first");
    return false;
  }
  try {
    FTree->NewNode(n, Kind, Name.toStdString(), Value.toStdString(), InsertBefore, true);
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  Report(QString());
  Refresh();
  return true;
}

std::vector<TComponent*> TXmlView::FormComponents() { return {FTree.get()}; }

void TXmlView::FormOpened(std::unique_ptr<TComponent>) {
  FGridView = FTree->ValueColumn() > 0;
  FFile->setText(QStringLiteral("Document from a form"));
  FError->clear();
  Refresh();
}

void TXmlView::Refresh() {
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

void TXmlView::PrepareScreenshot() {
  SetGridView(true);
  FTreeWidget->setFocus(Qt::OtherFocusReason);
  FTreeWidget->RenderImage();
  FTree->FullExpand();
  // the second product of the first category: an element with its XML in the pane
  // (another document: the last child of its first row)
  PHoloNode p = FTree->FindNode(String("catalog/category/product[1]"), true, true);
  if (!p && FTree->GetFirst()) p = FTree->GetLastChild(FTree->GetFirst());
  if (p) {
    FTree->SetFocusedNode(p);
    FTree->SetSelected(p, true);
  }
  ShowFocusedXml();
  Refresh();
}

}  // namespace holo::explorer
