#include "hosts/qt/QtImageList.h"

namespace holo {

TQtImageList::TQtImageList(TComponent* AOwner, int AWidth, int AHeight) : TCustomImageList(AOwner) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

int TQtImageList::Add(const QPixmap& Picture) {
  if (Picture.width() == Width() && Picture.height() == Height())
    FPictures.push_back(Picture);
  else
    FPictures.push_back(Picture.scaled(Width(), Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  SetCount(Count());
  return Count() - 1;
}

void TQtImageList::AddStrip(const QPixmap& Strip) {
  if (Width() <= 0) return;
  for (int x = 0; x + Width() <= Strip.width(); x += Width())
    Add(Strip.copy(x, 0, Width(), std::min(Height(), Strip.height())));
}

void TQtImageList::Clear() {
  FPictures.clear();
  SetCount(0);
}

const QPixmap& TQtImageList::Picture(int Index) const {
  static const QPixmap none;
  if (Index < 0 || Index >= Count()) return none;
  return FPictures[static_cast<size_t>(Index)];
}

}  // namespace holo
