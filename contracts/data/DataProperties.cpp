// Published properties of the data-access components.
//
// Connected and Active are applied last when a form is read (deferred), so
// that a dataset opens only once its connection, its table and every other
// setting are in place. The rows of an in-memory dataset are defined in code
// and are not part of a form. A server connection never writes a password:
// neither a "password" parameter nor one inside its connection string.
#include "contracts/data/DataProperties.h"

#include "contracts/data/DataSource.h"
#include "contracts/data/MemDataSet.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PublishedProperties.h"

namespace holo {

void RegisterDataClasses() {
  RegisterClass(ComponentClass<TDataSource>("TDataSource"));
  RegisterClass(ComponentClass<TSqliteConnection>("TSqliteConnection"));
  RegisterClass(ComponentClass<TSqliteDataSet>("TSqliteDataSet"));
  RegisterClass(ComponentClass<TMemDataSet>("TMemDataSet"));
  RegisterClass(ComponentClass<TPgConnection>("TPgConnection"));
  RegisterClass(ComponentClass<TPgDataSet>("TPgDataSet"));

  TPropertyList<TDataSource>("TDataSource")
      .Reference<TDataSet>("DataSet", "TDataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
      .Boolean("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled)
      .Event("OnDataChange", &TDataSource::OnDataChange)
      .Event("OnStateChange", &TDataSource::OnStateChange)
      .Register();
  using C = TSqliteConnection;
  TPropertyList<C>("TSqliteConnection")
      .Integer("BusyTimeout", &C::BusyTimeout, &C::SetBusyTimeout)
      .Boolean("Connected", &C::Connected, &C::SetConnected)
      .Deferred()
      .Boolean("CreateIfMissing", &C::CreateIfMissing, &C::SetCreateIfMissing)
      .Str("DatabaseName", &C::DatabaseName, &C::SetDatabaseName)
      .Boolean("ReadOnly", &C::ReadOnly, &C::SetReadOnly)
      .Register();
  TPropertyList<TDataSet>("TDataSet")
      .Boolean("ReadOnly", &TDataSet::ReadOnly, &TDataSet::SetReadOnly)
      .Event("OnNewRecord", &TDataSet::OnNewRecord)
      .Register();
  using S = TSqliteDataSet;
  TPropertyList<S>("TSqliteDataSet", "TDataSet")
      .Reference<TSqliteConnection>("Connection", "TSqliteConnection", &S::Connection, &S::SetConnection)
      .Str("KeyFieldName", &S::KeyFieldName, &S::SetKeyFieldName)
      .Str("SQL", &S::SQL, &S::SetSQL)
      .Str("TableName", &S::TableName, &S::SetTableName)
      .Boolean("Active", &S::Active, &S::SetActive)
      .Deferred()
      .Register();
  TPropertyList<TMemDataSet>("TMemDataSet", "TDataSet").Register();

  using P = TPgConnection;
  TPropertyList<P> pg("TPgConnection");
  pg.Str("ConnectionString", &P::StoredConnectionString, &P::SetConnectionString);
  // The parameters as name=value lines, without the password.
  TPropInfo params;
  params.Name = "Params";
  params.Kind = pkStringList;
  params.Get = [](TPersistent& o) { return TPropValue{0, {}, TPropertyList<P>::Self(o).StoredParams()}; };
  params.Set = [](TPersistent& o, const TPropValue& v) { TPropertyList<P>::Self(o).SetStoredParams(v.Lines); };
  pg.Custom(std::move(params));
  pg.Integer("ConnectTimeout", &P::ConnectTimeout, &P::SetConnectTimeout)
      .Default(10)
      .Integer("StatementTimeout", &P::StatementTimeout, &P::SetStatementTimeout)
      .Default(30000)
      .Boolean("Connected", &P::Connected, &P::SetConnected)
      .Deferred()
      .Event("OnSocketChanged", &P::OnSocketChanged)
      .Register();
  using G = TPgDataSet;
  TPropertyList<G>("TPgDataSet", "TDataSet")
      .Reference<TPgConnection>("Connection", "TPgConnection", &G::Connection, &G::SetConnection)
      .Str("KeyFieldName", &G::KeyFieldName, &G::SetKeyFieldName)
      .Str("SQL", &G::SQL, &G::SetSQL)
      .Str("TableName", &G::TableName, &G::SetTableName)
      .Integer("FetchSize", &G::FetchSize, &G::SetFetchSize)
      .Default(5000)
      .Boolean("FollowChanges", &G::FollowChanges, &G::SetFollowChanges)
      .Event("OnRecordsChanged", &G::OnRecordsChanged)
      .Boolean("Active", &G::Active, &G::SetActive)
      .Deferred()
      .Register();
}

}  // namespace holo
