#pragma once
// The XML DOM service: include this to get every interface.
#include "contracts/dom/XMLDOMDocument.h"
