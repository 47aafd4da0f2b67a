#pragma once
// Registration of THoloStringTreeData and the published properties of the
// tree and its list-view items.
namespace holo {
// Registers the class (without a palette entry) and its description.
void RegisterHoloStringTreeDataClasses();
}  // namespace holo
