#pragma once
// Registration of the database trees with their published properties.
namespace holo {
// Registers THoloDBTree, TDBCheckHoloDBTree and TCheckHoloDBTree, without
// palette entries, and the descriptions of the family.
void RegisterHoloDBTreeClasses();
}  // namespace holo
