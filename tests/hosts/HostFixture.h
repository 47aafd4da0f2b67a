#pragma once
// Shared pieces of the host tests: the Qt application for the whole run, a
// small string tree whose texts live in a vector, and helpers that find the
// client points of a node's parts through the tree's own hit test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <vector>

#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace holo::testing {

// A string tree whose node data holds an index into Texts.
class TTextTree : public TCustomHoloStringTree {
 public:
  TTextTree() { SetNodeDataSize(sizeof(std::int32_t)); }
  PHoloNode Add(PHoloNode Parent, const String& Text) {
    Texts.push_back(UTF8ToWide(Text));
    return AddChild(Parent, static_cast<std::int32_t>(Texts.size() - 1));
  }
  String TextOf(PHoloNode Node) { return TextUTF8(Node, NoColumn); }
  std::vector<WideString> Texts;
  int NewTextCount = 0;
  int MovedCount = 0;

  using TBaseHoloTree::GetNodeData;
  TStringTreeOptions& Options() { return static_cast<TStringTreeOptions&>(TreeOptions()); }

 protected:
  // every option group published, so tests can switch check support on
  THTTreeOptionsClass GetOptionsClass() override { return TStringTreeOptions::Class(); }
  void DoGetText(PHoloNode Node, TColumnIndex Column, THSTTextType TextType, WideString& Text) override {
    const auto id = static_cast<std::size_t>(*GetNodeData<std::int32_t>(Node));
    if (TextType == ttNormal && id < Texts.size()) Text = Texts[id];
    TCustomHoloStringTree::DoGetText(Node, Column, TextType, Text);
  }
  void DoNewText(PHoloNode Node, TColumnIndex Column, const WideString& Text) override {
    Texts[static_cast<std::size_t>(*GetNodeData<std::int32_t>(Node))] = Text;
    ++NewTextCount;
    TCustomHoloStringTree::DoNewText(Node, Column, Text);
  }
  void DoNodeMoved(PHoloNode Node) override {
    ++MovedCount;
    TCustomHoloStringTree::DoNodeMoved(Node);
  }
};

// A tree with two branches and a leaf, shown in a widget of 320 x 240.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The client point of the middle of Node's label.
  QPoint LabelCenter(PHoloNode Node);
  // The first client point along Node's row where the hit test reports Part;
  // (-1, -1) when there is none.
  QPoint PointOn(PHoloNode Node, THTHitPosition Part);
  // Renders the viewport through the widget's own paint event.
  QImage Grab();
  void Process() { QApplication::processEvents(); }

  TTextTree Tree;
  std::unique_ptr<THoloTreeWidget> Widget;
  PHoloNode Fruits = nullptr, Apple = nullptr, Banana = nullptr, Cherry = nullptr;
  PHoloNode Vegetables = nullptr, Carrot = nullptr, Leek = nullptr, Grains = nullptr;
};

// Colour helpers for the pixel checks.
inline int Luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

}  // namespace holo::testing
