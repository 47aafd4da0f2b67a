#pragma once
// TCustomImageList: a list of equally sized images, referred to by index.
// The framework keeps only the geometry; a host subclasses it to hold the
// pictures (the Qt host keeps QPixmaps) and its canvas draws them.
#include "contracts/framework/Component.h"

namespace holo {

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  String ClassName() const override { return "TCustomImageList"; }

  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  int Height() const { return FHeight; }
  void SetHeight(int Value) { FHeight = Value; }
  virtual int Count() const { return FCount; }
  void SetCount(int Value) { FCount = Value; }

 private:
  int FWidth = 16;
  int FHeight = 16;
  int FCount = 0;
};

}  // namespace holo
