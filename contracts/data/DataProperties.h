#pragma once
// Registration of the data-access components with their published
// properties.
namespace holo {
// Registers TDataSource, TSqliteConnection, TSqliteDataSet, TMemDataSet,
// TPgConnection and TPgDataSet (without palette entries) and their
// descriptions.
void RegisterDataClasses();
}  // namespace holo
