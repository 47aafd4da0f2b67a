// Published properties of the INI tree and the string-list views: the
// display views' standard set, then each class's own property.
#include "views/HoloViewsProperties.h"

#include "contracts/framework/ClassRegistry.h"
#include "contracts/holotrees/HoloDisplayViewProperties.h"
#include "views/HoloIniTree.h"
#include "views/HoloStringList.h"

namespace holo {

void RegisterHoloViewClasses() {
  RegisterClass(ComponentClass<THoloIniTree>("THoloIniTree"));
  RegisterClass(ComponentClass<THoloMemo>("THoloMemo"));
  RegisterClass(ComponentClass<THoloList>("THoloList"));
  RegisterClass(ComponentClass<THoloNumberedMemo>("THoloNumberedMemo"));

  TPropertyList<THoloIniTree> ini("THoloIniTree");
  RepublishDisplayViewSet(ini).Str("IniFile", &THoloIniTree::IniFile, &THoloIniTree::SetIniFile).Register();

  TPropertyList<THoloMemo> memo("THoloMemo");
  RepublishDisplayViewSet(memo).Strings("Lines", &THoloMemo::Lines, &THoloMemo::SetLines).Register();
  // The two descendants publish what THoloMemo does.
  TPropertyList<THoloList>("THoloList", "THoloMemo").Register();
  TPropertyList<THoloNumberedMemo>("THoloNumberedMemo", "THoloMemo").Register();
}

}  // namespace holo
