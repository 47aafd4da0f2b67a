#pragma once
// Registration of the INI tree and the string-list views with their
// published properties.
namespace holo {
// Registers THoloIniTree, THoloMemo, THoloList and THoloNumberedMemo
// (without palette entries) and their descriptions.
void RegisterHoloViewClasses();
}  // namespace holo
