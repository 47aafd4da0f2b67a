#pragma once
// Registration of the database trees with their published properties.
namespace holo {
// Registers THoloDBTree (and the check-list trees once they are part of the
// unit), without palette entries, and the descriptions of the family.
void RegisterHoloDBTreeClasses();
}  // namespace holo
