#pragma once
// Registration of the XML tree with its published properties.
namespace holo {
// Registers TXMLTree (without a palette entry) and its description.
void RegisterXMLTreeClasses();
}  // namespace holo
