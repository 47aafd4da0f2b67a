#pragma once
// Shared pieces of the data-access tests: a data link that records every
// notification, a temporary folder, and the two back ends behind one
// interface so that one table-driven suite runs on both.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/data/DataLink.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/MemTable.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"

namespace holo::testing {

// Records each notification as text: "ActiveChanged(true)",
// "EditingChanged(false)", "DataSetScrolled(-2)", "RecordChanged(name)",
// "RecordChanged(nil)", "DataSetChanged", "LayoutChanged".
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Log;
  // Called after each notification is recorded (to re-enter the dataset).
  std::function<void(const std::string&)> OnNotify;

 protected:
  void ActiveChanged() override { Add(std::string("ActiveChanged(") + (Active() ? "true" : "false") + ")"); }
  void DataSetChanged() override { Add("DataSetChanged"); }
  void DataSetScrolled(int Distance) override { Add("DataSetScrolled(" + std::to_string(Distance) + ")"); }
  void EditingChanged() override { Add(std::string("EditingChanged(") + (Editing() ? "true" : "false") + ")"); }
  void LayoutChanged() override {
    Add("LayoutChanged");
    TDataLink::LayoutChanged();
  }
  void RecordChanged(TField* Field) override { Add("RecordChanged(" + (Field ? Field->FieldName() : std::string("nil")) + ")"); }

 private:
  void Add(const std::string& s) {
    Log.push_back(s);
    if (OnNotify) OnNotify(s);
  }
};

// A fresh folder under the test temp dir, removed with the object.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// Reads rows straight from a database file through a connection of its own,
// so that a test sees what really is in the file.
std::vector<std::vector<TFieldValue>> ReadFile(const std::string& file, const std::string& sql);

// The table every shared case uses: id (the key, filled by the back end on
// insert), parent_id, name.
class TBackEnd {
 public:
  virtual ~TBackEnd() = default;
  virtual TDataSet& DataSet() = 0;
  // What the back end has stored (not the dataset's view), ordered by id.
  virtual std::vector<std::vector<TFieldValue>> Stored() = 0;
  // Gives the data one more column in a way that the open dataset sees as
  // a change of its field layout.
  virtual void AddColumn(const std::string& name) = 0;
};

struct TBackEndKind {
  std::string Name;
  std::function<std::unique_ptr<TBackEnd>(const TTableRows& rows)> Make;
  // New keys come from a sequence, which a rollback does not give back
  // (the server back end); the others hand out the largest key plus one.
  bool KeysFromSequence = false;
};

std::vector<TBackEndKind> BackEnds();

// A schema of its own on the test server (see tests/support/PgCluster.h),
// dropped with the object; the connection's search path starts with it.
class TPgSchema {
 public:
  TPgSchema();
  ~TPgSchema();
  const std::string& Name() const { return FName; }
  const std::string& ConnInfo() const { return FConnInfo; }
  // Opens Connection on the test server with this schema first in its path.
  void Connect(TPgConnection& Connection) const;

 private:
  std::string FConnInfo;
  std::string FName;
};

// Reads rows through a connection of its own, as text turned into integers
// where they look like integers.
std::vector<std::vector<TFieldValue>> ReadServer(const TPgSchema& schema, const std::string& sql);

}  // namespace holo::testing
