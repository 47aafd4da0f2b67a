#pragma once
// TStrings, the abstract list of strings, and TStringList, its concrete form.
#include <functional>
#include <vector>

#include "contracts/framework/Component.h"

namespace holo {

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TStrings : public TPersistent {
 public:
  String ClassName() const override { return "TStrings"; }

  virtual int Count() const = 0;
  virtual String Get(int Index) const = 0;
  virtual void Put(int Index, const String& S);
  virtual TObject* GetObject(int Index) const { return nullptr; }
  virtual void PutObject(int Index, TObject* AObject) {}
  virtual void Insert(int Index, const String& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const String& S);
  int AddObject(const String& S, TObject* AObject);
  virtual int IndexOf(const String& S) const;
  void AddStrings(const TStrings& Strings);

  String operator[](int Index) const { return Get(Index); }
  String Strings(int Index) const { return Get(Index); }

  // Name=Value access: Names(i) is the text before the first "=".
  String Names(int Index) const;
  String ValueFromIndex(int Index) const;
  int IndexOfName(const String& Name) const;
  String Values(const String& Name) const;

  // Lines joined with "\n" (each line ends with one); setting splits at LF, CR or CRLF.
  String Text() const;
  void SetText(const String& Value);

  // A file that cannot be read or written raises Exception naming the file
  // and the reason. A failed load leaves the list as it was; a failed save
  // leaves the old file as it was (the text goes to a temporary file beside
  // it that replaces it by a rename).
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void Assign(const TPersistent* Source) override;

 protected:
  virtual void SetUpdateState(bool Updating) {}
  virtual int CompareStrings(const String& S1, const String& S2) const;

 private:
  int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
 public:
  TStringList() = default;
  String ClassName() const override { return "TStringList"; }

  int Count() const override { return static_cast<int>(FList.size()); }
  String Get(int Index) const override;
  void Put(int Index, const String& S) override;
  TObject* GetObject(int Index) const override;
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const String& S) override;
  void Delete(int Index) override;
  void Clear() override;
  // A sorted list puts the string in its place; with dupIgnore (the default)
  // a string it already holds is not added again and its index is returned.
  int Add(const String& S) override;
  int IndexOf(const String& S) const override;
  // Binary search on a sorted list, linear otherwise. Index receives the
  // position of the match or, on a sorted list, where S would go.
  bool Find(const String& S, int& Index) const;
  void Sort();
  void Exchange(int Index1, int Index2);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const String& S1, const String& S2) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    String S;
    TObject* Object = nullptr;
  };
  void CheckIndex(int Index, bool allowEnd = false) const;
  void InsertItem(int Index, const String& S);

  std::vector<Item> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FChangedWhileUpdating = false;
};

}  // namespace holo
