#pragma once
// THoloIniTree: an INI file as a two-level tree, one top-level node per
// section ("[name]") and under it one node per key, with the key's value in
// the second column. A read-only view: the nodes carry no data and stand for
// a section or key by their position; every text request asks the INI reader,
// which reads the file again whenever it changed on disk.
#include <memory>
#include <vector>

#include "contracts/framework/IniFile.h"
#include "contracts/framework/StringList.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "contracts/holotrees/HoloDisplayView.h"

namespace holo {

class THoloIniTree : public THoloDisplayView<TCustomHoloStringTree> {
 public:
  explicit THoloIniTree(TComponent* AOwner = nullptr);
  ~THoloIniTree() override;
  String ClassName() const override { return "THoloIniTree"; }

  // The file shown; empty while no file is open.
  const String& IniFile() const { return FIniFile; }
  // Opens the named file (a new reader, one top-level node per section), or
  // empties the view and clears the name when no such file exists.
  void SetIniFile(const String& Value);

  // The handler of the tree's text event: section or key name in column 0,
  // the key's value in column 1, other columns unchanged.
  void MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                 WideString& Text);

  // The open reader (null while no file is open).
  TIniFile* Ini() const { return FIni.get(); }
  // One paint looks at the file once, however many cells it shows.
  void Paint(TCanvas& canvas) override;

 protected:
  THTTreeOptionsClass GetOptionsClass() override;

 private:
  // The reader's sections and keys as of its last reading of the file. The
  // reader parses the file again only when it changed on disk; its parse
  // count tells when these lists must be read again.
  void Refresh();
  const TStringList& KeysOf(int SectionIndex);
  bool SectionAt(PHoloNode Node, String& Section, int& SectionIndex);

  String FIniFile;
  std::unique_ptr<TIniFile> FIni;

  int FParseCount = -1;
  TStringList FSections;
  std::vector<std::unique_ptr<TStringList>> FKeys;  // per section, read on first need
};

}  // namespace holo
